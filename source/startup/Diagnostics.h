#pragma once

#include "Errors.h"
#include "XmlNode.h"

#include <QString>
#include <QStringList>

// A problem found in a definition file.
struct Diagnostic {
    enum Severity { Warning, Error };
    QString file;
    int line = 0;  // 0: the file as a whole
    int column = 0;
    Severity severity = Warning;
    QString message;
};

// Collects the problems of the definition files while they are checked
// (overlay --check). Start-up runs without one: what would be a warning is
// passed over silently, as it always was, and the first error ends start-up.
class DiagnosticSink {
public:
    virtual ~DiagnosticSink() = default;
    virtual void report(const Diagnostic& diagnostic) = 0;
};

DiagnosticSink* Diagnostics();
// nullptr puts back start-up's behaviour.
void SetDiagnostics(DiagnosticSink* sink);
inline bool Checking() {
    return Diagnostics() != nullptr;
}

// A warning at an element; nothing at start-up.
void Warn(const XmlNode& at, const QString& message);
// A warning at an element that is passed over as a whole: its attributes and
// content are not reported again as unread.
void Skip(const XmlNode& at, const QString& message);
// While checking, reports the error and returns true, so that the caller goes
// on with what follows; at start-up returns false and the caller lets it end
// start-up.
bool ReportError(const DefinitionError& error);

// Runs `f` for one element. An error in it ends start-up; while checking it is
// reported, the element is passed over and the result is false.
template <typename F>
bool Checked(const XmlNode& element, F&& f) {
    try {
        f();
        return true;
    } catch (const DefinitionError& error) {
        if (!ReportError(error))
            throw;
        element.MarkDiagnosed();
        return false;
    }
}

// The candidate nearest to `word` when it is near enough to be what was meant
// (a letter or two apart, or a difference of case only); otherwise empty.
QString Suggest(const QString& word, const QStringList& candidates);
// " (did you mean "x"?)" for the nearest candidate, or nothing.
QString DidYouMean(const QString& word, const QStringList& candidates);
