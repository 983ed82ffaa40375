#pragma once

#include <QBasicTimer>
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>

class ClientConnection;
class QSocketNotifier;

// One client's event stream of one card, on a connection taken over from the
// request server. Writes never block and never pile up: what the client has
// not taken yet is at most the rest of one message already begun and the
// newest state; a newer state replaces an older one that has not begun, so a
// client that stops reading gets only the newest state when it reads again.
// The stream ends when the client closes its side or fails, or when end() is
// called; ended() is emitted then, once. The stream deletes itself once its
// connection is released (after the last event went out on an end() and the
// client closed its side, or after a short while).
class EventStream : public QObject
{
    Q_OBJECT
public:
    // Takes the connection over (it becomes a child of the stream) and writes
    // the response header at once.
    EventStream(ClientConnection *connection, int card, const QByteArray &header,
                QObject *parent = nullptr);
    ~EventStream() override;

    int card() const { return m_card; }
    const QString &peer() const { return m_peer; }
    qint64 elapsedMs() const { return m_age.elapsed(); }
    // Bytes waiting in the stream for the client (not in the system's buffer).
    qsizetype backlog() const { return m_begun.size() + m_newest.size(); }
    bool isEnded() const { return m_ended; }

    // A state of the card as JSON, read at readMs (ms since 1970 UTC), the
    // read before at previousReadMs (0: none); the same state twice in a row
    // goes once, whatever its times. A state that replaces one not sent yet
    // says until when the client's last one held (DROPPED_AFTER).
    void sendState(const QByteArray &json, qint64 readMs, qint64 previousReadMs);
    // The card's inputs have not come since sinceMs (ms since 1970 UTC): it
    // takes the place of a state not begun yet, which it makes old, and the
    // next state goes out even if it equals the last one.
    void sendInputsOut(qint64 sinceMs);
    // A comment line that keeps proxies from closing a quiet stream; left out
    // while the client has not taken what was sent before.
    void sendKeepAlive();
    // The "sampling" event (see samplingEvent()); left out likewise.
    void sendSampling(qint64 latestReadMs, int periodMs);
    // Sends "event: closed" with the reason as data and ends the stream: once
    // that is in the system's hands the sending side is shut and the
    // connection closes when the client closes its own (or after a short
    // while). What the client sends meanwhile is read and dropped, since
    // closing with input unread would reset the connection and could destroy
    // the last event before the client has read it.
    void end(const QByteArray &reason);

    // Called once per keep-alive interval: how many intervals in a row ended
    // with bytes waiting for the client and none of them taken. Taken means
    // acknowledged by the client's system (what the system's send queue no
    // longer holds), so a client that stops reading is seen once its
    // system's buffer is full; where the system cannot tell, a write that
    // went through counts as taken.
    int noteInterval();
    int unreadIntervals() const { return m_unreadIntervals; }

signals:
    void ended(EventStream *stream);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    enum class Kind { Must, State, Optional };
    void send(const QByteArray &message, Kind kind);
    void flush();
    // Bytes the system took, or -1 when the connection failed.
    qsizetype writeSome(const QByteArray &bytes);
    void setWatchingForRoom(bool on);
    void onReadable();
    void onReleased();
    void markEnded();
    // The last event is out: the sending side is shut, the close waits for
    // the client's.
    void shutSending();

    ClientConnection *m_connection;
    QSocketNotifier *m_room = nullptr;
    int m_card;
    QString m_peer;
    QElapsedTimer m_age;
    QByteArray m_begun;     // rest of a message partly written: must go out whole
    QByteArray m_newest;    // newest state not begun yet
    QByteArray m_lastState; // JSON of the last state queued
    // Until when the client's values are known to have held, should m_newest
    // be dropped; and, once states were dropped, until when they held.
    qint64 m_newestHeldUntilMs = 0;
    qint64 m_droppedAfterMs = 0;
    bool m_ending = false;
    bool m_ended = false;
    bool m_sendingShut = false;
    qint64 m_written = 0;                    // bytes the system took from the stream
    bool m_wroteSome = false;                // since the last noteInterval()
    qint64 m_acknowledgedAtLastInterval = 0; // bytes the client's system had acknowledged then
    int m_unreadIntervals = 0;
    QBasicTimer m_endDeadline;
};
