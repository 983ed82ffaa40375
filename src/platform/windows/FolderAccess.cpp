#include "platform/FolderAccess.h"

#include <windows.h>

#include <string>

namespace platform
{

bool mayCreateFilesIn(const std::filesystem::path &folder)
{
    // Whether a folder may be written is a matter of its access control list,
    // which neither its attributes nor _waccess() show. Creating a file there
    // is the sure test: a hidden one, deleted as its handle closes.
    const std::filesystem::path probe =
        folder / (L".write-probe-" + std::to_wstring(::GetCurrentProcessId()) + L".tmp");
    const HANDLE file = ::CreateFileW(
        probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(file);
    return true;
}

} // namespace platform
