#pragma once

#include "CCondition.h"
#include "CFontdef.h"
#include "CHotkey.h"
#include "CObject.h"
#include "Schedule.h"
#include "Toolbars.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QToolBar;

// The process-wide registries of the screen model: ordered lists in insertion
// order, searched from the front, first match wins. Created by the loader.
extern std::vector<std::unique_ptr<CFontdef>> gFontdefs;
extern std::vector<std::unique_ptr<CCondition>> gConditions;
extern std::vector<std::unique_ptr<CObject>> gObjects;
extern QList<QToolBar*> gToolbars;
extern std::vector<std::unique_ptr<CButtonEntry>> gButtons;
extern std::vector<std::unique_ptr<CHotkey>> gHotkeys;
extern QStringList gStartActions;
extern Schedule gSchedule;  // the entries of the "schedule" sections

extern QString gDefaultCondition;  // applied after loading
extern QString gPlayCondition;     // applied by the remote command "play"
extern bool gSticky;               // the window stays on top
extern QString gCurrentCondition;  // the condition applied last; empty before the first

// Creates the registries empty (releasing what earlier ones held).
void CreateRegistries();

// Puts the whole screen model back to its state before loading, for tests:
// the registries, the default, play and current conditions, sticky mode and the names
// of run-time controls.
void ResetScreenModel();
