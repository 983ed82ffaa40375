/*
 * Swaps ASCII control characters, DEL and the range 0x80 to 0x9F for hex escapes; text without
 * them is returned as it came.
 */
#include "core/PrintableText.h"

namespace
{

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

} // namespace

QString printableText(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && !isControl(text[i].unicode()))
        ++i;
    if (i == text.size())
        return text;
    QString out = text.left(i);
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Two hex digits are enough, as the highest control is 0x9F; a line feed becomes \x0a.
        if (isControl(c))
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        else
            out += text[i];
    }
    return out;
}
