#include "platform/FileSync.h"

#include "platform/windows/SystemErrorText.h"

#include <io.h>
#include <windows.h>

namespace platform
{

bool syncToDisk(int fileDescriptor, std::string &reason)
{
    // The C runtime's descriptor stands for a Win32 file handle; flushing that
    // handle is what _commit() does, but with the system's own error number.
    const intptr_t handle = ::_get_osfhandle(fileDescriptor);
    if (handle == -1) {
        reason = systemErrorText(ERROR_INVALID_HANDLE);
        return false;
    }
    if (::FlushFileBuffers(reinterpret_cast<HANDLE>(handle)))
        return true;
    reason = systemErrorText(::GetLastError());
    return false;
}

} // namespace platform
