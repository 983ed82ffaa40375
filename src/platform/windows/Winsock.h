#pragma once

namespace platform
{

// Starts Winsock, once per process, before the first socket or look-up. It is
// never stopped: the program uses sockets until it ends.
void startWinsock();

} // namespace platform
