#pragma once

#include <string>

namespace platform
{

// The system's wording of a Win32 or Winsock error number, in the ANSI code
// page (Qt's local 8-bit encoding on Windows), without the line break.
std::string systemErrorText(unsigned long code);

} // namespace platform
