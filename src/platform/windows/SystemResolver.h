#pragma once

// What the shared address code needs of this system: its resolver headers,
// and the two calls that differ from POSIX's.
#include "platform/windows/Winsock.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace platform
{

// Look-ups need Winsock started, like sockets.
inline void prepareResolver()
{
    startWinsock();
}

// The narrow text: gai_strerror is the wide one under UNICODE.
inline const char *resolverErrorText(int status)
{
    return ::gai_strerrorA(status);
}

} // namespace platform
