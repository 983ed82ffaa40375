#pragma once

#include <string>

namespace platform
{

// The user's locale as the system names it. On POSIX systems the locale
// variables (empty when unset); on Windows the user locale's three-letter
// abbreviated language name ("DEU", "ENU", "CSY").
struct UserLocale {
    std::string lcAll;
    std::string lcMessages;
    std::string lang;
    std::string abbreviatedLanguageName;
};

UserLocale userLocale();

} // namespace platform
