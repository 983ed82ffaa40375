#include "platform/UserLocale.h"

#include <windows.h>

namespace platform
{

UserLocale userLocale()
{
    UserLocale locale;
    wchar_t name[16] = {};
    const int length = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SABBREVLANGNAME, name,
                                         int(sizeof name / sizeof name[0]));
    // Letters only, so plain ASCII; the terminating zero is counted.
    for (int i = 0; i + 1 < length; ++i)
        if (name[i] < 0x80)
            locale.abbreviatedLanguageName.push_back(char(name[i]));
    return locale;
}

} // namespace platform
