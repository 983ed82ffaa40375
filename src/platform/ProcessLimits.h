#pragma once

#include <cstdint>
#include <limits>
#include <optional>

namespace platform
{

inline constexpr std::uint64_t NoOpenFileLimit = std::numeric_limits<std::uint64_t>::max();

// The process's limits of open files, every socket included: the soft one is
// in force, the hard one is as far as the process may raise it.
struct OpenFileLimits {
    std::uint64_t soft = NoOpenFileLimit;
    std::uint64_t hard = NoOpenFileLimit;
};

// nullopt where the limits cannot be read or the system keeps none.
std::optional<OpenFileLimits> openFileLimits();
// Whether the system took them.
bool setOpenFileLimits(const OpenFileLimits &limits);

} // namespace platform
