#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

class CardStateSampler;
class ClientConnection;
class EventStream;
class IntervalTimer;
class ProtocolLog;
class TimerSource;

// The open event streams: each watches its card on the shared state sampler
// and gets every change, a keep-alive comment every KeepAliveMs, and
// "event: closed" when the card closes or the server stops. One protocol log
// line when a stream opens and one when it ends, none per event.
class EventStreams : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxStreams = 256;
    static constexpr int KeepAliveMs = 15000;

    EventStreams(CardStateSampler &sampler, ProtocolLog &log, TimerSource &timers,
                 QObject *parent = nullptr);
    ~EventStreams() override;

    // Takes the connection over and starts a stream of the card's states with
    // header, then the current state. False when MaxStreams are open already
    // (said once in the log until one ends): the connection stays the
    // caller's, to be answered and closed.
    bool open(ClientConnection *connection, int card, const QByteArray &header);
    // Ends every stream with "event: closed" and reason as its data.
    void endAll(const QByteArray &reason);
    int count() const { return int(m_streams.size()); }

private:
    void onStateChanged(int card, const QByteArray &json);
    void onCardClosed(int card);
    void onKeepAlive();
    void onEnded(EventStream *stream);

    CardStateSampler &m_sampler;
    ProtocolLog &m_log;
    IntervalTimer *m_keepAlive;
    QList<EventStream *> m_streams;
    bool m_fullSaid = false;
};
