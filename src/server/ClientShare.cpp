/*
 * Parses the peer text and formats it back from the parsed address, so that different spellings of
 * one IPv6 address end in the same share text.
 */
#include "server/ClientShare.h"

#include <QHostAddress>
#include <QtEndian>

#include <algorithm>

namespace
{

// The bytes of an IPv4-mapped IPv6 address: ::ffff:a.b.c.d.
bool isIPv4Mapped(const Q_IPV6ADDR &bytes)
{
    return std::all_of(bytes.c, bytes.c + 10, [](quint8 byte) { return byte == 0; }) &&
           bytes.c[10] == 0xff && bytes.c[11] == 0xff;
}

} // namespace

QString clientShareOf(const QString &peer)
{
    const QHostAddress address(peer);
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return address.toString();
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return peer;
    Q_IPV6ADDR bytes = address.toIPv6Address();
    // Has to come before the masking below: with its low eight bytes zeroed, every mapped IPv4
    // client would fall into the one share "::/64".
    if (isIPv4Mapped(bytes))
        return QHostAddress(qFromBigEndian<quint32>(bytes.c + 12)).toString();
    std::fill(bytes.c + 8, bytes.c + 16, quint8(0));
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

bool isNetworkShare(const QString &share)
{
    return share.endsWith(QLatin1String("/64"));
}
