#include "server/TcpListener.h"

#include "server/ListenAddresses.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

constexpr int AcceptPauseMs = 100;

} // namespace

TcpListener::TcpListener(QObject *parent) : QObject(parent) {}

TcpListener::~TcpListener()
{
    close();
}

int TcpListener::listen(const ListenAddress &address)
{
    close();
    const int family = address.socket.ss_family;
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (family == AF_INET6)
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address.socket), address.length) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    m_fd = fd;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TcpListener::acceptPending);
    return 0;
}

void TcpListener::close()
{
    if (m_fd < 0)
        return;
    // The notifier may be the one whose event is running now.
    m_notifier->setEnabled(false);
    m_notifier->deleteLater();
    m_notifier = nullptr;
    ::close(m_fd);
    m_fd = -1;
}

void TcpListener::acceptPending()
{
    // Take what is queued, a bounded number at a time; a handler may close
    // the listener in between.
    for (int round = 0; round < 64 && m_fd >= 0; ++round) {
        sockaddr_storage remote{};
        socklen_t length = sizeof remote;
        const int fd = ::accept4(m_fd, reinterpret_cast<sockaddr *>(&remote), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors or memory: the connection stays queued and
            // the socket stays readable, so pause instead of spinning.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                m_notifier->setEnabled(false);
                QTimer::singleShot(AcceptPauseMs, m_notifier,
                                   [notifier = m_notifier] { notifier->setEnabled(true); });
            }
            return;
        }
        emit accepted(fd, peerAddressText(remote));
    }
}
