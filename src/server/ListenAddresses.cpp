#include "server/ListenAddresses.h"

#include <QSet>

#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>

#include <memory>

namespace
{

struct AddressInfoDeleter {
    void operator()(addrinfo *info) const { ::freeaddrinfo(info); }
};
using AddressInfo = std::unique_ptr<addrinfo, AddressInfoDeleter>;

QString numericText(const sockaddr *address, socklen_t length)
{
    char text[NI_MAXHOST] = {};
    if (::getnameinfo(address, length, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
        return {};
    return QString::fromLatin1(text);
}

// getaddrinfo() for one item: numeric only, or a name lookup too.
int resolve(const QByteArray &host, quint16 port, bool numericOnly, AddressInfo &result)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = numericOnly ? AI_NUMERICHOST : 0;
    addrinfo *found = nullptr;
    const int status =
        ::getaddrinfo(host.constData(), QByteArray::number(port).constData(), &hints, &found);
    result.reset(status == 0 ? found : nullptr);
    return status;
}

} // namespace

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
        const QByteArray hostBytes = host.toUtf8();
        AddressInfo found;
        ListenItem listenItem{item, false, {}};
        if (resolve(hostBytes, port, true, found) != 0) {
            listenItem.isName = true;
            const int status = resolve(hostBytes, port, false, found);
            if (status != 0) {
                plan.error = QStringLiteral("the listen address \"%1\" is neither an IP address "
                                            "nor a name that resolves (%2)")
                                 .arg(item, QString::fromLocal8Bit(::gai_strerror(status)));
                plan.items.clear();
                return plan;
            }
        }
        for (const addrinfo *info = found.get(); info; info = info->ai_next) {
            if (info->ai_family != AF_INET && info->ai_family != AF_INET6)
                continue;
            ListenAddress address;
            std::memcpy(&address.socket, info->ai_addr, info->ai_addrlen);
            address.length = info->ai_addrlen;
            address.text = numericText(info->ai_addr, info->ai_addrlen);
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

QString peerAddressText(const sockaddr_storage &peer)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (peer.ss_family == AF_INET) {
        const auto &v4 = reinterpret_cast<const sockaddr_in &>(peer);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    } else if (peer.ss_family == AF_INET6) {
        const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(peer);
        if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr))
            ::inet_ntop(AF_INET, &v6.sin6_addr.s6_addr[12], text, sizeof text);
        else
            ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    }
    return QString::fromLatin1(text);
}
