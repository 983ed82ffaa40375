#pragma once

#include <QObject>
#include <QTimer>

class Core;

// Start and stop of the remote server, its self-restart after a failed
// answer, and emptying the protocol log.
class ServerLifecycle : public QObject
{
    Q_OBJECT
public:
    explicit ServerLifecycle(Core &core);

    // Toggles: a listening server stops, a stopped one starts.
    void WEBServerBTClick();
    void ServerRestart();
    void Timer1Timer();
    void ClearProtocolBTClick();

    QTimer &timer1() { return m_timer1; }

private:
    Core &m_core;
    QTimer m_timer1;
};
