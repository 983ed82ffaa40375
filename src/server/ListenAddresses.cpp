#include "server/ListenAddresses.h"

#include <QSet>

ListenPlan listenPlan(const QString &text, quint16 port)
{
    ListenPlan plan;
    QSet<QString> taken;
    QStringList written = text.split(u',', Qt::SkipEmptyParts);
    for (QString &item : written)
        item = item.trimmed();
    written.removeAll(QString());
    if (written.isEmpty())
        written << QStringLiteral("0.0.0.0");

    for (const QString &item : written) {
        QString host = item;
        if (host.startsWith(u'[') && host.endsWith(u']'))
            host = host.mid(1, host.size() - 2);
        const std::string hostBytes = host.toStdString();
        ListenItem listenItem{item, false, {}};
        platform::Resolution found = platform::resolveAddresses(hostBytes, port, true);
        if (!found.resolved) {
            listenItem.isName = true;
            found = platform::resolveAddresses(hostBytes, port, false);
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
