#pragma once

#include "platform/Sockets.h"

#include <QObject>
#include <QString>

class QSocketNotifier;
struct ListenAddress;

// A listening IPv4 or IPv6 TCP socket that hands over each accepted
// connection as a non-blocking socket. How it treats address reuse and IPv6:
// see platform::listenOn().
class TcpListener : public QObject
{
    Q_OBJECT
public:
    explicit TcpListener(QObject *parent = nullptr);
    ~TcpListener() override;

    // No error when listening began, else why it did not.
    platform::SocketError listen(const ListenAddress &address);
    // Closes the listening socket at once; safe inside an accepted() handler.
    void close();
    bool isListening() const { return m_socket != platform::NoSocket; }

signals:
    // The receiver owns the socket; peer is the client's address as text
    // (peerAddressText()).
    void accepted(platform::SocketHandle socket, const QString &peer);

private:
    void acceptPending();

    platform::SocketHandle m_socket = platform::NoSocket;
    QSocketNotifier *m_notifier = nullptr;
};
