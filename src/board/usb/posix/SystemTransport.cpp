/*
 * Supplies libusb as the platform's board transport, owned by the caller.
 */
#include "board/usb/SystemTransport.h"

#include "board/usb/LibusbTransport.h"

std::unique_ptr<K8055Transport> makeSystemTransport()
{
    return std::make_unique<LibusbTransport>();
}
