#pragma once

#include <algorithm>

// When a failed input transfer is tried again: at once the first times, then
// after a back-off that doubles from one interval up to a bound, so a board
// that fails for long costs little and is read again soon after it answers.
namespace ReadRetries
{

constexpr int ImmediateRetries = 2;
constexpr int IntervalMs = 10;
constexpr int MaxDelayMs = 100;

// How long a read waits after this many failures in a row.
constexpr int delayMs(int failedReads)
{
    if (failedReads <= ImmediateRetries)
        return 0;
    const int doublings = std::min(failedReads - ImmediateRetries - 1, 4);
    return std::min(IntervalMs << doublings, MaxDelayMs);
}

} // namespace ReadRetries
