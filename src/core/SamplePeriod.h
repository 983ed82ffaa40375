#pragma once

// How often a watched card's state is read, in milliseconds: the server
// model's spin edit, the command line and the sampler share these limits.
namespace SamplePeriod
{
inline constexpr int DefaultMs = 50;
inline constexpr int MinMs = 10;
inline constexpr int MaxMs = 1000;
} // namespace SamplePeriod
