#pragma once

#include "MediaRoot.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// Who may command the display over IRC, and which files remote commands may
// put on its playlist.

// How a server folds the case of nicknames and channel names, as its 005
// reply's CASEMAPPING says: "ascii" the letters only, "rfc1459" also "[]\~"
// as the upper case of "{}|^", "strict-rfc1459" the same without "~^".
// Until the server says, RFC 1459.
enum class CaseMapping { Ascii, Rfc1459, StrictRfc1459 };

// The mapping of a CASEMAPPING value; nothing for one that is not known.
std::optional<CaseMapping> ParseCaseMapping(const QString& value);

// IRC's case folding in the server's mapping.
QString IrcLower(const QString& text, CaseMapping mapping = CaseMapping::Rfc1459);

// Whether `text` matches `mask`, where "*" stands for any run of characters
// and "?" for one character; compared in IRC's case folding.
bool MaskMatches(const QString& mask, const QString& text,
                 CaseMapping mapping = CaseMapping::Rfc1459);

// The senders whose commands are obeyed: masks of nick!user@host separated by
// blanks. Without masks (an empty text), anybody; a text of blanks only names
// nobody.
class OperatorMasks {
public:
    explicit OperatorMasks(const QString& masks = QString());
    bool Anybody() const { return m_anybody; }
    // Whether a sender (nick!user@host) matches one of the masks.
    bool Allows(const QString& sender, CaseMapping mapping = CaseMapping::Rfc1459) const;

private:
    QStringList m_masks;
    bool m_anybody = true;
};

// Says at most once a minute per key that something was refused, so that a
// flood of refused lines does not flood standard error. Holds a bounded number
// of keys: past that, new keys are not reported until old ones expire.
class ReportLimiter {
public:
    explicit ReportLimiter(qint64 intervalMs = 60000, int maxKeys = 1024);
    // True when a line about `key` may be written now (and notes it).
    bool Allow(const QString& key, qint64 nowMs);

private:
    qint64 m_interval;
    int m_maxKeys;
    QHash<QString, qint64> m_last;
};

// Text from the network made safe for a line on standard error: control
// characters become "?".
QString Printable(const QString& text);
