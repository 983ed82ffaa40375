#include "server/TcpListener.h"

#include "server/ListenAddresses.h"

#include <QSocketNotifier>
#include <QTimer>

namespace
{

constexpr int AcceptPauseMs = 100;

} // namespace

TcpListener::TcpListener(QObject *parent) : QObject(parent) {}

TcpListener::~TcpListener()
{
    close();
}

platform::SocketError TcpListener::listen(const ListenAddress &address)
{
    close();
    const platform::Listening listening = platform::listenOn(address.socket);
    if (listening.error.failed())
        return listening.error;
    m_socket = listening.socket;
    m_notifier = new QSocketNotifier(m_socket, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TcpListener::acceptPending);
    return {};
}

void TcpListener::close()
{
    if (m_socket == platform::NoSocket)
        return;
    // The notifier may be the one whose event is running now.
    m_notifier->setEnabled(false);
    m_notifier->deleteLater();
    m_notifier = nullptr;
    platform::closeSocket(m_socket);
    m_socket = platform::NoSocket;
}

void TcpListener::acceptPending()
{
    // Take what is queued, a bounded number at a time; a handler may close
    // the listener in between.
    for (int round = 0; round < 64 && m_socket != platform::NoSocket; ++round) {
        const platform::Accepted next = platform::acceptNext(m_socket);
        if (next.error.failed()) {
            // Out of descriptors or memory: the connection stays queued and
            // the socket stays readable, so pause instead of spinning.
            if (next.error.kind == platform::SocketError::Kind::OutOfResources) {
                m_notifier->setEnabled(false);
                QTimer::singleShot(AcceptPauseMs, m_notifier,
                                   [notifier = m_notifier] { notifier->setEnabled(true); });
            }
            return;
        }
        emit accepted(next.socket, peerAddressText(next.peer));
    }
}
