/*
 * Chooses by emptiness alone, so a value of blanks still goes into the format.
 */
#include "core/PhraseFor.h"

QString phraseFor(const QString &value, const QString &format, const QString &whenEmpty)
{
    return value.isEmpty() ? whenEmpty : format.arg(value);
}
