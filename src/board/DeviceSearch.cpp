#include "board/DeviceSearch.h"

#include "board/BoardDriver.h"
#include "core/CardModel.h"
#include "core/MessageTexts.h"
#include "core/ProtocolLog.h"
#include "core/ServerModel.h"

DeviceSearch::DeviceSearch(const CardModels &cards, ServerModel &server, BoardDriver &driver,
                           ProtocolLog &log, const MessageTexts &texts)
    : m_cards(cards), m_server(server), m_driver(driver), m_log(log), m_texts(texts)
{
    // One shared handler for the four Open boxes; it runs inside the setter,
    // so a search that unticks a card sees the card closed at once.
    for (int n = 0; n < CardCount; ++n)
        connect(
            &m_cards[n]->openBox, &BoolControl::changed, this, [this, n] { CardEnableChange(n); },
            Qt::DirectConnection);
}

void DeviceSearch::SearchDevBTClick()
{
    m_server.setOpenCardFlag(false);
    for (int n = 0; n < CardCount; ++n) {
        CardModel &card = *m_cards[n];
        card.openBox.setEnabled(false);
        card.openBox.setChecked(false);
        card.groupBox.setEnabled(false);
        card.timeOutPage.setEnabled(false);
    }

    // Only addresses 0 to 3 exist; other bits are not boards.
    const qint32 mask = m_driver.SearchDevices() & 0x0F;
    if (mask == 0) {
        m_log.append(m_texts.noDeviceFound);
        return;
    }
    for (int n = 0; n < CardCount; ++n) {
        if (!(mask & (1 << n)))
            continue;
        CardModel &card = *m_cards[n];
        card.groupBox.setEnabled(true);
        card.openBox.setEnabled(true);
        card.timeOutPage.setEnabled(true);
        QString line = m_texts.cardFound;
        m_log.append(line.replace(QStringLiteral("%A"), QString::number(n), Qt::CaseInsensitive));
    }
    m_log.append(m_texts.statusChecked);
}

void DeviceSearch::CardEnableChange(int n)
{
    CardModel &card = *m_cards[n];
    if (card.isOpen()) {
        card.openBox.setEnabled(true);
        card.timeOutPage.setEnabled(true);
        card.configPage.setEnabled(true);
        m_server.setOpenCardFlag(true);
    } else {
        // The Open box stays enabled: a closed card is still available.
        card.timeOutPage.setEnabled(false);
        card.configPage.setEnabled(false);
    }

    for (int i = 0; i < CardCount; ++i)
        if (m_cards[i]->isOpen())
            return;
    // The last open card was closed: a running server has nothing left to serve.
    m_server.setOpenCardFlag(false);
    emit lastCardClosed();
}

QString DeviceSearch::SearchDevicesCmd() const
{
    QStringList open;
    for (int n = 0; n < CardCount; ++n)
        if (m_cards[n]->isOpen())
            open << QString::number(n);
    return open.join(u'|');
}
