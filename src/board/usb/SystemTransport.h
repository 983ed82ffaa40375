#pragma once

#include "board/usb/K8055Transport.h"

#include <memory>

// The boards' transport on the system built for: libusb on Linux, Windows'
// own HID functions on Windows (posix/ and windows/ beside this file; the
// build compiles one of them).
std::unique_ptr<K8055Transport> makeSystemTransport();
