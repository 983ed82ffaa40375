#pragma once

#include "platform/Sockets.h"

#include <QBasicTimer>
#include <QByteArrayView>
#include <QObject>
#include <QString>

class QSocketNotifier;

// One accepted TCP connection, driven on its non-blocking socket directly:
// the server needs "one read of what is there", a write that says truthfully
// how many bytes the system took, and a close that lets everything written go
// out first.
//
// Most requests are served the moment they are accepted, without waiting for
// anything; only a connection that has to wait (for its request, for more
// data, for the client's close) is watched by the event loop. Until watch()
// its creator owns it; once watched it deletes itself after its release.
//
// Life cycle: open (waiting for a request) -> closing -> released. A close
// holds on to the socket ("lingers") only where closing it would reset
// the connection and could destroy an answer on its way; everything else is
// released at once.
class ClientConnection : public QObject
{
    Q_OBJECT
public:
    // Takes ownership of the non-blocking socket.
    ClientConnection(platform::SocketHandle socket, const QString &peer);
    ~ClientConnection() override;

    // Returned by readOnce when nothing has arrived yet.
    static constexpr qsizetype NothingYet = -1;

    const QString &peer() const { return m_peer; }
    // For an event stream, which writes on its own (never held back, never
    // blocking) and watches for room to write; NoSocket once released.
    platform::SocketHandle descriptor() const { return m_socket; }

    // One read of what has arrived, at most capacity bytes: the count, 0 at
    // the end of the stream or on a failed connection, or NothingYet.
    qsizetype readOnce(char *buffer, qsizetype capacity);
    // One write; the number of bytes accepted, 0 when none could be taken.
    // The bytes may be held back until closeGracefully(), which must follow.
    qsizetype write(QByteArrayView bytes);
    // Why the last write took nothing, when it is the client's doing: it
    // reset or closed the connection.
    enum class ClientEnd { None, Reset, Closed };
    ClientEnd clientEnd() const { return m_clientEnd; }

    // Whether the client may still be sending when the connection closes.
    enum class Input {
        MayFollow, // what was read did not end the request, or was cut short
        Complete,  // the client sent a whole request and is waiting
    };
    // Ends the sending direction (the client receives everything written, then
    // the end of the stream) and releases the connection: at once when nothing
    // was written or the client has nothing more to send; otherwise it
    // lingers, reading and dropping input until the client closes its side,
    // LingerMs at the latest or until closeNow(). Reading for requests ends
    // here. Does nothing when already closing.
    void closeGracefully(Input input = Input::MayFollow);
    bool isClosing() const { return m_closing; }
    // Closing, and still holding the socket until the client closes.
    bool isLingering() const { return m_closing && m_socket != platform::NoSocket; }
    // Closes at once, without waiting for the client: for a connection that
    // owes no answer, or one that must make room. With input left unread the
    // system resets the connection.
    void closeNow() { release(); }
    bool isReleased() const { return m_socket == platform::NoSocket; }

    // The longest a closing connection waits for the client's close.
    static constexpr int LingerMs = 5000;

    // Hands the connection to the event loop (see above).
    void watch();
    // While its answer is being prepared, a connection reads nothing more:
    // what the client sends meanwhile stays in the socket until then.
    void holdInput(bool hold);
    // Whether the client is gone while its answer is prepared: the connection
    // is closed, or the client reset it. Seen without reading, so what it
    // sent stays for later. An end of its stream is no leaving: it may have
    // shut only its sending side and still read the answer.
    bool clientHasLeft() const;

signals:
    // Data (or the end of the stream) arrived on an open, watched connection.
    void readable(ClientConnection *connection);
    // The socket is closed.
    void released(ClientConnection *connection);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void onActivated();
    // Reads and drops what has arrived; the number of bytes dropped. Releases
    // the connection at the end of the stream or when it failed.
    qsizetype drain();
    void release();

    platform::SocketHandle m_socket;
    QString m_peer;
    QSocketNotifier *m_notifier = nullptr;
    QBasicTimer m_lingerTimer;
    bool m_closing = false;
    bool m_wrote = false;
    bool m_inputHeld = false;
    ClientEnd m_clientEnd = ClientEnd::None;
};
