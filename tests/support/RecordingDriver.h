#pragma once

#include "board/TracingDriver.h"

#include <QStringList>

// Passes every call on to the driver it owns and lists it, as "ReadCounter(1)",
// so tests can check which board calls were made and in what order.
class RecordingDriver : public TracingDriver
{
public:
    explicit RecordingDriver(std::unique_ptr<BoardDriver> inner)
        : TracingDriver(
              std::move(inner), [this](const QString &call) { calls << call; }, Detail::CallsOnly)
    {
    }

    QStringList calls;
    QStringList takeCalls()
    {
        QStringList taken = calls;
        calls.clear();
        return taken;
    }
};
