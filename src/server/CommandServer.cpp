#include "server/CommandServer.h"

#include "core/ProtocolLog.h"
#include "core/ServerModel.h"
#include "platform/ProcessLimits.h"
#include "server/ClientConnection.h"
#include "server/EventStreams.h"
#include "server/ListenAddresses.h"
#include "server/RequestLogLine.h"
#include "server/Responses.h"
#include "server/SendAttempts.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace
{

// One read per receive event takes at most this much; nothing is kept from
// one read to the next.
constexpr qsizetype ReadLimit = 262144;

// The soft limit of open files; nullopt where there is none.
std::optional<std::uint64_t> openFileLimit()
{
    const std::optional<platform::OpenFileLimits> files = platform::openFileLimits();
    if (!files || files->soft == platform::NoOpenFileLimit)
        return std::nullopt;
    return files->soft;
}

int waitingCapForFileLimit()
{
    const std::optional<std::uint64_t> files = openFileLimit();
    if (!files)
        return CommandServer::MaxWaitingConnections;
    const std::uint64_t half = *files / 2;
    return int(std::clamp<std::uint64_t>(half, 1, CommandServer::MaxWaitingConnections));
}

// A stream holds its descriptor for as long as it runs. Waiting connections
// may take half the open-file limit and streams a quarter, so that together
// they cannot use up the descriptors: a quarter stays for the listener, the
// boards, lingering ends of streams and the rest of the program.
int streamCapForFileLimit()
{
    const std::optional<std::uint64_t> files = openFileLimit();
    if (!files)
        return EventStreams::MaxStreams;
    return int(std::clamp<std::uint64_t>(*files / 4, 1, EventStreams::MaxStreams));
}

// Whether the client has sent all it means to: a read that filled the buffer
// may have more behind it, and one that does not end with the empty line
// that ends a request's header was cut short or carries more than a request.
ClientConnection::Input inputAfter(QByteArrayView read)
{
    return read.size() < ReadLimit && read.endsWith("\r\n\r\n")
               ? ClientConnection::Input::Complete
               : ClientConnection::Input::MayFollow;
}

} // namespace

CommandServer::CommandServer(RequestHandler &handler, CardStateSampler &sampler, ProtocolLog &log,
                             TimerSource &timers, const ServerModel &server)
    : m_handler(handler), m_server(server), m_log(log), m_listener(new ListeningSockets(this)),
      m_streams(new EventStreams(sampler, log, timers, this)),
      m_readBuffer(ReadLimit, Qt::Uninitialized)
{
    connect(m_listener, &ListeningSockets::accepted, this, &CommandServer::onAccepted);
}

CommandServer::~CommandServer()
{
    // The program ends: pages learn that the server stopped, as on a stop.
    m_streams->endAll(QByteArrayLiteral("server stopped"));
}

ListenOutcome CommandServer::listen(const ListenPlan &plan, quint16 port)
{
    m_waitingCap = waitingCapForFileLimit();
    m_streams->setCap(streamCapForFileLimit());
    return m_listener->listen(plan, port);
}

void CommandServer::stop()
{
    m_listener->close();
    m_streams->endAll(QByteArrayLiteral("server stopped"));
    // Lingering connections have had their answers; they end on their own.
    const QList<ClientConnection *> waiting = std::exchange(m_waiting, {});
    for (ClientConnection *connection : waiting) {
        connection->closeGracefully();
        if (connection->isLingering())
            m_lingering.append(connection);
    }
}

bool CommandServer::isListening() const
{
    return m_listener->isListening();
}

void CommandServer::onAccepted(platform::SocketHandle socket, const QString &peer)
{
    // A client usually sends its request right behind the connect: serve it
    // at once, and involve the event loop only when there is something to
    // wait for.
    auto connection = std::make_unique<ClientConnection>(socket, peer);
    receive(connection.get());
    if (connection->isReleased())
        return;
    if (connection->parent()) { // an event stream took it over
        connection.release();
        return;
    }
    ClientConnection *held = connection.release();
    held->setParent(this);
    connect(held, &ClientConnection::readable, this, &CommandServer::onReadable);
    connect(held, &ClientConnection::released, this, &CommandServer::forget);
    held->watch();
    add(held);
}

void CommandServer::onReadable(ClientConnection *connection)
{
    receive(connection);
    if (connection->parent() != this)
        return; // an event stream took it over
    file(connection);
}

void CommandServer::receive(ClientConnection *connection)
{
    const qsizetype n = connection->readOnce(m_readBuffer.data(), ReadLimit);
    if (n == ClientConnection::NothingYet)
        return;
    const QByteArrayView read(m_readBuffer.constData(), n);
    const ClientConnection::Input input = inputAfter(read);
    const QPointer<ClientConnection> waiting(connection);
    const RequestOutcome outcome = m_handler.handle(
        connection->peer(), read,
        [this, waiting, input](const RequestOutcome &late) { concludeLater(waiting, late, input); },
        [waiting] { return !waiting || waiting->clientHasLeft(); });
    conclude(connection, outcome, input);
}

void CommandServer::conclude(ClientConnection *connection, const RequestOutcome &outcome,
                             ClientConnection::Input input)
{
    if (outcome.refusal)
        emit requestRefused(*outcome.refusal);
    switch (outcome.kind) {
    case RequestOutcome::Kind::Close:
        // No answer: nothing to wait for.
        connection->closeNow();
        return;
    case RequestOutcome::Kind::Abandon:
        // The connection stays open; more data on it is a new request.
        emit requestAbandoned(connection->peer(), outcome.error);
        return;
    case RequestOutcome::Kind::Respond:
        SendAnswer(*connection, outcome.response);
        // After a restart the connection is already closing; this does nothing then.
        connection->closeGracefully(input);
        return;
    case RequestOutcome::Kind::Stream:
        forget(connection);
        if (m_streams->open(connection, outcome.card, outcome.response))
            return;
        SendAnswer(*connection, tooManyStreamsAnswer(m_server.allowOriginEdit.text()));
        connection->closeGracefully(input);
        return;
    case RequestOutcome::Kind::Pending:
        // One request at a time: what else the client sends waits for this answer.
        connection->holdInput(true);
        return;
    }
}

// The connection may have been closed meanwhile (a stop, room for others):
// then the answer has nobody to go to.
void CommandServer::concludeLater(const QPointer<ClientConnection> &connection,
                                  const RequestOutcome &outcome, ClientConnection::Input input)
{
    if (!connection || connection->isClosing())
        return;
    connection->holdInput(false);
    conclude(connection, outcome, input);
    if (connection && connection->parent() == this)
        file(connection);
}

bool CommandServer::SendAnswer(ClientConnection &connection, const QByteArray &response)
{
    if (sendInAttempts(response,
                       [&connection](QByteArrayView rest) { return connection.write(rest); }))
        return true;
    // A client that went away takes only its own connection with it.
    const ClientConnection::ClientEnd end = connection.clientEnd();
    if (end == ClientConnection::ClientEnd::None) {
        emit answerFailed();
        return false;
    }
    m_log.append(
        clientLogLine(connection.peer(), end == ClientConnection::ClientEnd::Reset
                                             ? QStringLiteral("answer not delivered: the client "
                                                              "reset the connection")
                                             : QStringLiteral("answer not delivered: the client "
                                                              "closed the connection")));
    connection.closeNow();
    return false;
}

void CommandServer::file(ClientConnection *connection)
{
    forget(connection);
    add(connection);
}

void CommandServer::add(ClientConnection *connection)
{
    if (connection->isReleased())
        return;
    (connection->isClosing() ? m_lingering : m_waiting).append(connection);
    makeRoomForWaiting();
}

void CommandServer::forget(ClientConnection *connection)
{
    if (!m_waiting.removeOne(connection))
        m_lingering.removeOne(connection);
}

void CommandServer::makeRoomForWaiting()
{
    // A lingering connection's answer is out; one waiting for its request
    // owes none. Neither has anything to lose by a close now.
    while (m_waiting.size() + m_lingering.size() > m_waitingCap)
        (m_lingering.isEmpty() ? m_waiting : m_lingering).first()->closeNow();
}
