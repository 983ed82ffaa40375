#pragma once

#include <QString>

// A phrase about a value that may be empty: `format` with the value as %1, or
// `whenEmpty` when there is no value to show.
QString phraseFor(const QString &value, const QString &format, const QString &whenEmpty);
