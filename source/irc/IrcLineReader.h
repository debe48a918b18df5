#pragma once

#include <QByteArray>
#include <QString>

// Text of received bytes: as UTF-8 where that is valid, otherwise line by line
// as UTF-8 or, for a line that is not valid UTF-8, as Latin-1.
QString DecodeReceived(const QByteArray& bytes);

// Cuts the bytes a connection receives into whole lines. The bytes after the
// last line feed wait for the next arrival; only whole lines come out, as
// text (DecodeReceived). A line longer than kMaxTail bytes (line feed not
// counted) is dropped whole, however the network cut it, and the reading
// goes on with the next line.
class IrcLineReader {
public:
    static constexpr qsizetype kMaxTail = 64 * 1024;

    // The text of the whole lines completed by `data`, each with its line
    // feed; empty when none is complete. `dropped` (when given) is set to the
    // number of overlong lines passed over.
    QString Take(const QByteArray& data, int* dropped = nullptr);
    // Forgets what waits: a new connection starts with a new line.
    void Clear();
    // Bytes waiting for their line feed.
    qsizetype Waiting() const { return m_tail.size(); }

private:
    QByteArray m_tail;             // received bytes after the last line feed
    bool m_skipToLineEnd = false;  // the rest of a dropped overlong line
};
