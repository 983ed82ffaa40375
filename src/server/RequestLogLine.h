#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

struct CommandPath;

// The protocol log line of one command request: date (short format of the
// locale), ", ", time (long format), then peer, card text, command word and
// argument text as received, e.g.
// "14.12.2026, 10:15:03 - IP: 192.0.2.10 - CARD: 0 - COM: outputanalogchannel(1,128)".
QString requestLogLine(const QLocale &locale, const QDateTime &now, const QString &peer,
                       const CommandPath &path);

// The same with the operating system's regional settings and the current time.
QString requestLogLine(const QString &peer, const CommandPath &path);
