/*
 * Builds the framed log view with its clear button and hands the view back, so that the caller can
 * feed it lines.
 */
#include "app/window/ProtocolPage.h"

#include "app/window/LogView.h"
#include "app/window/WindowLook.h"

#include <QGroupBox>

LogView *buildProtocolPage(QWidget *page)
{
    const GroupBox panel =
        makeGroupBox(page, QStringLiteral("InetPanelGB2"), QStringLiteral("Protocol"),
                     QRect(0, 3, 467, 267), Heading::Yes);
    // The panel's inner widget owns the view as its parent; callers must not delete the returned
    // pointer.
    auto *log = new LogView(panel.inside);
    log->setObjectName(QStringLiteral("TextWindow"));
    log->setFont(Look::font(11, false));
    log->setGeometry(2, 5, 456, 212);
    makeButton(panel.inside, QStringLiteral("ClearProtocolBT"), QStringLiteral("Clear Protocol"),
               QRect(300, 220, 156, 26), QStringLiteral("Delete all entries in the log"));
    return log;
}
