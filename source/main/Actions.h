#pragma once

#include "PlaylistController.h"

#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <span>

class FMain;

// Process-wide state that the actions read and change (continuous play and
// loop, gPlaying and gLoop, belong to the playlist's controller).
extern QString gUrl;          // the address of the web page
extern bool gRefreshPending;  // the next refresh tick loads gUrl

// One action of the vocabulary: its word and what it does to the main window.
// A word that ends in ':' takes the rest of the action string as its argument
// ("condition:NAME"); `run` gets that rest, or an empty string.
struct ActionRow {
    QLatin1String word;
    void (*run)(FMain* window, const QString& argument);
    bool takesArgument() const { return word.endsWith(u':'); }
};

// The one table of actions (buttons, hotkeys, start actions and remote
// commands), in the order the interpreter compares them. The checker reads it
// too: a new action is a new row in Actions.cpp.
std::span<const ActionRow> ActionTable();

// The row an action string (already in lower case) names, or nullptr.
const ActionRow* FindAction(QStringView action);

// The words of the rows that take no argument, in table order.
QStringList ActionWords();

// Carries out one action string of the one command vocabulary. Texts that are
// not actions are ignored.
void ExecuteAction(const QString& action);

// Puts the state above back to its start, for tests.
void ResetActionState();
