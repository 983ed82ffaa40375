#pragma once

#include <QObject>
#include <QTimer>

class CommandServer;
class OperatorNotices;
class ProtocolLog;
class ServerModel;
struct MessageTexts;

// Start and stop of the remote server, its self-restart after a failed
// answer, and emptying the protocol log.
class ServerLifecycle : public QObject
{
    Q_OBJECT
public:
    ServerLifecycle(ServerModel &server, CommandServer &commandServer, ProtocolLog &log,
                    const MessageTexts &texts, OperatorNotices &notices);

    // Toggles: a listening server stops, a stopped one starts (when a card is
    // open). A port text that is not a number is reported to the operator and
    // changes nothing.
    void WEBServerBTClick();
    // Stops at once and starts again a second later.
    void ServerRestart();
    // Handler of Timer1: one toggle, then the timer is off.
    void Timer1Timer();
    void ClearProtocolBTClick();

    QTimer &timer1() { return m_timer1; }

private:
    void stop();
    void start();

    ServerModel &m_server;
    CommandServer &m_commandServer;
    ProtocolLog &m_log;
    const MessageTexts &m_texts;
    OperatorNotices &m_notices;
    QTimer m_timer1;
};
