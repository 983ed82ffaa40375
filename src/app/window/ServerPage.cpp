/*
 * Lays out the server settings in one group box and, nested inside it, a tab widget with a
 * time-out page for each of four cards. It creates widgets and connects nothing itself.
 * ModelBinder looks widgets up by object name, so a name changed here no longer meets the model or
 * operation meant for it.
 */
#include "app/window/ServerPage.h"

#include "app/window/StatusIndicator.h"
#include "app/window/TimeOutPage.h"
#include "app/window/WindowLook.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QTabWidget>

void buildServerPage(QWidget *page)
{
    const GroupBox panel =
        makeGroupBox(page, QStringLiteral("InetPanelGB"), QStringLiteral("Remote Communication"),
                     QRect(0, 3, 467, 267), Heading::Yes);
    QWidget *in = panel.inside;

    makeLabel(in, QStringLiteral("PortLA"), QStringLiteral("Host PORT:"), QPoint(8, 10));
    // The text given here is just a first content: binding a TextControl named PortE replaces it
    // with the model's text.
    QLineEdit *port =
        makeEdit(in, QStringLiteral("PortE"), QStringLiteral("8080"), QRect(95, 8, 50, 23),
                 QStringLiteral("Listen port number (to which commands will come)."));
    port->setFont(Look::font(12, false));
    // How often a watched card is read for live pages and the MQTT bridge.
    makeLabel(in, QStringLiteral("SamplePeriodLA"), QStringLiteral("Live (ms):"), QPoint(205, 10));
    makeSpinBox(in, QStringLiteral("SamplePeriodSE"), QRect(290, 8, 55, 23), 10, 1000, 50, 12,
                QStringLiteral("How often a card that live pages or the MQTT bridge watch is "
                               "read, in milliseconds (10..1000)."));
    makeLabel(in, QStringLiteral("AllowOriginLA"), QStringLiteral("Allow-Origin:"), QPoint(8, 40));
    QLineEdit *origin =
        makeEdit(in, QStringLiteral("AllowOriginE"), QStringLiteral("*"), QRect(96, 37, 249, 23),
                 QStringLiteral("Set value of \"Access-Control-Allow-Origin\" for server answer"));
    origin->setFont(Look::font(12, false));

    makeLabel(in, QStringLiteral("NETst"), QStringLiteral("HOST status:"), QPoint(8, 70));
    // No colour is set here, so it starts with StatusIndicator's default fill, the one for a
    // stopped server.
    auto *indicator = new StatusIndicator(in);
    indicator->setObjectName(QStringLiteral("NET_StatusIndicator"));
    indicator->setGeometry(95, 68, 50, 20);
    makeButton(in, QStringLiteral("WEBServerBT"), QStringLiteral("START Server"),
               QRect(189, 68, 156, 26),
               QStringLiteral("Start / Stop the remote communication server."));
    makePicture(in, QStringLiteral("ServerPic"), QRect(358, 0, 100, 100),
                QStringLiteral(":/pictures/server.png"));

    // Starts at y 103, just below the picture, which ends at 100.
    const GroupBox timeOut =
        makeGroupBox(in, QStringLiteral("TimeOutGB"), QStringLiteral("Command TimeOUT"),
                     QRect(0, 103, 463, 149), Heading::Yes);
    QTabWidget *pages =
        makePageControl(timeOut.inside, QStringLiteral("TimeOutPC"), QRect(0, 0, 459, 130));
    // Cards count from 0 here, so the page names run from DivT0TS to DivT3TS.
    for (int n = 0; n < 4; ++n) {
        QWidget *cardPage =
            addPage(pages, QStringLiteral("DivT%1TS").arg(n), QStringLiteral("Device %1").arg(n));
        // Qt disables controls added to a disabled parent, so the whole page stays off until the
        // page itself is enabled.
        cardPage->setEnabled(false);
        buildTimeOutPage(cardPage, n);
    }
    pages->setCurrentIndex(0);
}
