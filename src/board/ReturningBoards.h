#pragma once

#include "board/BoardDriver.h"
#include "core/Cards.h"

#include <QObject>

#include <array>

class CardModel;
class ProtocolLog;

// Serves a board again when it is plugged back in while its card is open
// (unplugged by mistake, a loose cable, a power cut of a hub): the board is
// opened at once, gets the outputs and debounce times it had, and the
// protocol log says so in one line. Boards of cards that are not open are
// left to the operator's search. Also headless, where nobody can search.
class ReturningBoards : public QObject
{
    Q_OBJECT
public:
    ReturningBoards(BoardDriver &driver, const CardModels &cards, ProtocolLog &log,
                    QObject *parent = nullptr);
    ~ReturningBoards() override;

    // What the driver reports when a board arrives.
    void arrived(int address);

private:
    BoardDriver &m_driver;
    CardModels m_cards;
    ProtocolLog &m_log;
};
