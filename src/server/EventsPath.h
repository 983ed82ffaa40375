#pragma once

#include <QString>
#include <QStringView>

// What an event stream request path names: /DORIX-EVENTS/CARD{n}. Text in
// front of the marker is ignored, as in a command path; the card text ends at
// the next "/", "?" or "#", or with the path (a page may add a query to get
// past a cache).
inline constexpr QStringView EventsMarker = u"DORIX-EVENTS/CARD";

bool hasEventsMarker(QStringView path);

// The card text as received, converted to the card number later; empty when
// the marker is missing.
QString eventsCardText(QStringView path);
