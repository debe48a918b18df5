/*
 * Holds the one process-wide timing set, which every link reads and tests replace or restore.
 */
#include "IrcTiming.h"

namespace {

IrcTiming gTiming;

}  // namespace

const IrcTiming& CurrentIrcTiming() {
    return gTiming;
}

void SetIrcTimingForTest(const IrcTiming& timing) {
    gTiming = timing;
}

void ResetIrcTimingForTest() {
    gTiming = IrcTiming();
}
