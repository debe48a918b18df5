/*
 * Splits a raw IRC line into prefix, command, middle parameters and trailing text, and joins them
 * back. Parameter reads the trailing text as one more parameter after the middle ones.
 */
#include "IrcMessage.h"

std::optional<IrcMessage> IrcMessage::Parse(const QString& line) {
    IrcMessage message;
    qsizetype at = 0;
    if (line.startsWith(u':')) {
        // The prefix ends at the first blank; with no blank there is no command to read.
        const qsizetype blank = line.indexOf(u' ');
        if (blank < 0)
            return std::nullopt;
        message.hasPrefix = true;
        message.prefix = line.mid(1, blank - 1);
        at = blank + 1;
    }
    qsizetype blank = line.indexOf(u' ', at);
    message.command = line.mid(at, blank < 0 ? -1 : blank - at);
    while (blank >= 0) {
        at = blank + 1;
        // A ':' counts only at the start of an item, so "a:b" stays a middle parameter.
        if (at < line.size() && line.at(at) == u':') {
            message.trailing = line.mid(at + 1);
            message.hasTrailing = true;
            break;
        }
        blank = line.indexOf(u' ', at);
        message.params << line.mid(at, blank < 0 ? -1 : blank - at);
    }
    return message;
}

QString IrcMessage::Parameter(qsizetype index) const {
    if (index >= 0 && index < params.size())
        return params.at(index);
    if (hasTrailing && index == params.size())
        return trailing;
    return {};
}

QString IrcMessage::ToLine() const {
    QString line;
    if (hasPrefix)
        line = u':' + prefix + u' ';
    line += command;
    for (const QString& param : params)
        line += u' ' + param;
    if (hasTrailing)
        line += QStringLiteral(" :") + trailing;
    return line;
}
