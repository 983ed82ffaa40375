#include "platform/UserLocale.h"

#include <cstdlib>

namespace platform
{

namespace
{

std::string variable(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

} // namespace

UserLocale userLocale()
{
    return {variable("LC_ALL"), variable("LC_MESSAGES"), variable("LANG"), {}};
}

} // namespace platform
