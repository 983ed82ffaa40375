#include "platform/ProcessLimits.h"

#include <sys/resource.h>

namespace platform
{
namespace
{

std::uint64_t figureOf(rlim_t limit)
{
    return limit == RLIM_INFINITY ? NoOpenFileLimit : std::uint64_t(limit);
}

rlim_t limitOf(std::uint64_t figure)
{
    return figure == NoOpenFileLimit ? RLIM_INFINITY : rlim_t(figure);
}

} // namespace

std::optional<OpenFileLimits> openFileLimits()
{
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
        return std::nullopt;
    return OpenFileLimits{figureOf(files.rlim_cur), figureOf(files.rlim_max)};
}

bool setOpenFileLimits(const OpenFileLimits &limits)
{
    const rlimit files{limitOf(limits.soft), limitOf(limits.hard)};
    return ::setrlimit(RLIMIT_NOFILE, &files) == 0;
}

} // namespace platform
