#pragma once

#include <QString>

// Whose share of the event streams a client's stream counts against, by the
// client's address as text: an IPv4 address itself; an IPv6 address by its
// /64 ("2001:db8:1:2::/64"), since one host or home may use any address of
// its /64 and a share per address would be no limit there; an IPv4-mapped
// IPv6 address as its IPv4 address. Text that is no address stands for itself.
QString streamShareOf(const QString &peer);

// Whether a share is an IPv6 network rather than one address.
bool isNetworkShare(const QString &share);
