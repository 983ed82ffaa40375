#include "server/RequestLogLine.h"

#include "server/CommandPath.h"

namespace
{

QString cut(const QString &line)
{
    if (line.size() <= RequestLogLineLimit)
        return line;
    // A new string: a truncated one would keep the long one's memory.
    return line.left(RequestLogLineLimit - 3) + QLatin1String("...");
}

QString dateAndTime(const QLocale &locale, const QDateTime &now)
{
    // Formatted as date-times, so a zone in the time format is the zone of now.
    return locale.toString(now, locale.dateFormat(QLocale::ShortFormat)) + QLatin1String(", ") +
           locale.toString(now, locale.timeFormat(QLocale::LongFormat));
}

QString withCommand(const QString &dateAndTime, const QString &peer, const CommandPath &path)
{
    return cut(dateAndTime + QLatin1String(" - IP: ") + peer + QLatin1String(" - CARD: ") +
               path.cardText + QLatin1String(" - COM: ") + path.commandWord + u'(' +
               path.argumentText + u')');
}

// Neither format shows less than a second, and turning the clock into local
// time and locale text costs more than the rest of a request: do it once a
// second.
const QString &currentDateAndTime()
{
    static qint64 second = -1;
    static QString text;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (now != second) {
        second = now;
        text = dateAndTime(QLocale::system(), QDateTime::fromSecsSinceEpoch(now));
    }
    return text;
}

} // namespace

QString requestLogLine(const QLocale &locale, const QDateTime &now, const QString &peer,
                       const CommandPath &path)
{
    return withCommand(dateAndTime(locale, now), peer, path);
}

QString requestLogLine(const QString &peer, const CommandPath &path)
{
    return withCommand(currentDateAndTime(), peer, path);
}

QString eventsLogLine(const QString &peer, const QString &cardText, const QString &what)
{
    return cut(currentDateAndTime() + QLatin1String(" - IP: ") + peer + QLatin1String(" - CARD: ") +
               cardText + QLatin1String(" - EVENTS: ") + what);
}

QString clientLogLine(const QString &peer, const QString &what)
{
    return cut(currentDateAndTime() + QLatin1String(" - IP: ") + peer + QLatin1String(" - ") +
               what);
}
