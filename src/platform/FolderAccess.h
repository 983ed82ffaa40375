#pragma once

#include <filesystem>

namespace platform
{

// Whether this process may create and rename files in folder, as a save that
// writes a new file beside the old one does.
bool mayCreateFilesIn(const std::filesystem::path &folder);

} // namespace platform
