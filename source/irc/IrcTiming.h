#pragma once

// How long the link waits for things. The program uses these figures; a test
// may shorten them (SetIrcTimingForTest).
struct IrcTiming {
    // A server that waits for the client to speak first gets the
    // registration after this long.
    int registerWaitMs = 1000;
    // Reconnecting: the first delay, doubled after each failure up to the
    // longest, each varied by up to a fifth either way so that a fleet does
    // not come back in lockstep.
    int retryFirstMs = 1000;
    int retryMaxMs = 5 * 60 * 1000;
    double retryJitter = 0.2;
    // Joined this long, the next failure starts at the first delay again.
    int stableJoinedMs = 60 * 1000;
    // Nothing received for this long: the bot sends a PING, and ends the link
    // when nothing at all arrives within the answer time.
    int keepaliveIdleMs = 4 * 60 * 1000;
    int keepaliveAnswerMs = 60 * 1000;
    // At most one status answer, and one answer to "!reload", per channel in
    // this time.
    int statusIntervalMs = 2000;
    // Connecting, TLS handshake included, ends after this long without an
    // established link.
    int connectTimeoutMs = 30 * 1000;
    // Kicked from one of several channels, the bot joins it again after this
    // long (with "Reconnect").
    int rejoinMs = 60 * 1000;
    // At most one screenshot in this time.
    int screenshotIntervalMs = 10 * 1000;
};

// The timings every link uses.
const IrcTiming& CurrentIrcTiming();
// For tests only: other timings for every link from now on; the program's own
// figures again after ResetIrcTimingForTest.
void SetIrcTimingForTest(const IrcTiming& timing);
void ResetIrcTimingForTest();
