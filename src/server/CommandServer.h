#pragma once

#include "server/RequestHandler.h"

#include <QByteArray>
#include <QList>
#include <QObject>

class ClientConnection;
class Core;
class TcpListener;

// The TCP side of the remote server: listens, reads each request once, hands
// it to the request handling, writes the answer and closes.
class CommandServer : public QObject
{
    Q_OBJECT
public:
    explicit CommandServer(Core &core);
    ~CommandServer() override;

    // Listen on 0.0.0.0:port; false when listening did not begin.
    bool listen(quint16 port);
    // Closes the listening socket at once and every connection gracefully.
    void stop();
    bool isListening() const;

    // Connections accepted and not yet closing (abandoned ones included).
    int openConnectionCount() const { return int(m_open.size()); }

    // Connections waiting for (more of) a request are kept up to this many;
    // when one more has to wait, the one idle for the longest time is closed.
    // Without the cap, clients that connect and never finish a request would
    // use up the process's descriptors and nobody else could connect. It is
    // MaxWaitingConnections, or half the limit of open files when that is
    // lower, so descriptors stay for closing connections and the rest of
    // the program. Set at every listen().
    static constexpr int MaxWaitingConnections = 1000;
    int waitingConnectionCap() const { return m_waitingCap; }

    // Writes response to the connection in up to four attempts; after four
    // failed attempts the server restarts. False when the attempts failed.
    bool SendAnswer(ClientConnection &connection, const QByteArray &response);

    RequestHandler &requestHandler() { return m_handler; }

signals:
    // A request was closed without an answer (refused origin, no command path).
    void requestRefused(const RequestRefusal &refusal);

private:
    void onAccepted(int fd, const QString &peer);
    // LTCPComponent1Receive: one read, one outcome.
    void receive(ClientConnection *connection);
    void forget(ClientConnection *connection);
    // The connection was active now: it becomes the last to be closed for room.
    void touch(ClientConnection *connection);
    void makeRoomForWaiting();

    Core &m_core;
    RequestHandler m_handler;
    TcpListener *m_listener;
    // Oldest activity first.
    QList<ClientConnection *> m_open;
    int m_waitingCap = MaxWaitingConnections;
    QByteArray m_readBuffer;
};
