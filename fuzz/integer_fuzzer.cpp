// Feeds arbitrary text to the integer conversion that every card number,
// request argument and settings value goes through, and compares each result
// with a second, independently written reading of the same rules.

#include "core/IntegerConversion.h"

#include <QString>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

// The rules, read a second way: blanks or tabs, a sign, a base prefix, then
// nothing but digits of that base; decimal within the signed 32-bit range,
// other bases within 32 bits taken as a signed bit pattern.
std::optional<qint32> referenceParse(const QString &text)
{
    if (text.size() > 255)
        return std::nullopt;
    std::string s;
    for (QChar c : text) {
        if (c.unicode() > 127)
            return std::nullopt; // no digit, blank, sign or prefix is outside ASCII
        s.push_back(char(c.unicode()));
    }
    std::size_t i = s.find_first_not_of(" \t");
    if (i == std::string::npos)
        return std::nullopt;
    bool negative = false;
    if (s[i] == '+' || s[i] == '-')
        negative = s[i++] == '-';
    int base = 10;
    const std::string rest = s.substr(i);
    if (rest.rfind("0x", 0) == 0 || rest.rfind("0X", 0) == 0)
        base = 16, i += 2;
    else if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X'))
        base = 16, i += 1;
    else if (!rest.empty() && rest[0] == '%')
        base = 2, i += 1;
    else if (!rest.empty() && rest[0] == '&')
        base = 8, i += 1;
    const std::string digits = s.substr(std::min(i, s.size()));
    if (digits.empty() || digits[0] == '+' || digits[0] == '-')
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    if (base == 10) {
        if (value > (negative ? 0x80000000ULL : 0x7FFFFFFFULL))
            return std::nullopt;
        return qint32(negative ? -qint64(value) : qint64(value));
    }
    if (value > 0xFFFFFFFFULL)
        return std::nullopt;
    const qint64 pattern = qint32(quint32(value));
    const qint64 result = negative ? -pattern : pattern;
    if (result < INT32_MIN || result > INT32_MAX)
        return std::nullopt;
    return qint32(result);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<qint32> got = parseInteger(text);
    const std::optional<qint32> expected = referenceParse(text);
    if (got != expected) {
        std::fprintf(stderr, "parseInteger(\"%s\") gave %s%lld, the rules say %s%lld\n",
                     qPrintable(text), got ? "" : "failure ", got ? (long long)*got : 0LL,
                     expected ? "" : "failure ", expected ? (long long)*expected : 0LL);
        std::abort();
    }
    // toInteger is the throwing form; it must agree too.
    try {
        if (toInteger(text) != got.value())
            std::abort();
    } catch (const ConversionError &) {
        if (got)
            std::abort();
    } catch (const std::bad_optional_access &) {
        std::abort();
    }
    return 0;
}
