#pragma once

#include <filesystem>

namespace platform
{

// The folder where the user's programs keep their settings, as the system
// names it: $XDG_CONFIG_HOME on Linux (empty when unset; the caller falls
// back to ~/.config), the roaming application-data folder on Windows
// (%APPDATA%).
std::filesystem::path userSettingsFolder();

} // namespace platform
