/*
 * Reopens a board that arrives again while its card is still open, and logs its return only when
 * the driver reports success.
 */
#include "board/ReturningBoards.h"

#include "core/CardModel.h"
#include "core/ProtocolLog.h"

ReturningBoards::ReturningBoards(BoardDriver &driver, const CardModels &cards, ProtocolLog &log,
                                 QObject *parent)
    : QObject(parent), m_driver(driver), m_cards(cards), m_log(log)
{
    m_driver.setArrivalHandler([this](qint32 address) { arrived(address); });
}

ReturningBoards::~ReturningBoards()
{
    // The handler captures this, so it is taken out before the object goes.
    m_driver.setArrivalHandler({});
}

void ReturningBoards::arrived(int address)
{
    // The range test comes first because address indexes m_cards.
    if (address < 0 || address >= CardCount || !m_cards[address]->isOpen())
        return;
    if (m_driver.reopenDevice(address))
        m_log.append(QStringLiteral("K8055 Card Addr. %1 is back: outputs and debounce times "
                                    "restored")
                         .arg(address));
}
