// The remote commands: what a "!" message in the channel does to the display.

#include "Actions.h"
#include "CCondition.h"
#include "FMain.h"
#include "IrcLink.h"
#include "MDeclarations.h"
#include "MediaPlayer.h"
#include "Numbers.h"
#include "Registries.h"

#include <QDir>
#include <QListWidget>
#include <QTextEdit>
#include <limits>

namespace {

// The text box's line break. Its text is plain text, where a line ends in a
// line feed.
const QString kLineBreak = QStringLiteral("\n");

// The files of a directory listing for `pattern`: a path whose last component
// may hold wildcards. Normal files only (no directories, no hidden files), in
// the order of their names, compared without regard to case.
QStringList listFiles(const QString& pattern, QString* directoryPart) {
    const qsizetype cut = std::max(pattern.lastIndexOf(u'\\'), pattern.lastIndexOf(u'/'));
    *directoryPart = pattern.left(cut + 1);
    const QString filter = pattern.mid(cut + 1);
    if (filter.isEmpty())
        return {};
    QString directory = *directoryPart;
    directory.replace(u'\\', u'/');
    if (directory.isEmpty())
        directory = QStringLiteral(".");
    const QDir dir(directory);
    return dir.entryList({filter}, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

}  // namespace

void IrcLink::AnalyzeCommand(const QString& sCmd, const QString& sPar) {
    FMain* w = MainWindow();
    if (!w)
        return;
    const QString command = TrimSpaces(sCmd.toLower());

    if (command == QLatin1String("condition")) {
        ExecuteAction(QStringLiteral("condition:") + sPar);
    } else if (command == QLatin1String("refresh")) {
        ExecuteAction(QStringLiteral("refresh"));
    } else if (command == QLatin1String("size")) {
        if (sPar == QLatin1String("up") || sPar == QLatin1String("+"))
            ExecuteAction(QStringLiteral("font+"));
        else if (sPar == QLatin1String("down") || sPar == QLatin1String("-"))
            ExecuteAction(QStringLiteral("font-"));
    } else if (command == QLatin1String("align")) {
        const QString first = TrimSpaces(sPar).left(1).toUpper();
        if (first == QLatin1String("L"))
            ExecuteAction(QStringLiteral("alignl"));
        else if (first == QLatin1String("R"))
            ExecuteAction(QStringLiteral("alignr"));
        else if (first == QLatin1String("C"))
            ExecuteAction(QStringLiteral("alignc"));
    } else if (command == QLatin1String("add")) {
        const QString old = w->Textbox->toPlainText();
        sSavedText = old;
        w->Textbox->setPlainText(old + sPar + kLineBreak);
    } else if (command == QLatin1String("addfile")) {
        w->Playlist->addItem(sPar);
        w->AddListNumbers(w->Playlist->count() - 1);
    } else if (command == QLatin1String("addfiles")) {
        const int n = w->Playlist->count();
        QString directoryPart;
        for (const QString& name : listFiles(sPar, &directoryPart))
            w->Playlist->addItem(directoryPart + name);
        w->AddListNumbers(n);
    } else if (command == QLatin1String("clear")) {
        sSavedText = w->Textbox->toPlainText();
        w->Textbox->clear();
    } else if (command == QLatin1String("mark")) {
        ExecuteAction(QStringLiteral("mark"));
    } else if (command == QLatin1String("restore")) {
        if (!sSavedText.isEmpty())
            w->Textbox->setPlainText(sSavedText);
    } else if (command == QLatin1String("play")) {
        // Always starts playing, where the toolbar's "play" toggles.
        if (!gPlayCondition.isEmpty()) {
            if (const CCondition* condition = FindCondition(gPlayCondition))
                condition->Apply();
        }
        gPlaying = false;
        ExecuteAction(QStringLiteral("play"));
    } else if (command == QLatin1String("stop")) {
        gPlaying = true;
        ExecuteAction(QStringLiteral("play"));
        w->WMP->Stop();
    } else if (command == QLatin1String("del")) {
        // Entry numbers are 16-bit: a larger number names no entry, whatever
        // the length of the list.
        const double number = RoundHalfEven(Val(sPar));
        if (number > std::numeric_limits<qint16>::max())
            return;
        if (number >= 1 && number <= w->Playlist->count()) {
            w->Playlist->setCurrentRow(int(number) - 1);
            ExecuteAction(QStringLiteral("del"));
        }
    } else if (command == QLatin1String("delall")) {
        ExecuteAction(QStringLiteral("delall"));
    }
}
