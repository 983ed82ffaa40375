#pragma once

#include "core/Cards.h"

#include <QObject>

class BoardDriver;
class ManualWriteFlag;

// The "Manual Control" page of every card: moving a scroll bar or ticking a
// digit box writes the board while the manual-write flag is set. Remote
// commands and generators write single analog values through the same scroll
// bars, so this is where those values reach the board.
class ManualControl : public QObject
{
    Q_OBJECT
public:
    // Connects the scroll bars and digit boxes of every card.
    ManualControl(const CardModels &cards, BoardDriver &driver, ManualWriteFlag &manualWrite);

    // channel{c}SB{n} moved: show the position and write the output.
    void AnalogOutputChanged(int card, int channel);
    // A digit{k}CB{n} changed: write all eight outputs from the boxes.
    void DigitalOutputsChanged(int card);
    // ClearAllAnalogBT{n}: both outputs to 0 in one call, bars and boxes follow.
    void ClearAllAnalog(int card);
    // ClearAllDigitalBT{n}: all outputs off in one call, boxes follow.
    void ClearAllDigital(int card);

    // Moves the page to values that were written to the board some other way,
    // without writing them again. value < 0 leaves that output's controls alone.
    void showWrittenValues(int card, int analog1, int analog2, int digital);

private:
    CardModels m_cards;
    BoardDriver &m_driver;
    ManualWriteFlag &m_manualWrite;
};
