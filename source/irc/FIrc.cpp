#include "FIrc.h"

void LoadFIrc() {}
