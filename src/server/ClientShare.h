#pragma once

#include <QString>

// Whose share of what the server holds for clients (event streams, commands
// waiting for a card) a client counts against, by the client's address as
// text: an IPv4 address itself; an IPv6 address by its /64
// ("2001:db8:1:2::/64"), since one host or home may use any address of its
// /64 and a share per address would be no limit there; an IPv4-mapped IPv6
// address as its IPv4 address. Text that is no address (the MQTT bridge's
// name) stands for itself.
QString clientShareOf(const QString &peer);

// Whether a share is an IPv6 network rather than one address.
bool isNetworkShare(const QString &share);
