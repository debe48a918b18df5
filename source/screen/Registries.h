#pragma once

#include "CFontdef.h"
#include "CHotkey.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// The process-wide registries of the screen model: ordered lists in insertion
// order, searched from the front, first match wins. Created by the loader.
extern std::vector<std::unique_ptr<CFontdef>> gFontdefs;
extern std::vector<std::unique_ptr<CHotkey>> gHotkeys;
extern QStringList gStartActions;

extern QString gDefaultCondition;  // applied after loading
extern QString gPlayCondition;     // applied by the remote command "play"

// Creates the registries empty (releasing what earlier ones held).
void CreateRegistries();
