#include "platform/windows/Winsock.h"

#include <winsock2.h>

namespace platform
{

void startWinsock()
{
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started; // a failure shows in the socket call that follows
}

} // namespace platform
