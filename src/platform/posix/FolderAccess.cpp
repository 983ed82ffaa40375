#include "platform/FolderAccess.h"

#include <unistd.h>

namespace platform
{

bool mayCreateFilesIn(const std::filesystem::path &folder)
{
    // access(2) answers for the real user, so root is told yes unless the
    // file system is mounted read-only.
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

} // namespace platform
