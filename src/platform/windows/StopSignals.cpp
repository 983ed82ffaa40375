#include "platform/StopSignals.h"

#include <QMetaObject>

#include <windows.h>

#include <mutex>

namespace platform
{
namespace
{

// The console's handler runs on a thread the system starts for it.
std::mutex watcherGuard;
StopSignals *watcher = nullptr;
// Set when the watcher is gone: the program has run its close sequence.
HANDLE watcherGone = nullptr;

BOOL WINAPI onConsoleEvent(DWORD event)
{
    {
        const std::lock_guard lock(watcherGuard);
        if (!watcher)
            return FALSE;
        StopSignals *target = watcher;
        QMetaObject::invokeMethod(
            target, [target] { emit target->stopRequested(); }, Qt::QueuedConnection);
    }
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        return TRUE;
    // A closed console, a log-off or a shutdown (the last two reach services
    // and programs without a window only) ends the process as soon as this
    // returns: wait for the close sequence. The system waits a few seconds at
    // most, then ends the process anyway.
    ::WaitForSingleObject(watcherGone, INFINITE);
    return TRUE;
}

} // namespace

StopSignals::StopSignals(QObject *parent) : QObject(parent)
{
    const std::lock_guard lock(watcherGuard);
    watcher = this;
    if (!watcherGone)
        watcherGone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    else
        ::ResetEvent(watcherGone);
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

StopSignals::~StopSignals()
{
    {
        const std::lock_guard lock(watcherGuard);
        watcher = nullptr;
    }
    ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    ::SetEvent(watcherGone);
}

} // namespace platform
