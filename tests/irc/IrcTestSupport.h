#pragma once

// Compiled in the test-support libraries: tests/support/.
#include "../support/IrcTestSupport.h"
