#include "MDeclarations.h"

QStringList SplitAt(const QString& text, const QString& separator) {
    if (separator.size() != 1 || text.size() < 3)
        return {};
    return text.split(separator.front(), Qt::KeepEmptyParts);
}

QString PartAt(const QString& text, const QString& separator, int part) {
    if ((part != 1 && part != 2) || separator.size() != 1 || text.size() < 3)
        return {};
    const qsizetype pos = text.indexOf(separator.front());
    if (pos < 0)
        return {};
    return part == 1 ? text.left(pos) : text.mid(pos + 1);
}

QString ReplaceChar(const QString& text, const QString& character, const QString& replacement) {
    if (text.isEmpty() || character.size() != 1 || !text.contains(character.front()))
        return text;
    // One pass over the original text: every occurrence goes, also where two
    // stand side by side, and a replacement that holds the character is not
    // searched again.
    QString result = text;
    result.replace(character.front(), replacement);
    return result;
}

QString TrimSpaces(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    while (end > begin && text.at(end - 1) == u' ')
        --end;
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}
