#include "board/DeviceSearch.h"

#include "core/Core.h"
#include "server/ServerLifecycle.h"

DeviceSearch::DeviceSearch(Core &core) : m_core(core)
{
    // One shared handler for the four Open boxes; it runs inside the setter,
    // so a search that unticks a card sees the card closed at once.
    for (int n = 0; n < Core::CardCount; ++n)
        connect(
            &m_core.card(n).openBox, &BoolControl::changed, this,
            [this, n] { CardEnableChange(n); }, Qt::DirectConnection);
}

void DeviceSearch::SearchDevBTClick()
{
    m_core.server().setOpenCardFlag(false);
    for (int n = 0; n < Core::CardCount; ++n) {
        CardModel &card = m_core.card(n);
        card.openBox.setEnabled(false);
        card.openBox.setChecked(false);
        card.groupBox.setEnabled(false);
        card.timeOutPage.setEnabled(false);
    }

    // Only addresses 0 to 3 exist; other bits are not boards.
    const qint32 mask = m_core.driver().SearchDevices() & 0x0F;
    if (mask == 0) {
        m_core.log().append(m_core.texts().noDeviceFound);
        return;
    }
    for (int n = 0; n < Core::CardCount; ++n) {
        if (!(mask & (1 << n)))
            continue;
        CardModel &card = m_core.card(n);
        card.groupBox.setEnabled(true);
        card.openBox.setEnabled(true);
        card.timeOutPage.setEnabled(true);
        QString line = m_core.texts().cardFound;
        m_core.log().append(
            line.replace(QStringLiteral("%A"), QString::number(n), Qt::CaseInsensitive));
    }
    m_core.log().append(m_core.texts().statusChecked);
}

void DeviceSearch::CardEnableChange(int n)
{
    CardModel &card = m_core.card(n);
    if (card.isOpen()) {
        card.openBox.setEnabled(true);
        card.timeOutPage.setEnabled(true);
        card.configPage.setEnabled(true);
        m_core.server().setOpenCardFlag(true);
    } else {
        // The Open box stays enabled: a closed card is still available.
        card.timeOutPage.setEnabled(false);
        card.configPage.setEnabled(false);
    }

    for (int i = 0; i < Core::CardCount; ++i)
        if (m_core.card(i).isOpen())
            return;
    // The last open card was closed: a running server has nothing left to serve.
    m_core.server().setOpenCardFlag(false);
    if (m_core.server().indicatorGreen())
        m_core.lifecycle().WEBServerBTClick();
}

QString DeviceSearch::SearchDevicesCmd() const
{
    QStringList open;
    for (int n = 0; n < Core::CardCount; ++n)
        if (m_core.card(n).isOpen())
            open << QString::number(n);
    return open.join(u'|');
}
