#pragma once

#include <QString>

#include <optional>

// Conversion of a decimal fraction written with "," as the decimal separator:
// optional blanks or tabs, an optional sign, digits with at most one ",", and
// an optional exponent ("e" or "E", optional sign, digits). At least one digit
// before the exponent; nothing after the number; at most 255 characters.
std::optional<double> parseDecimal(const QString &text);

// parseDecimal, throwing ConversionError ("\"abc\" is an invalid float").
double toDecimal(const QString &text);
