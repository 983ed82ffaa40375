#include "support/Waits.h"

#include "support/LoopbackClient.h"

#include <QDeadlineTimer>

#include <chrono>
#include <thread>

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        turnEventLoop();
        if (done())
            return true;
        // A short nap: the machine's other work, maybe the awaited one, runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
