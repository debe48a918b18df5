#include "ActionWords.h"

const QStringList& ActionWords() {
    static const QStringList words = {
        QStringLiteral("sticky"),  QStringLiteral("url"),    QStringLiteral("irc"),
        QStringLiteral("refresh"), QStringLiteral("play"),   QStringLiteral("delall"),
        QStringLiteral("del"),     QStringLiteral("loop"),   QStringLiteral("font+"),
        QStringLiteral("font-"),   QStringLiteral("alignl"), QStringLiteral("alignc"),
        QStringLiteral("alignr"),  QStringLiteral("mark"),   QStringLiteral("minimize"),
        QStringLiteral("exit"),
    };
    return words;
}

QString NormalizedAction(const QString& written) {
    if (written.startsWith(kUrlAction, Qt::CaseInsensitive))
        return kUrlAction + written.mid(kUrlAction.size());
    return written.toLower();
}
