/*
 * Admits event streams within the caps and passes the sampler's news on to the streams of the card
 * concerned. open() checks for room, lists and counts the stream, registers a watcher with the
 * sampler and sends what is known of the card. onEnded() undoes this, so each listed stream stands
 * for one count of its share and, once open() has added it, one watcher. One timer drops clients
 * that stopped reading and sends keep-alives, another sends sampling notes; onEnded() stops both
 * when the list becomes empty.
 */
#include "server/EventStreams.h"

#include "board/CardStateSampler.h"
#include "core/IntervalTimer.h"
#include "core/ProtocolLog.h"
#include "server/ClientConnection.h"
#include "server/ClientShare.h"
#include "server/EventStream.h"
#include "server/RequestLogLine.h"

#include <algorithm>

namespace
{

// Keep-alive intervals without a byte taken that end a stream.
constexpr int UnreadIntervals = EventStreams::UnreadEndMs / EventStreams::KeepAliveMs;

} // namespace

EventStreams::EventStreams(CardStateSampler &sampler, ProtocolLog &log, TimerSource &timers,
                           QObject *parent)
    : QObject(parent), m_sampler(sampler), m_log(log),
      m_keepAlive(timers.create(QStringLiteral("EventStreamKeepAlive"), this)),
      m_samplingNote(timers.create(QStringLiteral("EventStreamSampling"), this))
{
    connect(&m_sampler, &CardStateSampler::stateChanged, this, &EventStreams::onStateChanged);
    connect(&m_sampler, &CardStateSampler::cardClosed, this, &EventStreams::onCardClosed);
    connect(&m_sampler, &CardStateSampler::inputsOutChanged, this,
            &EventStreams::onInputsOutChanged);
    connect(m_keepAlive, &IntervalTimer::timeout, this, &EventStreams::onKeepAlive);
    connect(m_samplingNote, &IntervalTimer::timeout, this, &EventStreams::onSamplingNote);
}

EventStreams::~EventStreams()
{
    // Streams that ended earlier gave their watcher back in onEnded() and left the list, so none
    // is removed twice. The sampler must still exist at this point.
    for (EventStream *stream : std::as_const(m_streams))
        m_sampler.removeWatcher(stream->card());
}

void EventStreams::setCap(int cap)
{
    // A cap of 0 becomes 1. Lowering the cap below the number of open streams ends none of them;
    // it only refuses new ones.
    m_cap = std::clamp(cap, 1, MaxStreams);
}

// Each kind of refusal is logged once and then stays silent until onEnded() resets its flag, so a
// client that keeps retrying does not flood the log.
bool EventStreams::hasRoomFor(const QString &share)
{
    // value() gives 0 for an unknown share and, unlike operator[], adds no entry for it.
    const int held = m_perShare.value(share);
    if (held >= MaxStreamsPerAddress) {
        if (!m_shareSaid.contains(share))
            m_log.append(QStringLiteral("%1 event streams from %2 are open: more from that %3 "
                                        "are refused until one of them ends")
                             .arg(MaxStreamsPerAddress)
                             .arg(share, isNetworkShare(share) ? QStringLiteral("network")
                                                               : QStringLiteral("address")));
        m_shareSaid.insert(share);
        return false;
    }
    if (m_streams.size() >= m_cap) {
        if (!m_fullSaid)
            m_log.append(
                QStringLiteral("%1 event streams are open: more are refused until one ends")
                    .arg(m_cap));
        m_fullSaid = true;
        return false;
    }
    // With a cap of 10 and a reserve of 2, a share that already holds a stream is refused once 8
    // are open, while one that holds none gets in until 10 are.
    if (held > 0 && m_streams.size() >= m_cap - reserved()) {
        if (!m_reserveSaid)
            m_log.append(QStringLiteral("%1 event streams are open: the last %2 are kept for "
                                        "addresses that hold none; more from %3 and any other "
                                        "that holds one are refused until one ends")
                             .arg(m_streams.size())
                             .arg(reserved())
                             .arg(share));
        m_reserveSaid = true;
        return false;
    }
    return true;
}

// False means refused, with the connection untouched and still the caller's. True means the stream
// has taken it over, even if the client turned out to be gone.
bool EventStreams::open(ClientConnection *connection, int card, const QByteArray &header)
{
    const QString share = clientShareOf(connection->peer());
    if (!hasRoomFor(share))
        return false;
    auto *stream = new EventStream(connection, card, header, this);
    // The constructor already writes the header, so the stream can end before its signal is
    // connected. It is then neither listed nor counted, and has no watcher to give back.
    if (stream->isEnded()) // the client was gone already; the stream deletes itself
        return true;
    connect(stream, &EventStream::ended, this, &EventStreams::onEnded);
    // Listed and counted before the sampler is asked or a state is sent: if a write below fails,
    // onEnded() must find the stream in the list to undo its entries.
    m_streams.append(stream);
    ++m_perShare[share];
    m_log.append(
        eventsLogLine(stream->peer(), QString::number(card), QStringLiteral("stream opened")));
    // The first watcher of a card makes the sampler read it at once; the
    // stream then has the current state to begin with.
    m_sampler.addWatcher(card);
    if (const qint64 outSince = m_sampler.inputsOutSinceMs(card)) {
        stream->sendInputsOut(outSince);
    } else {
        const CardStateSampler::ReadTimes times = m_sampler.lastStateTimes(card);
        // If addWatcher() already delivered this state through onStateChanged(), sendState() drops
        // the repeat; it also ignores an empty state.
        stream->sendState(m_sampler.lastState(card), times.readMs, times.previousReadMs);
    }
    stream->sendSampling(m_sampler.lastSampleMs(card), m_sampler.period());
    if (!m_keepAlive->isActive())
        m_keepAlive->start(KeepAliveMs);
    if (!m_samplingNote->isActive())
        m_samplingNote->start(SamplingNoteMs);
    return true;
}

void EventStreams::endAll(const QByteArray &reason)
{
    // end() emits ended() before it returns, and onEnded() then changes m_streams, so the loop
    // needs a copy. The pointers in it stay usable because a stream deletes itself through
    // deleteLater().
    const QList<EventStream *> streams = m_streams;
    for (EventStream *stream : streams)
        stream->end(reason);
}

void EventStreams::onStateChanged(int card, const QByteArray &json)
{
    const CardStateSampler::ReadTimes times = m_sampler.lastStateTimes(card);
    // A copy: a failing write ends its stream, which leaves the list.
    const QList<EventStream *> streams = m_streams;
    for (EventStream *stream : streams)
        if (stream->card() == card)
            stream->sendState(json, times.readMs, times.previousReadMs);
}

// end() discards a state that has not begun to go out, so a slow client may get the closing event
// without the last state.
void EventStreams::onCardClosed(int card)
{
    const QList<EventStream *> streams = m_streams;
    for (EventStream *stream : streams)
        if (stream->card() == card)
            stream->end(QByteArrayLiteral("card closed"));
}

void EventStreams::onInputsOutChanged(int card, bool out)
{
    // The end of an outage is told by the next state.
    if (!out)
        return;
    const qint64 since = m_sampler.inputsOutSinceMs(card);
    const QList<EventStream *> streams = m_streams;
    for (EventStream *stream : streams)
        if (stream->card() == card)
            stream->sendInputsOut(since);
}

// noteInterval() counts and resets its marks on every call, so it must run exactly once per tick,
// ahead of the new keep-alive. If UnreadIntervals were 3, the third tick in a row with bytes
// waiting and none taken would end the stream.
void EventStreams::onKeepAlive()
{
    const QList<EventStream *> streams = m_streams;
    for (EventStream *stream : streams) {
        // A client that takes nothing holds a slot and a descriptor for
        // nobody's good; one that reads, however quiet the card, keeps its
        // stream. Each interval has at least the keep-alive written before it,
        // so a quiet stream is judged as well as a busy one.
        if (stream->noteInterval() >= UnreadIntervals)
            stream->end(QByteArrayLiteral("not read"));
        else
            stream->sendKeepAlive();
    }
}

// A stream with a backlog skips the note, so notes do not pile up behind a slow client.
void EventStreams::onSamplingNote()
{
    const QList<EventStream *> streams = m_streams;
    for (EventStream *stream : streams)
        stream->sendSampling(m_sampler.lastSampleMs(stream->card()), m_sampler.period());
}

void EventStreams::onEnded(EventStream *stream)
{
    // Makes the clean-up below run once per stream; a second pass would take away a watcher and a
    // count that belong to another stream.
    if (!m_streams.removeOne(stream))
        return;
    m_sampler.removeWatcher(stream->card());
    const QString &peer = stream->peer();
    const QString share = clientShareOf(peer);
    // A share going from 2 to 1 keeps its entry; from 1 to 0 the entry goes, so the map does not
    // grow with every address ever seen.
    if (--m_perShare[share] <= 0)
        m_perShare.remove(share);
    m_shareSaid.remove(share);
    QString what = QStringLiteral("stream ended after %1 s")
                       .arg(double(stream->elapsedMs()) / 1000.0, 0, 'f', 1);
    if (stream->unreadIntervals() >= UnreadIntervals)
        what += QStringLiteral(": the client took nothing for %1 s").arg(UnreadEndMs / 1000);
    m_log.append(eventsLogLine(peer, QString::number(stream->card()), what));
    // A slot is free again, so the next refusal is news and gets logged. After end() this happens
    // while the connection may still be waiting for the client's close.
    m_fullSaid = false;
    m_reserveSaid = false;
    if (m_streams.isEmpty()) {
        m_keepAlive->stop();
        m_samplingNote->stop();
    }
}
