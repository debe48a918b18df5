#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// One line from an IRC server, read the way the bot reads it: items between
// single blanks, so that two blanks in a row enclose an empty parameter, and
// the first item that begins with ":" (after the command) starts the trailing
// parameter, which runs to the end of the line. Needs no connection.
//
//   ":nick!user@host PRIVMSG #zun :!add two  words"
//     prefix "nick!user@host", command "PRIVMSG", params {"#zun"},
//     trailing "!add two  words"
struct IrcMessage {
    bool hasPrefix = false;  // the line begins with ":"
    QString prefix;          // the sender, without ":"
    QString command;         // command word or reply number, as written
    QStringList params;      // the parameters before the trailing one
    QString trailing;        // without its ":"
    bool hasTrailing = false;

    // The line read; nothing for a line with a prefix and no blank, which
    // holds no command. The line is given without its line end.
    static std::optional<IrcMessage> Parse(const QString& line);

    // Parameter `index` counting the trailing one as the last; empty when
    // there is no such parameter.
    QString Parameter(qsizetype index) const;
    // The line again, exactly as it was read.
    QString ToLine() const;
};
