#include "server/ClientConnection.h"

#include <QSocketNotifier>
#include <QTimerEvent>

ClientConnection::ClientConnection(platform::SocketHandle socket, const QString &peer)
    : m_socket(socket), m_peer(peer)
{
}

ClientConnection::~ClientConnection()
{
    if (m_socket != platform::NoSocket)
        platform::closeSocket(m_socket);
}

qsizetype ClientConnection::readOnce(char *buffer, qsizetype capacity)
{
    if (m_socket == platform::NoSocket)
        return 0;
    const platform::Transferred read = platform::receiveSome(m_socket, buffer, capacity);
    if (!read.error.failed())
        return read.bytes;
    if (read.error.kind == platform::SocketError::Kind::WouldBlock)
        return NothingYet;
    return 0;
}

qsizetype ClientConnection::write(QByteArrayView bytes)
{
    if (m_socket == platform::NoSocket || m_closing)
        return 0;
    // The answer is the last thing a connection carries and the end of the
    // stream follows at once.
    const platform::Transferred sent =
        platform::sendSome(m_socket, bytes.data(), bytes.size(), platform::SendHint::EndFollows);
    // The first failure tells: after a reset the next writes fail as "closed".
    if (sent.error.failed() && m_clientEnd == ClientEnd::None) {
        if (sent.error.kind == platform::SocketError::Kind::Reset)
            m_clientEnd = ClientEnd::Reset;
        else if (sent.error.kind == platform::SocketError::Kind::Closed)
            m_clientEnd = ClientEnd::Closed;
    }
    if (sent.bytes <= 0)
        return 0;
    m_wrote = true;
    return sent.bytes;
}

void ClientConnection::closeGracefully(Input input)
{
    if (m_closing || m_socket == platform::NoSocket)
        return;
    m_closing = true;
    // Nothing written, nothing to lose: close at once, even though input left
    // unread makes the system reset the connection.
    if (!m_wrote || !platform::shutDownSending(m_socket)) {
        release();
        return;
    }
    // The answer and the end of the stream are on their way. Closing with
    // input unread, or with more input still coming, would reset the
    // connection and could destroy the answer before the client has read it:
    // only then wait for the client's close, dropping what it sends.
    const qsizetype dropped = drain();
    if (m_socket == platform::NoSocket)
        return;
    if (dropped == 0 && input == Input::Complete) {
        release();
        return;
    }
    m_lingerTimer.start(LingerMs, this);
}

void ClientConnection::watch()
{
    if (m_notifier || m_socket == platform::NoSocket)
        return;
    m_notifier = new QSocketNotifier(m_socket, QSocketNotifier::Read, this);
    m_notifier->setEnabled(!m_inputHeld);
    connect(m_notifier, &QSocketNotifier::activated, this, &ClientConnection::onActivated);
}

void ClientConnection::holdInput(bool hold)
{
    m_inputHeld = hold;
    if (m_notifier && m_socket != platform::NoSocket)
        m_notifier->setEnabled(!hold);
}

bool ClientConnection::clientHasLeft() const
{
    if (m_closing || m_socket == platform::NoSocket)
        return true;
    char next = 0;
    const platform::Transferred peeked = platform::peekSome(m_socket, &next, 1);
    // The end of its stream is no leaving: a client that shuts only its
    // sending side after the request (as `nc -N` does) still reads the
    // answer, and cannot be told from one that closed. A reset or an error is.
    return peeked.error.failed() && peeked.error.kind != platform::SocketError::Kind::WouldBlock;
}

void ClientConnection::onActivated()
{
    if (m_closing)
        drain();
    else
        emit readable(this);
}

qsizetype ClientConnection::drain()
{
    char scrap[4096];
    qsizetype dropped = 0;
    for (int round = 0; round < 16; ++round) {
        const platform::Transferred read = platform::receiveSome(m_socket, scrap, sizeof scrap);
        if (read.bytes > 0) {
            dropped += read.bytes;
            continue;
        }
        if (read.error.kind == platform::SocketError::Kind::WouldBlock)
            return dropped;
        release(); // end of stream or failed connection
        return dropped;
    }
    // More keeps coming: go on at the next event instead of hogging the loop.
    return dropped;
}

void ClientConnection::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_lingerTimer.timerId())
        release();
    else
        QObject::timerEvent(event);
}

void ClientConnection::release()
{
    if (m_socket == platform::NoSocket)
        return;
    m_lingerTimer.stop();
    if (m_notifier)
        m_notifier->setEnabled(false);
    platform::closeSocket(m_socket);
    m_socket = platform::NoSocket;
    m_closing = true;
    emit released(this);
    // This may run inside the notifier's own event: delete later.
    if (m_notifier)
        deleteLater();
}
