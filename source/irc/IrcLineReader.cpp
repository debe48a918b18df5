#include "IrcLineReader.h"

#include <QStringDecoder>

QString DecodeReceived(const QByteArray& bytes) {
    // The connection speaks UTF-8; a client that sends something else is most
    // likely on a Western single-byte code page, which Latin-1 reads close
    // enough. Mixed arrivals are decided line by line.
    using Flag = QStringConverter::Flag;
    QStringDecoder whole(QStringConverter::Utf8, Flag::Stateless | Flag::ConvertInitialBom);
    QString text = whole.decode(bytes);
    if (!whole.hasError())
        return text;
    text.clear();
    qsizetype start = 0;
    while (start <= bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView line(bytes.constData() + start, end - start);
        QStringDecoder utf8(QStringConverter::Utf8, Flag::Stateless | Flag::ConvertInitialBom);
        const QString decoded = utf8.decode(line);
        text += utf8.hasError() ? QString::fromLatin1(line) : decoded;
        if (end < bytes.size())
            text += u'\n';
        start = end + 1;
    }
    return text;
}

QString IrcLineReader::Take(const QByteArray& data, int* dropped) {
    int droppedLines = 0;
    qsizetype start = 0;
    if (m_skipToLineEnd) {
        const qsizetype lf = data.indexOf('\n');
        if (lf < 0) {
            if (dropped)
                *dropped = 0;
            return {};
        }
        start = lf + 1;
        m_skipToLineEnd = false;
    }
    m_tail.append(data.constData() + start, data.size() - start);
    const qsizetype lastLf = m_tail.lastIndexOf('\n');
    QByteArray whole;
    if (lastLf >= 0) {
        whole = m_tail.left(lastLf + 1);
        m_tail.remove(0, lastLf + 1);
    }
    if (m_tail.size() > kMaxTail) {
        ++droppedLines;
        m_tail.clear();
        m_skipToLineEnd = true;
    }
    // The same limit holds for a line that came whole, so that it does not
    // depend on how the network cut the data.
    if (whole.size() > kMaxTail) {
        QByteArray kept;
        qsizetype from = 0;
        while (from < whole.size()) {
            const qsizetype lf = whole.indexOf('\n', from);
            if (lf - from > kMaxTail)
                ++droppedLines;
            else
                kept.append(whole.constData() + from, lf + 1 - from);
            from = lf + 1;
        }
        whole = kept;
    }
    if (dropped)
        *dropped = droppedLines;
    return whole.isEmpty() ? QString() : DecodeReceived(whole);
}

void IrcLineReader::Clear() {
    m_tail.clear();
    m_skipToLineEnd = false;
}
