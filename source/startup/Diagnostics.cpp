#include "Diagnostics.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

DiagnosticSink* gSink = nullptr;
constexpr qint64 kSuggestionBudget = 50'000'000;  // characters compared, per check
qint64 gSuggestionBudget = kSuggestionBudget;

void report(const XmlNode& at, const QString& message) {
    gSink->report(Diagnostic{at.FileName(), at.Line(), at.Column(), Diagnostic::Warning, message});
}

// Edits that turn one word into the other: a letter added, dropped or changed,
// or two neighbours swapped.
int editDistance(const QString& a, const QString& b) {
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    std::vector<int> d(size_t((n + 1) * (m + 1)));
    auto at = [&](qsizetype i, qsizetype j) -> int& { return d[size_t(i * (m + 1) + j)]; };
    for (qsizetype i = 0; i <= n; ++i)
        at(i, 0) = int(i);
    for (qsizetype j = 0; j <= m; ++j)
        at(0, j) = int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        for (qsizetype j = 1; j <= m; ++j) {
            const int cost = a.at(i - 1) == b.at(j - 1) ? 0 : 1;
            int v = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
            if (i > 1 && j > 1 && a.at(i - 1) == b.at(j - 2) && a.at(i - 2) == b.at(j - 1))
                v = std::min(v, at(i - 2, j - 2) + 1);
            at(i, j) = v;
        }
    }
    return at(n, m);
}

}  // namespace

DiagnosticSink* Diagnostics() {
    return gSink;
}

void SetDiagnostics(DiagnosticSink* sink) {
    gSink = sink;
    gSuggestionBudget = kSuggestionBudget;
}

void Warn(const XmlNode& at, const QString& message) {
    if (gSink)
        report(at, message);
}

void Skip(const XmlNode& at, const QString& message) {
    if (!gSink)
        return;
    report(at, message);
    at.MarkDiagnosed();
}

bool ReportError(const DefinitionError& error) {
    if (!gSink)
        return false;
    gSink->report(
        Diagnostic{error.file(), error.line(), error.column(), Diagnostic::Error, error.problem()});
    return true;
}

QString Suggest(const QString& word, const QStringList& candidates) {
    // Words are compared by their first 32 characters, and a run of the checker
    // spends a bounded amount of work on suggestions: a file with thousands of
    // long unknown names is checked as fast as a small one.
    constexpr int kLength = 32;
    const QString lower = word.left(kLength).toLower();
    QString best;
    int bestDistance = 3;
    for (const QString& candidate : candidates) {
        if (gSuggestionBudget <= 0)
            return QString();
        if (candidate == word || std::abs(candidate.size() - word.size()) > 2)
            continue;
        const QString other = candidate.left(kLength).toLower();
        gSuggestionBudget -= qint64(lower.size() + 1) * (other.size() + 1);
        const int d = editDistance(lower, other);
        if (d < bestDistance) {
            best = candidate;
            bestDistance = d;
        }
    }
    // Two edits make another word of a short one.
    if (!best.isEmpty() && bestDistance > 0 && bestDistance * 3 > lower.size())
        return QString();
    return best;
}

QString DidYouMean(const QString& word, const QStringList& candidates) {
    const QString best = Suggest(word, candidates);
    if (best.isEmpty())
        return QString();
    return QStringLiteral(" (did you mean \"%1\"?)").arg(best);
}
