#pragma once

#include <QObject>

namespace platform
{

// Turns the requests to stop that come from outside (SIGINT and SIGTERM;
// Ctrl+C, a closed console, log-off and shutdown on Windows) into a Qt signal
// on the event-loop thread, so the program ends through its normal close
// sequence instead of being killed. One at a time.
class StopSignals : public QObject
{
    Q_OBJECT
public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

signals:
    void stopRequested();
};

} // namespace platform
