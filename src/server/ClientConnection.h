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
class ClientConnection : public QObject
{
    Q_OBJECT
public:
    // Takes ownership of the non-blocking descriptor fd.
    ClientConnection(int fd, const QString &peer, QObject *parent = nullptr);
    ~ClientConnection() override;

    // Returned by readOnce when nothing has arrived yet.
    static constexpr qsizetype NothingYet = -1;

    const QString &peer() const { return m_peer; }

    // One read of what has arrived, at most capacity bytes: the count, 0 at
    // the end of the stream or on a failed connection, or NothingYet.
    qsizetype readOnce(char *buffer, qsizetype capacity);
    // One write; the number of bytes accepted, 0 when none could be taken.
    qsizetype write(QByteArrayView bytes);

    // Ends the sending direction (the client receives everything written, then
    // the end of the stream) and releases the connection once the client has
    // closed its side too, or after a while at the latest. Reading for
    // requests ends here. Does nothing when already closing.
    void closeGracefully();
    bool isClosing() const { return m_closing; }

signals:
    // Data (or the end of the stream) arrived on an open connection.
    void readable(ClientConnection *connection);
    // The descriptor is closed; the object deletes itself later.
    void released(ClientConnection *connection);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void onActivated();
    void drain();
    void release();

    int m_fd;
    QString m_peer;
    QSocketNotifier *m_notifier;
    QBasicTimer m_lingerTimer;
    bool m_closing = false;
};
