#pragma once

#include <QBasicTimer>
#include <QByteArrayView>
#include <QObject>
#include <QString>

class QSocketNotifier;

// One accepted TCP connection, driven on its non-blocking descriptor directly:
// the server needs "one read of what is there", a write that says truthfully
// how many bytes the system took, and a close that lets everything written go
// out first.
//
// Most requests are served the moment they are accepted, without waiting for
// anything; only a connection that has to wait (for its request, for more
// data, for the client's close) is watched by the event loop. Until watch()
// its creator owns it; once watched it deletes itself after its release.
class ClientConnection : public QObject
{
    Q_OBJECT
public:
    // Takes ownership of the non-blocking descriptor fd.
    ClientConnection(int fd, const QString &peer);
    ~ClientConnection() override;

    // Returned by readOnce when nothing has arrived yet.
    static constexpr qsizetype NothingYet = -1;

    const QString &peer() const { return m_peer; }
    // For an event stream, which writes on its own (never held back, never
    // blocking) and watches for room to write; -1 once released.
    int descriptor() const { return m_fd; }

    // One read of what has arrived, at most capacity bytes: the count, 0 at
    // the end of the stream or on a failed connection, or NothingYet.
    qsizetype readOnce(char *buffer, qsizetype capacity);
    // One write; the number of bytes accepted, 0 when none could be taken.
    // The bytes may be held back until closeGracefully(), which must follow.
    qsizetype write(QByteArrayView bytes);

    // Ends the sending direction (the client receives everything written, then
    // the end of the stream) and releases the connection once the client has
    // closed its side too, or after a while at the latest. Reading for
    // requests ends here. Does nothing when already closing.
    void closeGracefully();
    bool isClosing() const { return m_closing; }
    // Closes at once, without waiting for the client: for a connection that
    // owes no answer and has to make room.
    void closeNow() { release(); }
    bool isReleased() const { return m_fd < 0; }

    // Hands the connection to the event loop (see above).
    void watch();

signals:
    // Data (or the end of the stream) arrived on an open, watched connection.
    void readable(ClientConnection *connection);
    // The descriptor is closed.
    void released(ClientConnection *connection);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void onActivated();
    void drain();
    void release();

    int m_fd;
    QString m_peer;
    QSocketNotifier *m_notifier = nullptr;
    QBasicTimer m_lingerTimer;
    bool m_closing = false;
};
