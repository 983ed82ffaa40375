#include "platform/SocketAddresses.h"

// getaddrinfo and its kin are the same on POSIX and in Winsock; only the
// headers and two calls differ, which this system's own header gives.
#include "SystemResolver.h"

#include <cstring>
#include <memory>

namespace platform
{
namespace
{

static_assert(sizeof(sockaddr_storage) <= sizeof(SocketAddress::bytes));
static_assert(alignof(sockaddr_storage) <= alignof(SocketAddress));

struct AddressInfoDeleter {
    void operator()(addrinfo *info) const { ::freeaddrinfo(info); }
};
using AddressInfo = std::unique_ptr<addrinfo, AddressInfoDeleter>;

std::string numericText(const sockaddr *address, socklen_t length)
{
    char text[NI_MAXHOST] = {};
    if (::getnameinfo(address, length, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
        return {};
    return text;
}

} // namespace

Resolution resolveAddresses(const std::string &host, std::uint16_t port, bool numericOnly)
{
    prepareResolver();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = numericOnly ? AI_NUMERICHOST : 0;
    addrinfo *found = nullptr;
    const int status = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    Resolution resolution;
    if (status != 0) {
        resolution.error = resolverErrorText(status);
        return resolution;
    }
    const AddressInfo owned(found);
    resolution.resolved = true;
    for (const addrinfo *info = found; info; info = info->ai_next) {
        if (info->ai_family != AF_INET && info->ai_family != AF_INET6)
            continue;
        ResolvedAddress resolved;
        std::memcpy(resolved.address.bytes.data(), info->ai_addr, info->ai_addrlen);
        resolved.address.length = std::uint32_t(info->ai_addrlen);
        resolved.text = numericText(info->ai_addr, socklen_t(info->ai_addrlen));
        resolution.addresses.push_back(resolved);
    }
    return resolution;
}

std::string peerText(const SocketAddress &peer)
{
    sockaddr_storage address{};
    std::memcpy(&address, peer.bytes.data(), sizeof address);
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto &v4 = reinterpret_cast<const sockaddr_in &>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    } else if (address.ss_family == AF_INET6) {
        const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(address);
        if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr))
            ::inet_ntop(AF_INET, &v6.sin6_addr.s6_addr[12], text, sizeof text);
        else
            ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    }
    return text;
}

} // namespace platform
