#pragma once

#include <functional>

// How long a test waits for something that must happen. A passing test never
// waits it out, so it is long enough for a heavily loaded 2-core machine.
inline constexpr int WaitMs = 30000;

// Turns the event loop (deferred deletions included) until done() holds or
// timeoutMs have passed; says whether done() holds.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = WaitMs);
