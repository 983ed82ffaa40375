// Page "Digital-OUTs": digital outputs that remote commands may not change.
#include "app/window/CardPages.h"

#include "app/window/WindowLook.h"
#include "core/ControlNames.h"

#include <QGroupBox>

using ControlNames::CardPage;
using ControlNames::forCard;

// Lays out eight channels, numbered from 1, as a box with a number below it, and two buttons that
// address all of them. The buttons are placed inside the group, so their coordinates count from
// there and not from the page.
void buildDigitalOutputsPage(QWidget *page, int card)
{
    addRemoteAccessHeading(page, card, int(CardPage::DigitalOutputs));
    const GroupBox group =
        makeGroupBox(page, forCard(QStringLiteral("FilterDGB{s}"), card),
                     QStringLiteral("FILTER: Disabled Digital channels"), QRect(4, 26, 328, 161));
    for (int k = 1; k <= 8; ++k) {
        // Columns are 35 pixels apart: channel 1 stands at 18, channel 8 at 18 + 35 * 7 = 263.
        const int left = 18 + 35 * (k - 1);
        // The caption is the channel's bit value, not its number: channel 4 shows 1 << 3 = 8 and
        // channel 8 shows 128. The label underneath carries the plain number.
        makeCheckBox(group.inside, QStringLiteral("DD%1CB%2").arg(k).arg(card),
                     QString::number(1 << (k - 1)), QPoint(left, 20),
                     QStringLiteral("it activates Filter"));
        makeLabel(group.inside, ControlNames::digitalNumberLabel(card, k), QString::number(k),
                  QPoint(left + 3, 40));
    }
    makeButton(group.inside, forCard(QStringLiteral("ClearDigitalFilterBT{t}"), card),
               QStringLiteral("Enable All Channels"), QRect(79, 75, 160, 26),
               QStringLiteral("Enable all output values"));
    makeButton(group.inside, forCard(QStringLiteral("SetDigitalFilterBT{t}"), card),
               QStringLiteral("Disable All Channels"), QRect(79, 107, 160, 26),
               QStringLiteral("Disable all output values"));
}
