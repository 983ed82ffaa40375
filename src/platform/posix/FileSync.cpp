#include "platform/FileSync.h"

#include <QString>

#include <unistd.h>

#include <cerrno>

namespace platform
{

bool syncToDisk(int fileDescriptor, std::string &reason)
{
    if (::fsync(fileDescriptor) == 0)
        return true;
    // In Qt's wording, as the file's other errors (QFileDevice::errorString()).
    reason = qt_error_string(errno).toLocal8Bit().toStdString();
    return false;
}

} // namespace platform
