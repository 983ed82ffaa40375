#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

class CardStateSampler;
class ClientConnection;
class EventStream;
class IntervalTimer;
class ProtocolLog;
class TimerSource;

// The open event streams: each watches its card on the shared state sampler
// and gets every change, a keep-alive comment every KeepAliveMs, "event:
// outage" while the card's inputs do not come, "event: sampling" at once and
// every SamplingNoteMs with the period and the latest read (so that a page
// sees a stream that stopped flowing), and "event: closed" when the card
// closes or the server stops. One protocol log line when a stream opens and
// one when it ends, none per event.
//
// Streams are held by clients, who may hold them without reading: one address
// (an IPv6 client's whole /64, see clientShareOf()) gets at most
// MaxStreamsPerAddress of them, and the last cap() / ReservedFraction slots go
// only to addresses that hold none, so that however many addresses hoard, a
// newcomer still gets its stream. A stream whose client has taken none of the
// bytes written to it for UnreadEndMs, keep-alives included, is ended.
class EventStreams : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxStreams = 256;
    static constexpr int MaxStreamsPerAddress = 32;
    // 256 / 8: 32 slots kept for addresses that hold no stream; the other
    // 224 hold the shares of seven hoarding addresses.
    static constexpr int ReservedFraction = 8;
    static constexpr int KeepAliveMs = 15000;
    static constexpr int SamplingNoteMs = 1000;
    static constexpr int UnreadEndMs = 60000;

    EventStreams(CardStateSampler &sampler, ProtocolLog &log, TimerSource &timers,
                 QObject *parent = nullptr);
    ~EventStreams() override;

    // Takes the connection over and starts a stream of the card's states with
    // header, then the current state. False when cap() streams are open
    // already, or MaxStreamsPerAddress from the connection's address, or only
    // the reserved slots are left and that address holds a stream (each said
    // once in the log until one of those ends): the connection stays the
    // caller's, to be answered and closed.
    bool open(ClientConnection *connection, int card, const QByteArray &header);
    // Ends every stream with "event: closed" and reason as its data.
    void endAll(const QByteArray &reason);
    int count() const { return int(m_streams.size()); }

    // At most MaxStreams; lower where the descriptors are fewer.
    void setCap(int cap);
    int cap() const { return m_cap; }
    // The slots of cap() that only an address holding no stream may take.
    int reserved() const { return m_cap / ReservedFraction; }

private:
    void onStateChanged(int card, const QByteArray &json);
    void onCardClosed(int card);
    void onInputsOutChanged(int card, bool out);
    void onKeepAlive();
    void onSamplingNote();
    void onEnded(EventStream *stream);
    // Whether one more may open for a client of this share (see
    // clientShareOf()); says why not once per episode.
    bool hasRoomFor(const QString &share);

    CardStateSampler &m_sampler;
    ProtocolLog &m_log;
    IntervalTimer *m_keepAlive;
    IntervalTimer *m_samplingNote;
    QList<EventStream *> m_streams;
    int m_cap = MaxStreams;
    // Open streams per share; only shares with one open are listed.
    QHash<QString, int> m_perShare;
    bool m_fullSaid = false;
    bool m_reserveSaid = false;
    // Shares at their limit whose refusal is in the log already: at most
    // MaxStreams / MaxStreamsPerAddress.
    QSet<QString> m_shareSaid;
};
