// Pages "Analog-INs" and "Digital-INs": which inputs remote commands may not read.
#include "app/window/CardPages.h"

#include "app/window/WindowLook.h"
#include "core/ControlNames.h"

#include <QLabel>

using ControlNames::CardPage;
using ControlNames::forCard;

namespace
{

// Shared by the check boxes of both pages, where a ticked box stands for reading disabled.
const QString ReadHint = QStringLiteral("Disabling remote reading the input");

} // namespace

// Puts the heading and the picture on a Remote Access page. The index comes as a plain int and is
// cast straight to CardPage, so callers pass int() of a CardPage value, as both builders below do.
void addRemoteAccessHeading(QWidget *page, int card, int pageIndex)
{
    const auto kind = CardPage(pageIndex);
    makeHeading(page, ControlNames::cardPageHeading(card, kind),
                QStringLiteral("Remote Access - Device %1").arg(card), QPoint(4, 5));
    // The output kinds are covered too; a kind other than the two analog ones gets the digital
    // picture.
    const bool analog = kind == CardPage::AnalogInputs || kind == CardPage::AnalogOutputs;
    makePicture(page, ControlNames::cardPagePicture(card, kind), QRect(346, 5, 96, 94),
                analog ? QStringLiteral(":/pictures/analog.png")
                       : QStringLiteral(":/pictures/digital.png"));
}

void buildAnalogInputsPage(QWidget *page, int card)
{
    addRemoteAccessHeading(page, card, int(CardPage::AnalogInputs));
    // Channels count from 1 and rows are 30 pixels apart: channel 1 sits at y 39, channel 2 at 69.
    // The name takes the channel first, then the card, so channel 2 of card 0 is AnalogIN2CB0.
    for (int k = 1; k <= 2; ++k)
        makeCheckBox(page, QStringLiteral("AnalogIN%1CB%2").arg(k).arg(card),
                     QStringLiteral("Disable Read Analog Channel %1").arg(k),
                     QPoint(12, 39 + 30 * (k - 1)), ReadHint);
    makeButton(page, forCard(QStringLiteral("EnableAllAnalogINBT{s}"), card),
               QStringLiteral("ENABLE All Channels"), QRect(286, 128, 156, 26),
               QStringLiteral("Enable all inputs"));
    makeButton(page, forCard(QStringLiteral("DisableAllAnalogINBT{s}"), card),
               QStringLiteral("DISABLE All Channels"), QRect(286, 160, 156, 26),
               QStringLiteral("Disable all inputs"));
}

void buildDigitalInputsPage(QWidget *page, int card)
{
    addRemoteAccessHeading(page, card, int(CardPage::DigitalInputs));
    // Five rows here, the last at y 159 (39 + 30 * 4).
    for (int k = 1; k <= 5; ++k)
        makeCheckBox(page, QStringLiteral("DigitIN%1CB%2").arg(k).arg(card),
                     QStringLiteral("Disable Read Digital Channel %1").arg(k),
                     QPoint(12, 39 + 30 * (k - 1)), ReadHint);
    makeButton(page, forCard(QStringLiteral("EnableAllDigitINBT{s}"), card),
               QStringLiteral("ENABLE All Channels"), QRect(286, 129, 156, 26),
               QStringLiteral("Enable all inputs"));
    makeButton(page, forCard(QStringLiteral("DisableAllDigitINBT{s}"), card),
               QStringLiteral("DISABLE All Channels"), QRect(286, 160, 156, 26),
               QStringLiteral("Disable all inputs"));
}
