#include "Registries.h"

std::vector<std::unique_ptr<CFontdef>> gFontdefs;
std::vector<std::unique_ptr<CHotkey>> gHotkeys;
QStringList gStartActions;
QString gDefaultCondition;
QString gPlayCondition;

void CreateRegistries()
{
    gFontdefs.clear();
    gHotkeys.clear();
    gStartActions.clear();
}
