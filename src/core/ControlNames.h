#pragma once

#include <QString>

// The names of per-card controls, built from the naming rules and the irregular
// tables in this one place. {n} is the card index; {s} is no digit on card 0
// and 1..3 on cards 1..3; {t} is no digit on card 0 and 4..6 on cards 1..3.
namespace ControlNames
{

QString suffixS(int card);
QString suffixT(int card);

// A name written with {n}, {s} or {t} in it, for one card: "DigitIN{k}CB{n}"
// needs {k} filled in by the caller first.
QString forCard(QString pattern, int card);

// The limits and the dash label of filter f (1..3) of analog output o (1, 2),
// numbered across all cards: DAL11, DAH14, hra20, ...
QString filterLow(int card, int output, int filter);
QString filterHigh(int card, int output, int filter);
QString filterDash(int card, int output, int filter);

// The five inner pages of a card's configuration page, in tab order.
enum class CardPage { AnalogInputs, AnalogOutputs, DigitalInputs, DigitalOutputs, Manual };
constexpr int CardPageCount = 5;

QString cardPage(int card, CardPage page);        // AnalogIN{s}, ..., ManualSet{s}
QString cardPageHeading(int card, CardPage page); // nadpis1 ... nadpis20
// The decorative picture of the first four pages (there is none on Manual).
QString cardPagePicture(int card, CardPage page); // AnalogPic1 ... DigitPic8
// The number label under protection box k (1..8): Label1 ... Label32.
QString digitalNumberLabel(int card, int output);

} // namespace ControlNames
