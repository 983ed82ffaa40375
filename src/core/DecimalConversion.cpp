/*
 * Reads a decimal fraction by checking it piece by piece while copying it into a plain string,
 * with a point for the comma, which std::from_chars then converts. parseDecimal reports failure as
 * nullopt, and toDecimal turns that into a ConversionError.
 */
#include "core/DecimalConversion.h"

#include "core/IntegerConversion.h"

#include <charconv>
#include <cmath>
#include <string>

namespace
{

// ASCII digits only, which keeps the narrowing to char lossless.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

std::optional<double> parseDecimal(const QString &text)
{
    if (text.size() > 255)
        return std::nullopt;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    // Rebuilt in the form std::from_chars reads, which rounds correctly.
    std::string plain;
    // A leading plus is dropped because std::from_chars does not accept one there.
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-')
            plain += '-';
        ++i;
    }
    int digits = 0;
    for (; i < n && isDigit(text[i]); ++i, ++digits)
        plain += char(text[i].unicode());
    if (i < n && text[i] == u',') {
        plain += '.';
        for (++i; i < n && isDigit(text[i]); ++i, ++digits)
            plain += char(text[i].unicode());
    }
    // Digits on both sides of the comma count together, so ",5" and "5," pass but "," alone fails.
    if (digits == 0)
        return std::nullopt;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        plain += 'e';
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            plain += char(text[i++].unicode());
        int exponentDigits = 0;
        for (; i < n && isDigit(text[i]); ++i, ++exponentDigits)
            plain += char(text[i].unicode());
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // An exponent too large for a double, as in "1e999", fails here.
    if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double toDecimal(const QString &text)
{
    if (const auto value = parseDecimal(text))
        return *value;
    throw ConversionError(QStringLiteral("%1 is an invalid float").arg(quotedText(text)));
}
