#pragma once

#include "support/Waits.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

// A plain TCP client on 127.0.0.1 for tests. Every wait turns the event loop,
// so it talks to a server running on the test's own thread just as well as to
// another process. Connecting does not need the server's turn: the system
// completes the connection and queues it for accepting.
class LoopbackClient
{
public:
    // receiveBuffer > 0: the socket's receive buffer in bytes, set before
    // connecting (a small one shows a client that does not read sooner).
    // The client's address is 127.0.0.host: every 127.x.y.z is this machine,
    // so one test can be several clients' addresses.
    explicit LoopbackClient(quint16 port, int receiveBuffer = 0, quint8 host = 1);
    // A client of the numeric address, IPv4 or IPv6 ("::1").
    LoopbackClient(const char *address, quint16 port);
    ~LoopbackClient();
    LoopbackClient(const LoopbackClient &) = delete;
    LoopbackClient &operator=(const LoopbackClient &) = delete;

    bool isConnected() const { return m_socket != NoSocket && m_connected; }
    bool send(QByteArrayView bytes);

    // What arrives until the server ends the stream, or until the deadline
    // (also the way to check that nothing comes: a short deadline, then
    // endOfStream() stays false). On a stream that does not end, what came
    // within the deadline: to read an expected message use readUntil().
    QByteArray readToEnd(int timeoutMs = WaitMs);
    // What arrives until done(what arrived) holds, the server ends the
    // stream, or the deadline passes; never more than what has arrived.
    QByteArray readUntil(const std::function<bool(const QByteArray &)> &done,
                         int timeoutMs = WaitMs);
    // What arrives until there are at least size bytes (or the stream ends):
    // an expected message whole, and whatever came with it.
    QByteArray readAtLeast(qsizetype size, int timeoutMs = WaitMs);
    // True once the server has ended the stream.
    bool endOfStream() const { return m_endOfStream; }
    // True when the connection was reset: instead of the end of the stream,
    // or after it (input the server refused once it had closed). A reset can
    // destroy an answer on its way, so a server resets only where it owes
    // nothing.
    bool wasReset();
    // One read of at most max bytes of what has arrived, without waiting.
    QByteArray readSome(qsizetype max);
    // Waits until something has arrived, without reading it.
    bool waitForData(int timeoutMs = WaitMs);

    // Closes with a reset instead of a normal close, dropping what is queued.
    void reset();

private:
    // A POSIX descriptor or a Winsock SOCKET, both -1 when there is none.
    static constexpr qintptr NoSocket = -1;
    qintptr m_socket = NoSocket;
    bool m_connected = false;
    bool m_endOfStream = false;
    bool m_reset = false;
};

// A port nothing listens on right now, from below the range the system
// takes ports for outgoing connections from.
quint16 freeLoopbackPort();

// Connects, sends request and returns everything up to the end of the stream.
QByteArray exchange(quint16 port, QByteArrayView request, int timeoutMs = WaitMs);
QByteArray exchange(const char *address, quint16 port, QByteArrayView request,
                    int timeoutMs = WaitMs);

// Whether this machine has the IPv6 loopback address ::1.
bool hasIPv6Loopback();

// Turns the event loop for a moment, deferred deletions included.
void turnEventLoop();
