#include "platform/UserFolders.h"

#include <shlobj.h>
#include <windows.h>

namespace platform
{

std::filesystem::path userSettingsFolder()
{
    PWSTR folder = nullptr;
    std::filesystem::path path;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder)))
        path = folder;
    ::CoTaskMemFree(folder);
    return path;
}

} // namespace platform
