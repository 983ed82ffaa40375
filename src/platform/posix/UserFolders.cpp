#include "platform/UserFolders.h"

#include <cstdlib>

namespace platform
{

std::filesystem::path userSettingsFolder()
{
    const char *folder = std::getenv("XDG_CONFIG_HOME");
    return folder ? folder : "";
}

} // namespace platform
