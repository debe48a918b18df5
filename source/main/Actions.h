#pragma once

#include <QString>

// Process-wide state that the actions read and change.
extern QString gUrl;          // the address of the web page
extern bool gRefreshPending;  // the next refresh tick loads gUrl
extern bool gPlaying;         // continuous play
extern bool gLoop;            // continuous play starts again after the last entry

// Carries out one action string of the one command vocabulary. Texts that are
// not actions are ignored.
void ExecuteAction(const QString& action);

// Puts the state above back to its start, for tests.
void ResetActionState();
