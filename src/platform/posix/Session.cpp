#include "platform/Session.h"

#include <cstdlib>

namespace platform
{

bool canShowWindows()
{
    for (const char *variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char *value = std::getenv(variable);
        if (value && *value)
            return true;
    }
    return false;
}

void attachParentConsole() {}

} // namespace platform
