#include "server/ListenAddresses.h"

#include <QSet>

namespace
{

// The items of the text, trimmed; every IPv4 address when there is none.
QStringList listenItems(const QString &text)
{
    QStringList items = text.split(u',', Qt::SkipEmptyParts);
    for (QString &item : items)
        item = item.trimmed();
    items.removeAll(QString());
    if (items.isEmpty())
        items << QStringLiteral("0.0.0.0");
    return items;
}

// The host of an item: an IPv6 address may be written in brackets.
std::string hostOf(const QString &item)
{
    const bool bracketed = item.startsWith(u'[') && item.endsWith(u']');
    return (bracketed ? item.mid(1, item.size() - 2) : item).toStdString();
}

// The address an item is written as; the resolver is not asked.
platform::Resolution numericAddress(const std::string &host, quint16 port)
{
    return platform::resolveAddresses(host, port, true);
}

} // namespace

platform::Resolution resolveName(const std::string &name, std::uint16_t port)
{
    return platform::resolveAddresses(name, port, false);
}

bool namesAHost(const QString &text)
{
    for (const QString &item : listenItems(text))
        if (!numericAddress(hostOf(item), 0).resolved)
            return true;
    return false;
}

ListenPlan listenPlan(const QString &text, quint16 port, const NameResolver &resolve)
{
    ListenPlan plan;
    QSet<QString> taken;
    for (const QString &item : listenItems(text)) {
        const std::string host = hostOf(item);
        ListenItem listenItem{item, false, {}};
        platform::Resolution found = numericAddress(host, port);
        if (!found.resolved) {
            listenItem.isName = true;
            found = resolve(host, port);
            if (!found.resolved) {
                plan.error = QStringLiteral("the listen address \"%1\" is neither an IP address "
                                            "nor a name that resolves (%2)")
                                 .arg(item, QString::fromLocal8Bit(found.error));
                plan.items.clear();
                return plan;
            }
        }
        for (const platform::ResolvedAddress &resolved : found.addresses) {
            ListenAddress address;
            address.socket = resolved.address;
            address.text = QString::fromLatin1(resolved.text);
            // A name gives each address once per socket type it knows.
            if (!taken.contains(address.text)) {
                taken.insert(address.text);
                listenItem.addresses << address;
            }
        }
        plan.items << listenItem;
    }
    return plan;
}

QString endpointText(const QString &address, quint16 port)
{
    const QString host = address.contains(u':') ? u'[' + address + u']' : address;
    return host + u':' + QString::number(port);
}

QString peerAddressText(const platform::SocketAddress &peer)
{
    return QString::fromLatin1(platform::peerText(peer));
}
