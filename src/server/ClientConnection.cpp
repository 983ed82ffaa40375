#include "server/ClientConnection.h"

#include <QSocketNotifier>
#include <QTimerEvent>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

ClientConnection::ClientConnection(int fd, const QString &peer) : m_fd(fd), m_peer(peer) {}

ClientConnection::~ClientConnection()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

qsizetype ClientConnection::readOnce(char *buffer, qsizetype capacity)
{
    if (m_fd < 0)
        return 0;
    const ssize_t n = ::recv(m_fd, buffer, size_t(capacity), 0);
    if (n >= 0)
        return n;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return NothingYet;
    return 0;
}

qsizetype ClientConnection::write(QByteArrayView bytes)
{
    if (m_fd < 0 || m_closing)
        return 0;
    // MSG_NOSIGNAL: a client that has gone away fails the write, it does not
    // end the program with SIGPIPE. MSG_MORE: the answer is the last thing a
    // connection carries and the end of the stream follows at once, so the
    // bytes may wait for the segment that carries the end.
    const ssize_t n = ::send(m_fd, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_MORE);
    // The first failure tells: after a reset the next writes fail as "closed".
    if (n < 0 && m_clientEnd == ClientEnd::None) {
        if (errno == ECONNRESET)
            m_clientEnd = ClientEnd::Reset;
        else if (errno == EPIPE || errno == ENOTCONN)
            m_clientEnd = ClientEnd::Closed;
    }
    if (n <= 0)
        return 0;
    m_wrote = true;
    return n;
}

void ClientConnection::closeGracefully(Input input)
{
    if (m_closing || m_fd < 0)
        return;
    m_closing = true;
    // Nothing written, nothing to lose: close at once, even though input left
    // unread makes the system reset the connection.
    if (!m_wrote || ::shutdown(m_fd, SHUT_WR) != 0) {
        release();
        return;
    }
    // The answer and the end of the stream are on their way. Closing with
    // input unread, or with more input still coming, would reset the
    // connection and could destroy the answer before the client has read it:
    // only then wait for the client's close, dropping what it sends.
    const qsizetype dropped = drain();
    if (m_fd < 0)
        return;
    if (dropped == 0 && input == Input::Complete) {
        release();
        return;
    }
    m_lingerTimer.start(LingerMs, this);
}

void ClientConnection::watch()
{
    if (m_notifier || m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    m_notifier->setEnabled(!m_inputHeld);
    connect(m_notifier, &QSocketNotifier::activated, this, &ClientConnection::onActivated);
}

void ClientConnection::holdInput(bool hold)
{
    m_inputHeld = hold;
    if (m_notifier && m_fd >= 0)
        m_notifier->setEnabled(!hold);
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
        const ssize_t n = ::recv(m_fd, scrap, sizeof scrap, 0);
        if (n > 0) {
            dropped += n;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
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
    if (m_fd < 0)
        return;
    m_lingerTimer.stop();
    if (m_notifier)
        m_notifier->setEnabled(false);
    ::close(m_fd);
    m_fd = -1;
    m_closing = true;
    emit released(this);
    // This may run inside the notifier's own event: delete later.
    if (m_notifier)
        deleteLater();
}
