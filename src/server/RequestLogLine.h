#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

struct CommandPath;

// The protocol log line of one command request: date (short format of the
// locale), ", ", time (long format), then peer, card text, command word and
// argument text as received, e.g.
// "14.12.2026, 10:15:03 - IP: 192.0.2.10 - CARD: 0 - COM: outputanalogchannel(1,128)".
//
// A line longer than RequestLogLineLimit characters is cut there and ends in
// "...". A request path may be a quarter of a megabyte and the log keeps up
// to 32001 lines, so without the cut a few thousand hostile requests would
// hold gigabytes. A well-formed request gives well under 1000 characters: its
// card number and arguments convert only with at most 255 characters each.
inline constexpr qsizetype RequestLogLineLimit = 1024;
QString requestLogLine(const QLocale &locale, const QDateTime &now, const QString &peer,
                       const CommandPath &path);

// The same with the operating system's regional settings and the current time.
QString requestLogLine(const QString &peer, const CommandPath &path);

// The protocol log line of an event stream request: the same date, time, peer
// and card text, then " - EVENTS: " and what happened, e.g.
// "14.12.2026, 10:15:03 - IP: 192.0.2.10 - CARD: 0 - EVENTS: stream opened".
QString eventsLogLine(const QString &peer, const QString &cardText, const QString &what);

// A line about a client's connection: the same date, time and peer, then
// " - " and what happened, e.g.
// "14.12.2026, 10:15:03 - IP: 192.0.2.10 - answer not delivered: the client reset the connection".
QString clientLogLine(const QString &peer, const QString &what);
