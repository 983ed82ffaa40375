#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

// The one conversion of number texts used for request arguments, card numbers
// and settings values: optional blanks or tabs, an optional sign, then decimal
// digits, or hexadecimal after "$", "x", "X", "0x", "0X", binary after "%",
// octal after "&". At most 255 characters, nothing after the digits, 32 bits.
std::optional<qint32> parseInteger(const QString &text);

// Thrown by toInteger when a text fails the conversion. It ends the handler
// that is running; the handler boundary reports its text to the operator.
class ConversionError : public std::runtime_error
{
public:
    explicit ConversionError(const QString &message);
    QString text() const { return QString::fromStdString(what()); }
};

// parseInteger, throwing ConversionError ("\"abc\" is an invalid integer").
qint32 toInteger(const QString &text);

// A failed text as a conversion error quotes it: in quotes, and cut after
// QuotedTextLimit characters with "...". The text may come from a client and
// be of any length; the operator sees each error.
inline constexpr qsizetype QuotedTextLimit = 100;
QString quotedText(const QString &text);
// The same cut without the quotes, for texts that bring their own.
QString shortenedText(const QString &text);
