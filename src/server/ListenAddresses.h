#pragma once

#include "platform/SocketAddresses.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

// One socket address to listen on.
struct ListenAddress {
    platform::SocketAddress socket; // with the port
    // The address alone: "0.0.0.0", "::1".
    QString text;
};

// What one item of the listen text stands for.
struct ListenItem {
    QString written;
    // A host name may stand for addresses of other machines too (a name of
    // the whole cluster, an IPv6 address on a machine without IPv6); only
    // those on this machine are listened on.
    bool isName = false;
    QList<ListenAddress> addresses;
};

struct ListenPlan {
    QList<ListenItem> items;
    // Why the text cannot be listened on; empty when it can.
    QString error;
};

// Looks up the addresses a host name stands for, with port. It takes as long
// as the resolver does (seconds, when a name server does not answer), so it
// never runs on the event-loop thread.
using NameResolver =
    std::function<platform::Resolution(const std::string &name, std::uint16_t port)>;

// The system's resolver.
platform::Resolution resolveName(const std::string &name, std::uint16_t port);

// Whether the text names a host, whose addresses only the resolver knows;
// addresses alone are planned without it.
bool namesAHost(const QString &text);

// The addresses of "ADDRESS[,ADDRESS...]": IPv4 and IPv6 addresses (an IPv6
// one may be written in brackets) and host names, which resolve() looks up
// (it blocks: see ListenPlanner for the event-loop thread). An empty text
// stands for every IPv4 address (0.0.0.0). An address that appears twice is
// listened on once.
ListenPlan listenPlan(const QString &text, quint16 port, const NameResolver &resolve = resolveName);

// "127.0.0.1:8080", "[::1]:8080".
QString endpointText(const QString &address, quint16 port);

// The address of a peer as text: dotted for IPv4 (also when it reaches an
// IPv6 socket as an IPv4-mapped address), RFC 5952 for IPv6.
QString peerAddressText(const platform::SocketAddress &peer);
