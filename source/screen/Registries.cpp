/*
 * Defines the global registries of the screen model and two ways to empty them. ResetScreenModel
 * does what CreateRegistries does and also clears the condition names, sticky mode and run-time
 * element naming.
 */
#include "Registries.h"

#include "Elements.h"

std::vector<std::unique_ptr<CFontdef>> gFontdefs;
std::vector<std::unique_ptr<CCondition>> gConditions;
std::vector<std::unique_ptr<CObject>> gObjects;
QList<QToolBar*> gToolbars;
std::vector<std::unique_ptr<CButtonEntry>> gButtons;
std::vector<std::unique_ptr<CHotkey>> gHotkeys;
QStringList gStartActions;
Schedule gSchedule;
QString gDefaultCondition;
QString gPlayCondition;
bool gSticky = false;
QString gCurrentCondition;

void CreateRegistries() {
    gFontdefs.clear();
    gConditions.clear();
    // The lookup indexes are dropped together with their lists, so a lookup cannot return an
    // object the clear released.
    ForgetConditionIndex();
    ForgetButtonIndex();
    gObjects.clear();
    gToolbars.clear();
    gButtons.clear();
    gHotkeys.clear();
    gStartActions.clear();
    gSchedule.clear();
}

void ResetScreenModel() {
    CreateRegistries();
    gDefaultCondition.clear();
    gPlayCondition.clear();
    gCurrentCondition.clear();
    gSticky = false;
    ResetUniqueElemNames();
}
