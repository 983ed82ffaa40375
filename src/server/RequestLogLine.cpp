#include "server/RequestLogLine.h"

#include "server/CommandPath.h"

QString requestLogLine(const QLocale &locale, const QDateTime &now, const QString &peer,
                       const CommandPath &path)
{
    // Formatted as date-times, so a zone in the time format is the zone of now.
    return locale.toString(now, locale.dateFormat(QLocale::ShortFormat)) + QLatin1String(", ") +
           locale.toString(now, locale.timeFormat(QLocale::LongFormat)) + QLatin1String(" - IP: ") +
           peer + QLatin1String(" - CARD: ") + path.cardText + QLatin1String(" - COM: ") +
           path.commandWord + u'(' + path.argumentText + u')';
}

QString requestLogLine(const QString &peer, const CommandPath &path)
{
    return requestLogLine(QLocale::system(), QDateTime::currentDateTime(), peer, path);
}
