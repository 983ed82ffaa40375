/*
 * Turns a card index, with an output, filter or page where needed, into a control name. Regular
 * names come from suffixes or arithmetic, irregular ones from two tables. Cards count from 0,
 * outputs and filters from 1. A row or column outside a table throws std::out_of_range, because
 * the lookups use at().
 */
#include "core/ControlNames.h"

#include <array>

namespace ControlNames
{

namespace
{

// Number of the filter controls DAL{x}, DAH{x}, hra{x}, by output and filter
// (rows) and card (columns). Cards 0 to 2 count on in threes; card 3 does not.
constexpr std::array<std::array<int, 4>, 6> FilterNumbers = {{
    {11, 14, 17, 20}, // output 1, filter 1
    {12, 15, 18, 30}, // output 1, filter 2
    {13, 16, 19, 31}, // output 1, filter 3
    {21, 24, 27, 32}, // output 2, filter 1
    {22, 25, 28, 33}, // output 2, filter 2
    {23, 26, 29, 34}, // output 2, filter 3
}};

// nadpis{x} of the five pages (tab order) by card.
constexpr std::array<std::array<int, CardPageCount>, 4> HeadingNumbers = {{
    {1, 3, 2, 4, 17},
    {5, 6, 7, 8, 18},
    {9, 10, 11, 12, 19},
    {13, 14, 15, 16, 20},
}};

// Output 2, filter 3 is row 1 * 3 + 2 = 5, which on card 3 gives 34. Filter must stay within 1 to
// 3: filter 4 of output 1 would land on the row of output 2, filter 1 without an error.
int filterNumber(int card, int output, int filter)
{
    return FilterNumbers.at(size_t((output - 1) * 3 + (filter - 1))).at(size_t(card));
}

} // namespace

QString suffixS(int card)
{
    return card == 0 ? QString() : QString::number(card);
}

QString suffixT(int card)
{
    return card == 0 ? QString() : QString::number(card + 3);
}

// On card 2, "CKeyLA{s}" becomes CKeyLA2; on card 0 it becomes CKeyLA.
QString forCard(QString pattern, int card)
{
    return pattern.replace(QLatin1String("{n}"), QString::number(card))
        .replace(QLatin1String("{s}"), suffixS(card))
        .replace(QLatin1String("{t}"), suffixT(card));
}

QString filterLow(int card, int output, int filter)
{
    return QStringLiteral("DAL%1").arg(filterNumber(card, output, filter));
}

QString filterHigh(int card, int output, int filter)
{
    return QStringLiteral("DAH%1").arg(filterNumber(card, output, filter));
}

QString filterDash(int card, int output, int filter)
{
    return QStringLiteral("hra%1").arg(filterNumber(card, output, filter));
}

QString cardPage(int card, CardPage page)
{
    // In the order of CardPage, whose value is the index here and the column in HeadingNumbers;
    // all three must change together.
    static const std::array<const char *, CardPageCount> stems = {
        "AnalogIN", "AnalogOUT", "DigitIN", "DigitOUT", "ManualSet"};
    return QString::fromLatin1(stems.at(size_t(page))) + suffixS(card);
}

QString cardPageHeading(int card, CardPage page)
{
    return QStringLiteral("nadpis%1").arg(HeadingNumbers.at(size_t(card)).at(size_t(page)));
}

QString cardPagePicture(int card, CardPage page)
{
    // Each card takes two numbers of a kind, odd for inputs and even for outputs: card 3 has
    // AnalogPic7 and AnalogPic8.
    switch (page) {
    case CardPage::AnalogInputs:
        return QStringLiteral("AnalogPic%1").arg(2 * card + 1);
    case CardPage::AnalogOutputs:
        return QStringLiteral("AnalogPic%1").arg(2 * card + 2);
    case CardPage::DigitalInputs:
        return QStringLiteral("DigitPic%1").arg(2 * card + 1);
    case CardPage::DigitalOutputs:
        return QStringLiteral("DigitPic%1").arg(2 * card + 2);
    case CardPage::Manual:
        break;
    }
    return {};
}

// Eight labels to a card: output 3 on card 1 is Label11.
QString digitalNumberLabel(int card, int output)
{
    return QStringLiteral("Label%1").arg(8 * card + output);
}

} // namespace ControlNames
