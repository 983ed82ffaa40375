#pragma once

#include <string>

namespace platform
{

// Writes what the system holds of an open file through to the disk, so that
// a rename that follows cannot leave a partial file behind a power failure.
// fileDescriptor is the C library's descriptor (QFileDevice::handle()).
// False with the system's reason, in the local 8-bit encoding, when it failed.
bool syncToDisk(int fileDescriptor, std::string &reason);

} // namespace platform
