/*
 * Carries control changes to the board and, in the other direction, shows board writes on the
 * controls. A changed scroll bar or digit box signals its handler, which returns while the
 * manual-write flag is off and otherwise selects the card and writes. The clear operations write
 * the board themselves, and showWrittenValues follows a write made elsewhere. Both then move the
 * controls under a ManualWriteGuard, so the resulting signals do not write again.
 */
#include "supervision/ManualControl.h"

#include "board/BoardDriver.h"
#include "core/CardModel.h"
#include "core/ManualWriteGuard.h"

ManualControl::ManualControl(const CardModels &cards, BoardDriver &driver,
                             ManualWriteFlag &manualWrite)
    : m_cards(cards), m_driver(driver), m_manualWrite(manualWrite)
{
    for (int card = 0; card < CardCount; ++card) {
        ManualOutputModel &manual = m_cards.at(card)->manualOutputs;
        for (int c = 1; c <= 2; ++c)
            connect(&manual.scrollBar(c), &IntControl::changed, this,
                    [this, card, c] { AnalogOutputChanged(card, c); });
        for (int k = 1; k <= 8; ++k)
            connect(&manual.digitBox(k), &BoolControl::changed, this,
                    [this, card] { DigitalOutputsChanged(card); });
    }
}

void ManualControl::AnalogOutputChanged(int card, int channel)
{
    // The return comes before the text update too, so code that moves a bar under the guard has to
    // set the value box itself.
    if (!m_manualWrite.isOn())
        return;
    ManualOutputModel &manual = m_cards.at(card)->manualOutputs;
    const int position = manual.scrollBar(channel).value();
    manual.valueBox(channel).setText(QString::number(position));
    // The write call carries no card number, so the card must be selected just before it.
    m_driver.SetCurrentDevice(card);
    m_driver.OutputAnalogChannel(channel, position);
}

void ManualControl::DigitalOutputsChanged(int card)
{
    if (!m_manualWrite.isOn())
        return;
    const int value = m_cards.at(card)->manualOutputs.digitalValue();
    m_driver.SetCurrentDevice(card);
    m_driver.WriteAllDigital(value);
}

void ManualControl::ClearAllAnalog(int card)
{
    m_driver.SetCurrentDevice(card);
    m_driver.ClearAllAnalog();
    ManualOutputModel &manual = m_cards.at(card)->manualOutputs;
    // Lives to the end of the function and so covers both loops below; the board has already been
    // cleared by then.
    ManualWriteGuard guard(m_manualWrite);
    for (int c = 1; c <= 2; ++c)
        manual.scrollBar(c).setValue(0);
    for (int c = 1; c <= 2; ++c)
        manual.valueBox(c).setText(QStringLiteral("0"));
}

void ManualControl::ClearAllDigital(int card)
{
    m_driver.SetCurrentDevice(card);
    m_driver.ClearAllDigital();
    ManualOutputModel &manual = m_cards.at(card)->manualOutputs;
    // Without the flag the eight unchecks would write the board eight more times.
    ManualWriteGuard guard(m_manualWrite);
    for (int k = 1; k <= 8; ++k)
        manual.digitBox(k).setChecked(false);
}

void ManualControl::showWrittenValues(int card, int analog1, int analog2, int digital)
{
    ManualOutputModel &manual = m_cards.at(card)->manualOutputs;
    ManualWriteGuard guard(m_manualWrite);
    const int analog[2] = {analog1, analog2};
    for (int c = 1; c <= 2; ++c) {
        if (analog[c - 1] < 0)
            continue;
        manual.scrollBar(c).setValue(analog[c - 1]);
        manual.valueBox(c).setText(QString::number(analog[c - 1]));
    }
    // Bit k-1 belongs to box k: 5 (binary 101) ticks boxes 1 and 3 and unticks the other six.
    if (digital >= 0)
        for (int k = 1; k <= 8; ++k)
            manual.digitBox(k).setChecked((digital >> (k - 1)) & 1);
}
