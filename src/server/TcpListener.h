#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;
struct ListenAddress;

// A listening IPv4 or IPv6 TCP socket that hands over each accepted connection as a
// non-blocking descriptor.
//
// Address reuse: SO_REUSEADDR is set. On Linux it only allows binding while
// old connections of the port linger in TIME_WAIT (every connection this
// server closes leaves one), so a restart a second after a stop works; a port
// that another socket listens on is still refused, which is what listening
// "without address reuse" guards.
class TcpListener : public QObject
{
    Q_OBJECT
public:
    explicit TcpListener(QObject *parent = nullptr);
    ~TcpListener() override;

    // 0 when listening began, else the errno of the failure. An IPv6
    // socket takes IPv6 only, so "::" and "0.0.0.0" can listen side by side.
    int listen(const ListenAddress &address);
    // Closes the listening socket at once; safe inside an accepted() handler.
    void close();
    bool isListening() const { return m_fd >= 0; }

signals:
    // The receiver owns fd; peer is the client's address as text
    // (peerAddressText()).
    void accepted(int fd, const QString &peer);

private:
    void acceptPending();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
};
