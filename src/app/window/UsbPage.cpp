/*
 * Lays out the USB page: one large group holding a picture, a heading that starts empty, the
 * search button and a group for each of the card addresses 0 to 3. Controls are only created and
 * named here; the window front end binds the search button's operation through its name, so the
 * names must stay in step.
 */
#include "app/window/UsbPage.h"

#include "app/window/WindowLook.h"
#include "core/ControlNames.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>

void buildUsbPage(QWidget *page)
{
    const GroupBox panel =
        makeGroupBox(page, QStringLiteral("USBpanelGB"), QStringLiteral("USB Communication"),
                     QRect(0, 3, 467, 267), Heading::Yes);
    QWidget *in = panel.inside;

    makePicture(in, QStringLiteral("USBpic"), QRect(344, 16, 99, 99),
                QStringLiteral(":/pictures/usb.png"));
    makeHeading(in, QStringLiteral("USBErrL"), QString(), QPoint(14, 153));
    makeButton(in, QStringLiteral("SearchDevBT"), QStringLiteral("Search Devices"),
               QRect(319, 208, 124, 26),
               QStringLiteral("This starts searching for the connected USB device."));

    for (int n = 0; n < 4; ++n) {
        // Groups 48 pixels high start at 16, 72, 128 and 184, leaving 8 pixels between them.
        const GroupBox card = makeGroupBox(in, QStringLiteral("CardEnbGB%1").arg(n),
                                           QStringLiteral("USB Device Addr. %1").arg(n),
                                           QRect(24, 16 + 56 * n, 271, 48));
        card.box->setEnabled(false);
        QCheckBox *open = makeCheckBox(
            card.inside, QStringLiteral("Card%1EnbCB").arg(n), QStringLiteral("Open"), QPoint(6, 3),
            QStringLiteral("It selects the connected USB device to use"));
        // Disabled in its own right, so enabling the group later does not enable this box with it.
        open->setEnabled(false);
        makeLabel(card.inside, ControlNames::forCard(QStringLiteral("CKeyLA{s}"), n),
                  QStringLiteral("K8055 - Addr. %1 found").arg(n), QPoint(86, 6));
    }
}
