#pragma once

#include <QString>

// The two-letter, lower-case language code of the user's locale, as the
// locale variables give it: the first of LC_ALL, LC_MESSAGES and LANG that is
// set and not empty; "C" and "POSIX" (and no locale at all) are English.
// Empty when the locale names no language code, so no file is looked up.
QString languageCodeOf(const QString &lcAll, const QString &lcMessages, const QString &lang);

// The code on Windows: the first two letters of the user locale's
// three-letter abbreviated language name ("DEU" -> "de", "CSY" -> "cs"),
// lower-cased. Empty when the name is not three letters.
QString languageCodeOfAbbreviatedName(const QString &name);

// The user's language code: from the abbreviated language name where the
// system gives one (Windows), else from the locale variables.
QString languageCode();
