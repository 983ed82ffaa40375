#include "server/EventsPath.h"

bool hasEventsMarker(QStringView path)
{
    return path.contains(EventsMarker);
}

QString eventsCardText(QStringView path)
{
    const qsizetype marker = path.indexOf(EventsMarker);
    if (marker < 0)
        return {};
    const QStringView rest = path.sliced(marker + EventsMarker.size());
    qsizetype end = 0;
    while (end < rest.size() && rest[end] != u'/' && rest[end] != u'?' && rest[end] != u'#')
        ++end;
    return rest.first(end).toString();
}
