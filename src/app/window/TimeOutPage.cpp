/*
 * Builds one card's time-out page: a master check box, a time in seconds and three rows that each
 * pair a check box with an output value. Every control name ends in the card number, so pages for
 * different cards do not share names. Only the master check box starts enabled; the other input
 * controls are created disabled, and nothing here enables them.
 */
#include "app/window/TimeOutPage.h"

#include "app/window/WindowLook.h"

#include <QCheckBox>
#include <QSpinBox>

namespace
{

constexpr int SpinFont = 12;

// The number follows the stem without a separator: "AO1TimeOutSE" with card 2 gives
// "AO1TimeOutSE2".
QString withCard(const char *stem, int card)
{
    return QString::fromLatin1(stem) + QString::number(card);
}

// A check box that switches an expiry action on, and the value it writes.
void addAction(QWidget *page, int card, const char *boxStem, const QString &caption,
               const char *spinStem, int top)
{
    // The check box sits 3 pixels lower than the spin box of its row: a row at 48 has its box at
    // 51.
    QCheckBox *box =
        makeCheckBox(page, withCard(boxStem, card), caption, QPoint(250, top + 3),
                     QStringLiteral("Activates output value setting after the TimeOut expiry "));
    box->setEnabled(false);
    QSpinBox *value = makeSpinBox(page, withCard(spinStem, card), QRect(396, top, 47, 23), 0, 255,
                                  0, SpinFont, QStringLiteral("Output value after the TimeOut"));
    value->setEnabled(false);
}

} // namespace

void buildTimeOutPage(QWidget *page, int card)
{
    makeCheckBox(page, withCard("EnableTimeOutCB", card), QStringLiteral("Enable TimeOUT"),
                 QPoint(12, 5),
                 QStringLiteral("It activate TimeOut for the specified USB device."));
    makeLabel(page, withCard("TimeOutLA", card), QStringLiteral("TimeOUT time:"), QPoint(12, 51));
    QSpinBox *seconds =
        makeSpinBox(page, withCard("TimeOutSE", card), QRect(120, 50, 47, 23), 1, 600, 30, SpinFont,
                    QStringLiteral("Timeout value - specified in seconds\nThe minimum value is 1 "
                                   "second, the maximum value is 600 seconds."));
    seconds->setEnabled(false);
    makeLabel(page, withCard("secLA", card), QStringLiteral("sec."), QPoint(175, 51));
    makeLabel(page, withCard("CoPotomLA", card), QStringLiteral("Set Outputs after TimeOUT"),
              QPoint(250, 5));

    // Rows are 25 pixels apart and the spin boxes 23 high, which leaves 2 pixels between them.
    addAction(page, card, "EnableTimeOutAO1CB", QStringLiteral("Analog OUT 1:"), "AO1TimeOutSE",
              23);
    addAction(page, card, "EnableTimeOutAO2CB", QStringLiteral("Analog OUT 2:"), "AO2TimeOutSE",
              48);
    addAction(page, card, "EnableTimeOutDOCB", QStringLiteral("Digital  OUT:"), "DOTimeOutSE", 73);
}
