#include "platform/ProcessLimits.h"

namespace platform
{

// Windows keeps no limit of open sockets and files per process that a
// program could read or raise: handles are bounded only by memory (the C
// runtime's limit of stdio streams concerns FILE pointers, which the server
// does not use). So there is nothing to tell, and nothing to raise; the
// server's caps on waiting connections and streams stay at their maxima.
std::optional<OpenFileLimits> openFileLimits()
{
    return std::nullopt;
}

bool setOpenFileLimits(const OpenFileLimits &)
{
    return false;
}

} // namespace platform
