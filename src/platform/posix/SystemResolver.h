#pragma once

// What the shared address code needs of this system: its resolver headers,
// and the two calls that differ from Winsock's.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace platform
{

inline void prepareResolver() {}

inline const char *resolverErrorText(int status)
{
    return ::gai_strerror(status);
}

} // namespace platform
