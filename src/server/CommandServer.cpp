#include "server/CommandServer.h"

#include "core/Core.h"
#include "server/ClientConnection.h"
#include "server/SendAttempts.h"
#include "server/ServerLifecycle.h"
#include "server/TcpListener.h"

#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace
{

// One read per receive event takes at most this much; nothing is kept from
// one read to the next.
constexpr qsizetype ReadLimit = 262144;

int waitingCapForFileLimit()
{
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY)
        return CommandServer::MaxWaitingConnections;
    const rlim_t half = files.rlim_cur / 2;
    return int(std::clamp<rlim_t>(half, 1, CommandServer::MaxWaitingConnections));
}

} // namespace

CommandServer::CommandServer(Core &core)
    : m_core(core), m_handler(core), m_listener(new TcpListener(this)),
      m_readBuffer(ReadLimit, Qt::Uninitialized)
{
    connect(m_listener, &TcpListener::accepted, this, &CommandServer::onAccepted);
}

CommandServer::~CommandServer() = default;

bool CommandServer::listen(quint16 port)
{
    m_waitingCap = waitingCapForFileLimit();
    return m_listener->listen(0 /* 0.0.0.0 */, port);
}

void CommandServer::stop()
{
    m_listener->close();
    const QList<ClientConnection *> open = std::exchange(m_open, {});
    for (ClientConnection *connection : open)
        connection->closeGracefully();
}

bool CommandServer::isListening() const
{
    return m_listener->isListening();
}

void CommandServer::onAccepted(int fd, const QString &peer)
{
    // A client usually sends its request right behind the connect: serve it
    // at once, and involve the event loop only when there is something to
    // wait for.
    auto connection = std::make_unique<ClientConnection>(fd, peer);
    receive(connection.get());
    if (connection->isReleased())
        return;
    ClientConnection *waiting = connection.release();
    waiting->setParent(this);
    connect(waiting, &ClientConnection::readable, this, &CommandServer::receive);
    connect(waiting, &ClientConnection::released, this, &CommandServer::forget);
    if (!waiting->isClosing()) {
        m_open.append(waiting);
        makeRoomForWaiting();
    }
    waiting->watch();
}

void CommandServer::receive(ClientConnection *connection)
{
    const qsizetype n = connection->readOnce(m_readBuffer.data(), ReadLimit);
    if (n == ClientConnection::NothingYet)
        return;
    const RequestOutcome outcome =
        m_handler.handle(connection->peer(), QByteArrayView(m_readBuffer.constData(), n));
    if (outcome.refusal)
        emit requestRefused(*outcome.refusal);
    switch (outcome.kind) {
    case RequestOutcome::Kind::Close:
        break;
    case RequestOutcome::Kind::Abandon:
        // The connection stays open; more data on it is a new request.
        touch(connection);
        m_core.reportError(outcome.error);
        return;
    case RequestOutcome::Kind::Respond:
        SendAnswer(*connection, outcome.response);
        break;
    }
    // After a restart the connection is already closing; this does nothing then.
    connection->closeGracefully();
    forget(connection);
}

bool CommandServer::SendAnswer(ClientConnection &connection, const QByteArray &response)
{
    if (sendInAttempts(response,
                       [&connection](QByteArrayView rest) { return connection.write(rest); }))
        return true;
    m_core.lifecycle().ServerRestart();
    return false;
}

void CommandServer::forget(ClientConnection *connection)
{
    m_open.removeOne(connection);
}

void CommandServer::touch(ClientConnection *connection)
{
    // Only a connection that already waits moves; a new one is added later.
    if (m_open.removeOne(connection))
        m_open.append(connection);
}

void CommandServer::makeRoomForWaiting()
{
    while (m_open.size() > m_waitingCap)
        m_open.takeFirst()->closeNow(); // owes no answer: nothing to wait for
}
