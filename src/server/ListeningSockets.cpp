#include "server/ListeningSockets.h"

#include "server/ListenAddresses.h"
#include "server/TcpListener.h"

#include <cerrno>
#include <cstring>

namespace
{

QString reasonText(int error)
{
    if (error == EADDRNOTAVAIL)
        return QStringLiteral("the address is not one of this machine's");
    if (error == EAFNOSUPPORT)
        return QStringLiteral("this machine has no IPv6");
    return QString::fromLocal8Bit(std::strerror(error));
}

// Addresses of a host name that are not on this machine are passed over.
bool notOnThisMachine(int error)
{
    return error == EADDRNOTAVAIL || error == EAFNOSUPPORT;
}

} // namespace

ListeningSockets::ListeningSockets(QObject *parent) : QObject(parent) {}

ListenOutcome ListeningSockets::listen(const ListenPlan &plan, quint16 port)
{
    close();
    if (!plan.error.isEmpty())
        return fail(plan.error);
    ListenOutcome outcome;
    for (const ListenItem &item : plan.items) {
        QStringList passedOver;
        bool any = item.addresses.isEmpty(); // all of them listed by an earlier item
        for (const ListenAddress &address : item.addresses) {
            auto *listener = new TcpListener(this);
            const int error = listener->listen(address);
            if (error == 0) {
                connect(listener, &TcpListener::accepted, this, &ListeningSockets::accepted);
                m_listeners << listener;
                outcome.endpoints << endpointText(address.text, port);
                any = true;
                continue;
            }
            delete listener;
            if (item.isName && notOnThisMachine(error)) {
                passedOver << address.text;
                continue;
            }
            return fail(QStringLiteral("cannot listen on %1: %2")
                            .arg(endpointText(address.text, port), reasonText(error)));
        }
        if (!any)
            return fail(QStringLiteral("cannot listen on \"%1\": it stands for %2, none of which "
                                       "is an address of this machine")
                            .arg(item.written, passedOver.join(QStringLiteral(", "))));
    }
    outcome.listening = true;
    return outcome;
}

void ListeningSockets::close()
{
    // Deleted later: one of them may be delivering its accepted() right now.
    for (TcpListener *listener : std::as_const(m_listeners)) {
        listener->close();
        listener->deleteLater();
    }
    m_listeners.clear();
}

ListenOutcome ListeningSockets::fail(const QString &error)
{
    close();
    return {false, {}, error};
}
