#include "FMain.h"

void LoadFMain() {}
