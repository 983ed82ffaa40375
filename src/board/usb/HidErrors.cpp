#include "board/usb/HidErrors.h"

namespace HidErrors
{

namespace
{

// Win32 error codes, as winerror.h numbers them.
enum Code : quint32 {
    Success = 0,
    FileNotFound = 2,
    PathNotFound = 3,
    AccessDenied = 5,
    InvalidHandle = 6,
    NotEnoughMemory = 8,
    OutOfMemory = 14,
    NotReady = 21,
    BadCommand = 22,
    Crc = 23,
    GenFailure = 31,
    SharingViolation = 32,
    InvalidParameter = 87,
    SemTimeout = 121,
    NoSuchDevice = 433,
    OperationAborted = 995,
    IoDevice = 1117,
    DeviceNotConnected = 1167,
    NoSystemResources = 1450,
    Timeout = 1460,
    InvalidUserBuffer = 1784,
};

using Result = K8055Transport::Result;

Sorted sorted(Result result, const char *words, quint32 code)
{
    return {result, QStringLiteral("%1, Windows error %2").arg(QLatin1String(words)).arg(code)};
}

Sorted failed(const char *words, quint32 code)
{
    return sorted(Result::Failed, words, code);
}

Sorted gone(const char *words, quint32 code)
{
    return sorted(Result::Gone, words, code);
}

} // namespace

Sorted sortWindowsError(quint32 code)
{
    switch (code) {
    case Success:
        return {Result::Ok, QStringLiteral("no error")};
    case DeviceNotConnected:
        return gone("device not connected", code);
    case FileNotFound:
    case PathNotFound:
    case NoSuchDevice:
        return gone("no such device", code);
    case GenFailure:
        return failed("transfer error", code);
    case Crc:
        return failed("data error", code);
    case IoDevice:
        return failed("I/O device error", code);
    case OperationAborted:
        return failed("cancelled", code);
    case Timeout:
    case SemTimeout:
        return failed("timed out", code);
    case NotReady:
        return failed("device not ready", code);
    case BadCommand:
        return failed("device refused the request", code);
    case AccessDenied:
        return failed("access denied", code);
    case SharingViolation:
        return failed("in use by another program", code);
    case InvalidParameter:
    case InvalidUserBuffer:
        return failed("report length refused", code);
    case InvalidHandle:
        return failed("invalid handle", code);
    case NotEnoughMemory:
    case OutOfMemory:
    case NoSystemResources:
        return failed("out of system resources", code);
    default:
        return failed("failed", code);
    }
}

} // namespace HidErrors
