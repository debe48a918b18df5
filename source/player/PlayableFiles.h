#pragma once

#include <QString>
#include <QStringList>

// What both media players need to know of a file before the framework opens
// it. (What they expect to play next is DeckPair's.)

// A file name as the framework wants it: absolute (it is relative to the
// current directory), with the platform's separator for the backslash of the
// definition files and remote commands.
QString PlayablePath(const QString& fileName);

// Why a path cannot be handed to the framework, or an empty text when it can.
// Only a regular file can: the framework opens what it is given, and opening a
// FIFO waits for a writer, on the thread that asked for it. Looking is a
// stat(), which opens nothing.
QString WhyNotPlayable(const QString& path);

// One line on standard error for a title that cannot be played.
void SayUnplayable(const QString& fileName, const QString& why);
