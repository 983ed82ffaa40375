#include "board/usb/SystemTransport.h"

#include "board/usb/LibusbTransport.h"
#include "board/usb/ReadRetries.h"

// The Windows transport tries failed reads again on ReadRetries' schedule:
// the boards behave alike on both systems.
static_assert(LibusbTransport::ImmediateRetries == ReadRetries::ImmediateRetries);
static_assert(LibusbTransport::RetryIntervalMs == ReadRetries::IntervalMs);
static_assert(LibusbTransport::MaxRetryDelayMs == ReadRetries::MaxDelayMs);

std::unique_ptr<K8055Transport> makeSystemTransport()
{
    return std::make_unique<LibusbTransport>();
}
