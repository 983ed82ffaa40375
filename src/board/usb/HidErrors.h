#pragma once

#include "board/usb/K8055Transport.h"

#include <QString>

// What a Win32 error code (GetLastError) from a HID transfer or open means for
// the driver, and a few words for the protocol log. The codes are plain
// numbers, so this is tested on any system.
namespace HidErrors
{

struct Sorted {
    K8055Transport::Result result;
    QString words;
};

// Gone only where the code says the device has left; every other failure
// leaves the board in place and the reads are tried again (a removal the code
// does not show is found by the look at the device list).
Sorted sortWindowsError(quint32 code);

} // namespace HidErrors
