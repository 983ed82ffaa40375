#pragma once

#include "server/ClientConnection.h"
#include "server/ListeningSockets.h"
#include "server/RequestHandler.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>

class CardStateSampler;
class EventStreams;
class ProtocolLog;
class ServerModel;
class TimerSource;

// The TCP side of the remote server: listens, reads each request once, hands
// it to the request handling, writes the answer and closes. A connection that
// asks for a card's event stream becomes a stream of that card's sampled states.
class CommandServer : public QObject
{
    Q_OBJECT
public:
    CommandServer(RequestHandler &handler, CardStateSampler &sampler, ProtocolLog &log,
                  TimerSource &timers, const ServerModel &server);
    ~CommandServer() override;

    // Listen on port at the addresses of the plan (see listenPlan()), all of
    // them or none.
    ListenOutcome listen(const ListenPlan &plan, quint16 port);
    // Closes the listening socket at once and every connection gracefully.
    void stop();
    bool isListening() const;

    // Connections accepted and waiting for (more of) a request, abandoned
    // ones included.
    int openConnectionCount() const { return int(m_waiting.size()); }
    // Answered connections that wait for their client's close.
    int lingeringConnectionCount() const { return int(m_lingering.size()); }

    // Connections that hold a descriptor while they wait, for (more of) a
    // request or for the client's close after an answer, are kept up to this
    // many; when one more has to wait, a lingering one goes first (its answer
    // is out), then the one waiting idle for the longest time. Without the
    // cap, clients that connect and never finish a request, or never close,
    // would use up the process's descriptors and nobody else could connect.
    // It is MaxWaitingConnections, or half the limit of open files when that
    // is lower, so descriptors stay for the rest of the program. Set at every
    // listen().
    static constexpr int MaxWaitingConnections = 1000;
    int waitingConnectionCap() const { return m_waitingCap; }

    // Writes response to the connection in up to four attempts. False when
    // the attempts failed: where the client reset or closed the connection,
    // that connection alone ends, with a protocol log line; any other failure
    // is the server's own and answerFailed says so (the server restarts).
    bool SendAnswer(ClientConnection &connection, const QByteArray &response);

    // Connections taken over as event streams; they are not among the
    // connections waiting for a request and have a cap of their own, set at
    // every listen() like the waiting cap (see streamCapForFileLimit).
    EventStreams &eventStreams() { return *m_streams; }

signals:
    // A request was closed without an answer (refused origin, no command path).
    void requestRefused(const RequestRefusal &refusal);
    // A request was abandoned (a number in it did not convert): error says
    // why. The connection stays open for the next request.
    void requestAbandoned(const QString &peer, const QString &error);
    // An answer could not be written in four attempts, and not for the
    // client's doing; emitted inside SendAnswer.
    void answerFailed();

private:
    void onAccepted(platform::SocketHandle socket, const QString &peer);
    void onReadable(ClientConnection *connection);
    // LTCPComponent1Receive: one read, one outcome.
    void receive(ClientConnection *connection);
    // input: what the read that gave the outcome tells of the request's end.
    void conclude(ClientConnection *connection, const RequestOutcome &outcome,
                  ClientConnection::Input input);
    void concludeLater(const QPointer<ClientConnection> &connection, const RequestOutcome &outcome,
                       ClientConnection::Input input);
    // Files a watched connection by what it waits for, most recent activity
    // last, and keeps the waiting ones within the cap.
    void file(ClientConnection *connection);
    // Files one that is in neither list yet.
    void add(ClientConnection *connection);
    void forget(ClientConnection *connection);
    void makeRoomForWaiting();

    RequestHandler &m_handler;
    const ServerModel &m_server;
    ProtocolLog &m_log;
    ListeningSockets *m_listener;
    EventStreams *m_streams;
    // Oldest activity first, each.
    QList<ClientConnection *> m_waiting;
    QList<ClientConnection *> m_lingering;
    int m_waitingCap = MaxWaitingConnections;
    QByteArray m_readBuffer;
};
