#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>
#include <QStringView>

// Small text helpers of the request protocol. They work on views and never
// allocate, except where a new text is the result.

// The text after the first start marker, up to the first end marker that
// begins there or later. Empty when the start marker is missing or no end
// marker follows it. Works on bytes (QByteArrayView) and text (QStringView).
template <typename View> View TextBetween(View text, View start, View end)
{
    qsizetype from = text.indexOf(start);
    if (from < 0)
        return {};
    from += start.size();
    const qsizetype to = text.indexOf(end, from);
    if (to < 0)
        return {};
    return text.sliced(from, to - from);
}

// Items in front of each separator, empty ones included; the rest after the
// last separator only when it is not empty. Items are not trimmed.
QStringList SplitArguments(QStringView text, QStringView separator);

// Case folding of ASCII letters only: request bytes are not decoded first, so
// other bytes (parts of UTF-8 sequences) must stay as they are.
QByteArray asciiUpper(QByteArrayView text);
QByteArray asciiLower(QByteArrayView text);
