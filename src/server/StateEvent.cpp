#include "server/StateEvent.h"

QByteArray stateEvent(const QByteArray &json, qint64 readMs, qint64 previousReadMs,
                      qint64 droppedAfterMs)
{
    QByteArray data = json;
    if (data.endsWith('}') && readMs > 0) {
        data.chop(1);
        data += ",\"TIME\":" + QByteArray::number(readMs);
        if (previousReadMs > 0)
            data += ",\"PREVIOUS_TIME\":" + QByteArray::number(previousReadMs);
        if (droppedAfterMs > 0)
            data += ",\"DROPPED_AFTER\":" + QByteArray::number(droppedAfterMs);
        data += '}';
    }
    return "event: state\ndata: " + data + "\n\n";
}

QByteArray inputsOutEvent(qint64 sinceMs)
{
    return "event: outage\ndata: {\"SINCE\":" + QByteArray::number(sinceMs) + "}\n\n";
}

QByteArray samplingEvent(qint64 latestReadMs, int periodMs)
{
    QByteArray data = "{";
    if (latestReadMs > 0)
        data += "\"TIME\":" + QByteArray::number(latestReadMs) + ",";
    data += "\"PERIOD\":" + QByteArray::number(periodMs) + "}";
    return "event: sampling\ndata: " + data + "\n\n";
}
