#pragma once

#include <QString>

// The two-letter, lower-case language code of the user's locale, as the
// locale variables give it: the first of LC_ALL, LC_MESSAGES and LANG that is
// set and not empty; "C" and "POSIX" (and no locale at all) are English.
// Empty when the locale names no language code, so no file is looked up.
QString languageCodeOf(const QString &lcAll, const QString &lcMessages, const QString &lang);

// languageCodeOf() with this process's environment.
QString languageCode();
