/*
 * Reads whole numbers in four bases into 32 bits and words the error for texts that fail.
 * parseInteger skips blanks, takes the sign and base prefix, then accumulates digits. toInteger
 * turns its nullopt into a ConversionError that quotes a shortened text.
 */
#include "core/IntegerConversion.h"

namespace
{

int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    // Above every base in use, so the caller's d >= base test rejects the character.
    return 99;
}

} // namespace

std::optional<qint32> parseInteger(const QString &text)
{
    if (text.size() > 255)
        return std::nullopt;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i < n && (text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    } else if (i < n && text[i] == u'%') {
        base = 2;
        ++i;
    } else if (i < n && text[i] == u'&') {
        base = 8;
        ++i;
    }
    // An empty text, or a sign or prefix with no digits after it, ends here.
    if (i >= n)
        return std::nullopt;
    // Decimal must fit the signed range; other bases may use all 32 bits, as
    // "$FFFFFFFF" gives -1.
    const quint64 limit = base == 10 ? (negative ? 0x80000000ULL : 0x7FFFFFFFULL) : 0xFFFFFFFFULL;
    quint64 value = 0;
    for (; i < n; ++i) {
        const int d = digitValue(text[i]);
        if (d >= base)
            return std::nullopt;
        // The limit is checked after each digit, so value never grows enough to overflow 64 bits.
        value = value * base + d;
        if (value > limit)
            return std::nullopt;
    }
    // Other bases give a 32-bit pattern first and the sign applies afterwards: "-$FFFFFFFF" is 1,
    // while "-$80000000" becomes 2147483648 and fails the range check below.
    qint64 result = base == 10 ? qint64(value) : qint64(qint32(quint32(value)));
    if (negative)
        result = -result;
    if (result < INT32_MIN || result > INT32_MAX)
        return std::nullopt;
    return qint32(result);
}

ConversionError::ConversionError(const QString &message) : std::runtime_error(message.toStdString())
{
}

qint32 toInteger(const QString &text)
{
    if (const auto value = parseInteger(text))
        return *value;
    throw ConversionError(QStringLiteral("%1 is an invalid integer").arg(quotedText(text)));
}

QString quotedText(const QString &text)
{
    return u'"' + shortenedText(text) + u'"';
}

QString shortenedText(const QString &text)
{
    // A text of exactly 100 characters stays whole; one of 101 loses its last character and gains
    // the dots.
    if (text.size() <= QuotedTextLimit)
        return text;
    return text.left(QuotedTextLimit) + QLatin1String("...");
}
