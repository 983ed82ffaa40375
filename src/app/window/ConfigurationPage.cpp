/*
 * Builds two levels of tabs: an outer control with a page per card, and in each of those an inner
 * control with the five kinds of page. The outer loop hands every card page to buildCardPage,
 * which walks a table that pairs a page kind with its caption and builder function. The card
 * number travels down through all the calls, because the control names are formed from it.
 */
#include "app/window/ConfigurationPage.h"

#include "app/window/CardPages.h"
#include "app/window/WindowLook.h"
#include "core/ControlNames.h"

#include <QGroupBox>
#include <QTabWidget>

using ControlNames::CardPage;

namespace
{

void buildCardPage(QWidget *cardPage, int card)
{
    QTabWidget *inner =
        makePageControl(cardPage, QStringLiteral("CardsConfig%1").arg(card), QRect(0, 0, 454, 219));
    struct PageKind {
        CardPage page;
        const char *caption;
        void (*build)(QWidget *, int);
    };
    // The row order is the tab order. A new kind of page needs a row here and a builder with the
    // same signature.
    static const PageKind kinds[] = {
        {CardPage::AnalogInputs, "Analog-INs", buildAnalogInputsPage},
        {CardPage::AnalogOutputs, "Analog-OUTs", buildAnalogOutputsPage},
        {CardPage::DigitalInputs, "Digital-INs", buildDigitalInputsPage},
        {CardPage::DigitalOutputs, "Digital-OUTs", buildDigitalOutputsPage},
        {CardPage::Manual, "Manual Control", buildManualControlPage},
    };
    for (const PageKind &kind : kinds) {
        QWidget *page = addPage(inner, ControlNames::cardPage(card, kind.page),
                                QString::fromLatin1(kind.caption));
        kind.build(page, card);
    }
    // Selects by the enum's number, not by table row, so Manual's value must equal its row counted
    // from 0, which is 4.
    inner->setCurrentIndex(int(CardPage::Manual));
}

} // namespace

void buildConfigurationPage(QWidget *page)
{
    const GroupBox panel =
        makeGroupBox(page, QStringLiteral("InetPanelGB1"), QStringLiteral("K8055 Configuration"),
                     QRect(0, 3, 467, 267), Heading::Yes);
    QTabWidget *cards =
        makePageControl(panel.inside, QStringLiteral("PageControl1"), QRect(0, 5, 462, 247));
    for (int n = 0; n < 4; ++n) {
        QWidget *cardPage =
            addPage(cards, QStringLiteral("ConD%1TS").arg(n), QStringLiteral("Device %1").arg(n));
        // Disabling the page also disables the controls that buildCardPage puts into it next, so a
        // card's settings stay locked until its page is enabled.
        cardPage->setEnabled(false);
        buildCardPage(cardPage, n);
    }
    cards->setCurrentIndex(0);
}
