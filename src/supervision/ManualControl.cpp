#include "supervision/ManualControl.h"

#include "core/Core.h"
#include "core/ManualWriteGuard.h"

ManualControl::ManualControl(Core &core) : m_core(core)
{
    for (int card = 0; card < Core::CardCount; ++card) {
        ManualOutputModel &manual = m_core.card(card).manualOutputs;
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
    if (!m_core.manualWrite())
        return;
    ManualOutputModel &manual = m_core.card(card).manualOutputs;
    const int position = manual.scrollBar(channel).value();
    manual.valueBox(channel).setText(QString::number(position));
    m_core.driver().SetCurrentDevice(card);
    m_core.driver().OutputAnalogChannel(channel, position);
}

void ManualControl::DigitalOutputsChanged(int card)
{
    if (!m_core.manualWrite())
        return;
    const int value = m_core.card(card).manualOutputs.digitalValue();
    m_core.driver().SetCurrentDevice(card);
    m_core.driver().WriteAllDigital(value);
}

void ManualControl::ClearAllAnalog(int card)
{
    m_core.driver().SetCurrentDevice(card);
    m_core.driver().ClearAllAnalog();
    ManualOutputModel &manual = m_core.card(card).manualOutputs;
    ManualWriteGuard guard(m_core);
    for (int c = 1; c <= 2; ++c)
        manual.scrollBar(c).setValue(0);
    for (int c = 1; c <= 2; ++c)
        manual.valueBox(c).setText(QStringLiteral("0"));
}

void ManualControl::ClearAllDigital(int card)
{
    m_core.driver().SetCurrentDevice(card);
    m_core.driver().ClearAllDigital();
    ManualOutputModel &manual = m_core.card(card).manualOutputs;
    // Without the flag the eight unchecks would write the board eight more times.
    ManualWriteGuard guard(m_core);
    for (int k = 1; k <= 8; ++k)
        manual.digitBox(k).setChecked(false);
}

void ManualControl::showWrittenValues(int card, int analog1, int analog2, int digital)
{
    ManualOutputModel &manual = m_core.card(card).manualOutputs;
    ManualWriteGuard guard(m_core);
    const int analog[2] = {analog1, analog2};
    for (int c = 1; c <= 2; ++c) {
        if (analog[c - 1] < 0)
            continue;
        manual.scrollBar(c).setValue(analog[c - 1]);
        manual.valueBox(c).setText(QString::number(analog[c - 1]));
    }
    if (digital >= 0)
        for (int k = 1; k <= 8; ++k)
            manual.digitBox(k).setChecked((digital >> (k - 1)) & 1);
}
