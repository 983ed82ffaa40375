// Page "Manual Control": the card's outputs driven by hand.
#include "app/window/CardPages.h"

#include "app/window/WindowLook.h"
#include "core/ControlNames.h"

#include <QGroupBox>
#include <QLineEdit>

using ControlNames::CardPage;
using ControlNames::forCard;

namespace
{

// Builds the label, value edit and scroll bar of one channel, all placed from top. With top 55 the
// label is at y 62, the edit runs from 55 to 78 and the scroll bar follows right below it, from 78
// to 95.
void addAnalogChannel(QWidget *group, int card, int channel, int labelLeft, int top)
{
    makeLabel(group, forCard(QStringLiteral("channel%1LA{s}").arg(channel), card),
              QStringLiteral("Channel %1:").arg(channel), QPoint(labelLeft, top + 7));
    QLineEdit *value = makeEdit(group, QStringLiteral("channel%1ED%2").arg(channel).arg(card),
                                QStringLiteral("0"), QRect(160, top, 43, 23));
    // Read-only stops typing, not setText, so code can still show a value here.
    value->setReadOnly(true);
    // Ends at x 203 (8 + 195), flush with the edit above it (160 + 43).
    makeScrollBar(group, QStringLiteral("channel%1SB%2").arg(channel).arg(card),
                  QRect(8, top + 23, 195, 17),
                  QStringLiteral("Set output values to analog output"));
}

} // namespace

void buildManualControlPage(QWidget *page, int card)
{
    makeHeading(page, ControlNames::cardPageHeading(card, CardPage::Manual),
                QStringLiteral("Manual Control - Device %1").arg(card), QPoint(4, 5));

    const GroupBox analog = makeGroupBox(page, forCard(QStringLiteral("AnalogSet{s}"), card),
                                         QStringLiteral("Analog-OUT"), QRect(0, 24, 220, 159));
    addAnalogChannel(analog.inside, card, 1, 8, 7);
    addAnalogChannel(analog.inside, card, 2, 14, 55);
    // The second channel's scroll bar ends at y 95, so a button at 104 stays clear of it; moving
    // that channel down uses up the gap.
    makeButton(analog.inside, QStringLiteral("ClearAllAnalogBT%1").arg(card),
               QStringLiteral("Clear All Analog"), QRect(30, 104, 156, 26),
               QStringLiteral("Reset both analog outputs"));

    const GroupBox digital = makeGroupBox(page, forCard(QStringLiteral("DigitSet{s}"), card),
                                          QStringLiteral("Digital-OUT"), QRect(226, 24, 220, 159));
    // Row positions within a column; both columns share them.
    constexpr int Tops[4] = {14, 35, 56, 75};
    // Outputs 1 to 4 fill the left column, 5 to 8 the right. For k = 6, (6 - 1) % 4 is 1, so D6
    // stands at x 142, y 35.
    for (int k = 1; k <= 8; ++k)
        makeCheckBox(digital.inside, QStringLiteral("digit%1CB%2").arg(k).arg(card),
                     QStringLiteral("D%1").arg(k), QPoint(k <= 4 ? 46 : 142, Tops[(k - 1) % 4]));
    makeButton(digital.inside, QStringLiteral("ClearAllDigitalBT%1").arg(card),
               QStringLiteral("Clear All Digital"), QRect(30, 104, 156, 26),
               QStringLiteral("Reset all digital outputs"));
}
