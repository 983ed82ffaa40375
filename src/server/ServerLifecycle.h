#pragma once

#include "server/ListenPlanner.h"

#include <QObject>
#include <QString>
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
    // changes nothing. A start whose addresses name a host listens once the
    // names are looked up, off the event-loop thread; meanwhile isStarting()
    // holds and a toggle stops it, so that its look-up is ignored.
    void WEBServerBTClick();
    bool isStarting() const { return m_planner.isPending(); }
    // Who looks up the host names of the listen addresses (the system's
    // resolver unless set otherwise).
    void setNameResolver(NameResolver resolver) { m_planner.setNameResolver(std::move(resolver)); }
    // Stops at once and starts again a second later.
    void ServerRestart();
    // Handler of Timer1: one toggle, then the timer is off.
    void Timer1Timer();
    void ClearProtocolBTClick();

    QTimer &timer1() { return m_timer1; }

signals:
    // A start came to its end: listening, or not for problem (a port that is
    // none, an address that cannot be listened on or a name that does not
    // resolve). Not for a start refused because no card is open, nor for one
    // stopped while its names were looked up.
    void startEnded(bool listening, const QString &problem);

private:
    void stop();
    void start();
    void listen(const ListenPlan &plan);
    void fail(const QString &problem);

    ServerModel &m_server;
    CommandServer &m_commandServer;
    ProtocolLog &m_log;
    const MessageTexts &m_texts;
    OperatorNotices &m_notices;
    QTimer m_timer1;
    ListenPlanner m_planner;
    quint16 m_port = 0; // of the start whose plan is made
};
