#include "server/ListeningSockets.h"

#include "server/ListenAddresses.h"
#include "server/TcpListener.h"

namespace
{

using Failure = platform::SocketError::Kind;

QString reasonText(const platform::SocketError &error)
{
    if (error.kind == Failure::AddressNotHere)
        return QStringLiteral("the address is not one of this machine's");
    if (error.kind == Failure::FamilyUnsupported)
        return QStringLiteral("this machine has no IPv6");
    return QString::fromLocal8Bit(platform::socketErrorText(error));
}

// Addresses of a host name that are not on this machine are passed over.
bool notOnThisMachine(const platform::SocketError &error)
{
    return error.kind == Failure::AddressNotHere || error.kind == Failure::FamilyUnsupported;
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
            const platform::SocketError error = listener->listen(address);
            if (!error.failed()) {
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
