#pragma once

#include <QByteArray>

// One "state" event of an event stream: the card's jsonstatus answer with the
// time it was read ("TIME") and the time of the read before it
// ("PREVIOUS_TIME", left out when there was none), both in ms since 1970 UTC.
// The time fields come last, so the fields of the answer keep their places.
//
// droppedAfterMs (left out when 0): states between the one the client got
// last and this one were dropped for it (it did not take them in time); its
// last state is known to have held until then, nothing after.
QByteArray stateEvent(const QByteArray &json, qint64 readMs, qint64 previousReadMs,
                      qint64 droppedAfterMs = 0);

// The "outage" event: the card's inputs have not come since sinceMs (ms since
// 1970 UTC), so there is no state to show; the next "state" event ends it.
QByteArray inputsOutEvent(qint64 sinceMs);

// The "sampling" event: the server reads the card once every periodMs and
// last did at latestReadMs (left out while there was none). Sent once a
// second whatever the card does, so a page sees a stream that stopped
// flowing (a frozen server, a stalled network) within seconds.
QByteArray samplingEvent(qint64 latestReadMs, int periodMs);
