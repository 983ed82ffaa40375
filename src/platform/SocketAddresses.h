#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform
{

// An IPv4 or IPv6 address with its port, laid out as the system's socket
// address of `length` bytes. Only the platform files look inside.
struct SocketAddress {
    alignas(8) std::array<unsigned char, 128> bytes{};
    std::uint32_t length = 0;
};

// One address a host stands for, with its numeric text ("192.0.2.1", "::1").
struct ResolvedAddress {
    SocketAddress address;
    std::string text;
};

// The addresses a look-up found, or the resolver's reason why it found none.
struct Resolution {
    bool resolved = false;
    std::vector<ResolvedAddress> addresses;
    std::string error;
};

// The IPv4 and IPv6 addresses host stands for, with port, for TCP, in the
// resolver's order. With numericOnly the host must be written as an address;
// otherwise a name is looked up too.
Resolution resolveAddresses(const std::string &host, std::uint16_t port, bool numericOnly);

// A peer's address as text: dotted for IPv4 (also when it reaches an IPv6
// socket as an IPv4-mapped address), RFC 5952 for IPv6; empty for any other
// family.
std::string peerText(const SocketAddress &peer);

} // namespace platform
