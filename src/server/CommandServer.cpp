#include "server/CommandServer.h"

#include "core/Core.h"
#include "server/ClientConnection.h"
#include "server/SendAttempts.h"
#include "server/ServerLifecycle.h"
#include "server/TcpListener.h"

#include <memory>
#include <utility>

namespace
{

// One read per receive event takes at most this much; nothing is kept from
// one read to the next.
constexpr qsizetype ReadLimit = 262144;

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
    if (!waiting->isClosing())
        m_open.append(waiting);
    waiting->watch();
}

void CommandServer::receive(ClientConnection *connection)
{
    const qsizetype n = connection->readOnce(m_readBuffer.data(), ReadLimit);
    if (n == ClientConnection::NothingYet)
        return;
    const RequestOutcome outcome =
        m_handler.handle(connection->peer(), QByteArrayView(m_readBuffer.constData(), n));
    switch (outcome.kind) {
    case RequestOutcome::Kind::Close:
        break;
    case RequestOutcome::Kind::Abandon:
        // The connection stays open; more data on it is a new request.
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
