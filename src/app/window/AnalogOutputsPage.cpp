// Page "Analog-OUTs": three filters of blocked values per analog output.
#include "app/window/CardPages.h"

#include "app/window/WindowLook.h"
#include "core/ControlNames.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>

using ControlNames::CardPage;
using ControlNames::forCard;

namespace
{

// Tops of the filter rows, 32 pixels apart; with limits 23 pixels high, 9 pixels stay free between
// two rows.
constexpr int RowTops[3] = {38, 70, 102};
constexpr int LimitWidth = 45;
constexpr int LimitHeight = 23;

// Puts a control of natural height on the middle line of a limit spin edit.
void centreOnRow(QWidget *widget, int left, int rowTop)
{
    // Uses the height the widget has at this moment, so it must already have its final size. A box
    // 17 pixels high in the row at 38 lands at 38 + (23 - 17) / 2 = 41.
    widget->move(left, rowTop + (LimitHeight - widget->height()) / 2);
}

// Builds one filter: low limit, dash, high limit and the box that switches it on. Output is 1 or 2
// and filter 1 to 3; filter indexes RowTops unchecked, so a fourth filter needs a fourth entry
// there first.
void addFilterRow(QWidget *group, int card, int output, int filter)
{
    // Shifts the whole row for output 2: its low limit starts at 14 + 168 = 182, directly under
    // the "Channel 2" heading.
    const int column = output == 1 ? 0 : 168;
    const int top = RowTops[filter - 1];
    const QString hint =
        QStringLiteral("Set MIN or MAX value of disabled interval.\nCheckBox actives disabled "
                       "values.");
    makeSpinBox(group, ControlNames::filterLow(card, output, filter),
                QRect(14 + column, top, LimitWidth, LimitHeight), 0, 255, 0, 13, hint);
    // The dash fills the gap between the two limits (the layout's place
    // would overlap the low limit by a pixel).
    QLabel *dash = makeLabel(group, ControlNames::filterDash(card, output, filter),
                             QStringLiteral("\u2013"), QPoint(58 + column, top));
    dash->setFont(Look::font(16, true));
    fitToText(dash);
    dash->setAlignment(Qt::AlignCenter);
    dash->setProperty("autoSize", false);
    // Begins where the low limit ends, 14 + 45 = 59, and is 68 - 14 - 45 = 9 pixels wide, so it
    // ends where the high limit starts. Changing LimitWidth moves both edges along.
    dash->setGeometry(14 + LimitWidth + column, top, 68 - 14 - LimitWidth, LimitHeight);
    makeSpinBox(group, ControlNames::filterHigh(card, output, filter),
                QRect(68 + column, top, LimitWidth, LimitHeight), 0, 255, 255, 13, hint);
    // The name joins output, filter and card: output 2, filter 3 on card 0 gives DA23CB0.
    QCheckBox *enable =
        makeCheckBox(group, QStringLiteral("DA%1%2CB%3").arg(output).arg(filter).arg(card),
                     QString(), QPoint(118 + column, top), QStringLiteral("it activates Filter"));
    centreOnRow(enable, 118 + column, top);
}

QLabel *addChannelLabel(QWidget *group, const QString &name, const QString &text, int left)
{
    QLabel *label = makeLabel(group, name, text, QPoint(left, 13));
    // The font has to be set before fitToText, which would otherwise measure the text in the
    // label's earlier font.
    label->setFont(Look::font(16, true, true));
    Look::setTextColour(label, Look::darkBlue());
    fitToText(label);
    return label;
}

} // namespace

void buildAnalogOutputsPage(QWidget *page, int card)
{
    addRemoteAccessHeading(page, card, int(CardPage::AnalogOutputs));
    const GroupBox filters =
        makeGroupBox(page, forCard(QStringLiteral("FilterAGB{s}"), card),
                     QStringLiteral("FILTERs: Disabled values"), QRect(4, 26, 328, 160));
    addChannelLabel(filters.inside, forCard(QStringLiteral("AnalChan1LA{s}"), card),
                    QStringLiteral("Channel 1"), 14);
    addChannelLabel(filters.inside, forCard(QStringLiteral("AnalChan2LA{s}"), card),
                    QStringLiteral("Channel 2"), 182);
    for (int output = 1; output <= 2; ++output)
        for (int filter = 1; filter <= 3; ++filter)
            addFilterRow(filters.inside, card, output, filter);

    // Both buttons sit on the page, not in the group, whose right edge is at 332; the lower one
    // ends at 186, level with the group's bottom.
    makeButton(page, forCard(QStringLiteral("ClearAnalogFilterBT{s}"), card),
               QStringLiteral("Enable 0\u2013255"), QRect(342, 128, 100, 26),
               QStringLiteral("Enable all output values"));
    makeButton(page, forCard(QStringLiteral("SetAnalogFilterBT{s}"), card),
               QStringLiteral("Disable 0\u2013255"), QRect(342, 160, 100, 26),
               QStringLiteral("Disable all output values"));
}
