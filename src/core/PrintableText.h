#pragma once

#include <QString>

// Remote clients choose much of what the log shows (paths, argument texts).
// Before such text goes to a terminal, control characters become visible
// escapes ("\x1b"), so a request cannot move the cursor, clear the screen or
// forge extra lines on the operator's console.
QString printableText(const QString &text);
