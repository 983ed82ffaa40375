#include "server/TextScan.h"

QStringList SplitArguments(QStringView text, QStringView separator)
{
    QStringList items;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(separator); at >= 0; at = text.indexOf(separator, from)) {
        items.append(text.sliced(from, at - from).toString());
        from = at + separator.size();
    }
    if (from < text.size())
        items.append(text.sliced(from).toString());
    return items;
}

namespace
{

QByteArray mapBytes(QByteArrayView text, char first, char last, int shift)
{
    QByteArray result(text.data(), text.size());
    for (char &c : result)
        if (c >= first && c <= last)
            c = char(c + shift);
    return result;
}

} // namespace

QByteArray asciiUpper(QByteArrayView text)
{
    return mapBytes(text, 'a', 'z', 'A' - 'a');
}

QByteArray asciiLower(QByteArrayView text)
{
    return mapBytes(text, 'A', 'Z', 'a' - 'A');
}
