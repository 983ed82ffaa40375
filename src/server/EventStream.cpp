#include "server/EventStream.h"

#include "platform/Sockets.h"
#include "server/ClientConnection.h"
#include "server/StateEvent.h"

#include <QSocketNotifier>
#include <QTimerEvent>

#include <optional>
#include <utility>

namespace
{

// How long an ending stream waits for a slow client to take its last event,
// and then for the client's close.
constexpr int EndDeadlineMs = 2000;

} // namespace

EventStream::EventStream(ClientConnection *connection, int card, const QByteArray &header,
                         QObject *parent)
    : QObject(parent), m_connection(connection), m_card(card), m_peer(connection->peer())
{
    m_age.start();
    // From now on the stream alone listens to the connection.
    QObject::disconnect(connection, nullptr, nullptr, nullptr);
    connection->setParent(this);
    connect(connection, &ClientConnection::readable, this, &EventStream::onReadable);
    connect(connection, &ClientConnection::released, this, &EventStream::onReleased);

    const platform::SocketHandle socket = connection->descriptor();
    // Events are small and each one should go out at once, not wait for the
    // acknowledgement of the one before.
    platform::sendWritesAtOnce(socket);
    m_room = new QSocketNotifier(socket, QSocketNotifier::Write, this);
    m_room->setEnabled(false);
    connect(m_room, &QSocketNotifier::activated, this, &EventStream::flush);
    connection->watch();
    send(header, Kind::Must);
}

EventStream::~EventStream()
{
    // Before the connection (a child too) closes the descriptor it watches.
    delete m_room;
}

void EventStream::sendState(const QByteArray &json, qint64 readMs, qint64 previousReadMs)
{
    if (json.isEmpty() || json == m_lastState)
        return;
    m_lastState = json;
    // The state waiting for the client is dropped for this one: the client
    // learns until when what it has is known to have held.
    if (!m_newest.isEmpty() && m_droppedAfterMs == 0)
        m_droppedAfterMs = m_newestHeldUntilMs;
    send(stateEvent(json, readMs, previousReadMs, m_droppedAfterMs), Kind::State);
    if (!m_newest.isEmpty())
        m_newestHeldUntilMs = previousReadMs > 0 ? previousReadMs : readMs;
    else
        m_droppedAfterMs = 0; // on its way
}

void EventStream::sendInputsOut(qint64 sinceMs)
{
    m_lastState.clear();
    // What the client has held until the outage; an outage says so itself.
    m_droppedAfterMs = 0;
    send(inputsOutEvent(sinceMs), Kind::State);
    m_newestHeldUntilMs = sinceMs;
}

void EventStream::sendKeepAlive()
{
    send(QByteArrayLiteral(": keep-alive\n\n"), Kind::Optional);
}

void EventStream::sendSampling(qint64 latestReadMs, int periodMs)
{
    send(samplingEvent(latestReadMs, periodMs), Kind::Optional);
}

void EventStream::end(const QByteArray &reason)
{
    if (m_ending || !m_connection)
        return;
    m_newest.clear();
    send("event: closed\ndata: " + reason + "\n\n", Kind::Must);
    m_ending = true;
    markEnded();
    if (!m_connection)
        return; // the connection failed on the way
    m_endDeadline.start(EndDeadlineMs, this);
    if (backlog() == 0)
        shutSending();
}

int EventStream::noteInterval()
{
    const std::optional<std::int64_t> queued =
        m_connection ? platform::bytesInSendQueue(m_connection->descriptor()) : std::nullopt;
    bool waiting = backlog() > 0;
    bool tookSome = false;
    if (queued) {
        // A write going through shows nothing: keep-alives fit into the
        // system's buffer long after the client stopped reading. What the
        // client's system acknowledged does, once its own buffer is full.
        const qint64 acknowledged = m_written - *queued;
        tookSome = acknowledged > m_acknowledgedAtLastInterval;
        m_acknowledgedAtLastInterval = acknowledged;
        waiting = waiting || *queued > 0;
    } else {
        // The system cannot tell (Windows): only writes that went through
        // show that the client takes something, so a client that stopped
        // reading a quiet card is not seen while keep-alives still fit into
        // the buffers.
        tookSome = m_wroteSome;
    }
    m_wroteSome = false;
    if (waiting && !tookSome)
        ++m_unreadIntervals;
    else
        m_unreadIntervals = 0;
    return m_unreadIntervals;
}

void EventStream::shutSending()
{
    if (m_sendingShut || !m_connection)
        return;
    m_sendingShut = true;
    if (!platform::shutDownSending(m_connection->descriptor())) {
        m_connection->closeNow();
        return;
    }
    // Input that came before the end may not have been read yet.
    onReadable();
}

void EventStream::send(const QByteArray &message, Kind kind)
{
    if (m_ending || !m_connection)
        return;
    if (backlog() == 0) {
        const qsizetype n = writeSome(message);
        if (n < 0) {
            m_connection->closeNow();
            return;
        }
        if (n == message.size())
            return;
        if (n > 0 || kind == Kind::Must)
            m_begun = message.sliced(n);
        else if (kind == Kind::State)
            m_newest = message;
        setWatchingForRoom(backlog() > 0);
        return;
    }
    switch (kind) {
    case Kind::Must:
        m_begun += message;
        break;
    case Kind::State:
        m_newest = message; // the older state never began: dropped
        break;
    case Kind::Optional:
        break;
    }
}

void EventStream::flush()
{
    while (m_connection && backlog() > 0) {
        if (m_begun.isEmpty()) {
            m_begun = std::exchange(m_newest, {});
            m_droppedAfterMs = 0;
        }
        const qsizetype n = writeSome(m_begun);
        if (n < 0) {
            m_connection->closeNow();
            return;
        }
        m_begun.remove(0, n);
        if (!m_begun.isEmpty())
            return; // no more room yet; the notifier stays on
    }
    setWatchingForRoom(false);
    if (m_ending)
        shutSending();
}

qsizetype EventStream::writeSome(const QByteArray &bytes)
{
    const platform::SocketHandle socket =
        m_connection ? m_connection->descriptor() : platform::NoSocket;
    if (socket == platform::NoSocket)
        return -1;
    const platform::Transferred sent =
        platform::sendSome(socket, bytes.constData(), bytes.size(), platform::SendHint::Now);
    if (!sent.error.failed()) {
        m_written += sent.bytes;
        m_wroteSome = m_wroteSome || sent.bytes > 0;
        return sent.bytes;
    }
    if (sent.error.kind == platform::SocketError::Kind::WouldBlock)
        return 0;
    return -1;
}

void EventStream::setWatchingForRoom(bool on)
{
    if (m_room)
        m_room->setEnabled(on);
}

void EventStream::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_endDeadline.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    // The client did not take the last event, or did not close, in time.
    m_endDeadline.stop();
    m_begun.clear();
    m_newest.clear();
    setWatchingForRoom(false);
    if (m_connection)
        m_connection->closeNow();
}

void EventStream::onReadable()
{
    // A client has nothing to say on a stream: what it sends is dropped, and
    // the end of its side (or a failure) ends the stream.
    char scrap[4096];
    if (m_connection && m_connection->readOnce(scrap, sizeof scrap) == 0)
        m_connection->closeNow();
}

void EventStream::onReleased()
{
    delete m_room;
    m_room = nullptr;
    m_endDeadline.stop();
    m_connection = nullptr; // it deletes itself
    markEnded();
    deleteLater();
}

void EventStream::markEnded()
{
    if (m_ended)
        return;
    m_ended = true;
    emit ended(this);
}
