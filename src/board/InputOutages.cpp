/*
 * Turns the driver's reports on a board's inputs into one log line and one signal at each end of
 * an outage. changed() opens the episode at once, while settled() closes it when the board's timer
 * has run out without another stop report. m_stopped carries the state between the two, so
 * repeated stop reports stay silent.
 */
#include "board/InputOutages.h"

#include "core/IntervalTimer.h"
#include "core/ProtocolLog.h"

InputOutages::InputOutages(BoardDriver &driver, ProtocolLog &log, TimerSource &timers,
                           QObject *parent)
    : QObject(parent), m_driver(driver), m_log(log)
{
    for (int address = 0; address < BoardCount; ++address) {
        m_settle[address] = timers.create(QStringLiteral("InputsSettle%1").arg(address), this);
        connect(m_settle[address], &IntervalTimer::timeout, this,
                [this, address] { settled(address); });
    }
    m_driver.setInputFlowHandler([this](qint32 address, bool coming, const QString &fault) {
        changed(address, coming, fault);
    });
}

InputOutages::~InputOutages()
{
    // The handler captures this, so it must not outlive the object.
    m_driver.setInputFlowHandler({});
}

void InputOutages::changed(int address, bool coming, const QString &fault)
{
    if (address < 0 || address >= BoardCount)
        return;
    if (coming) {
        if (m_stopped[address])
            m_settle[address]->start(SettleMs);
        return;
    }
    // A stop during the wait cancels it: inputs back at 0 ms and gone at 600 ms stay in the same
    // episode.
    m_settle[address]->stop();
    if (m_stopped[address])
        return;
    m_stopped[address] = true;
    m_log.append(QStringLiteral("K8055 Card Addr. %1: inputs stopped coming (%2): reads answer 0 "
                                "until they are back")
                     .arg(address)
                     .arg(fault));
    emit inputsOutChanged(address, true);
}

void InputOutages::settled(int address)
{
    // Stopped here so that one wait ends the episode once, even if the timer repeats.
    m_settle[address]->stop();
    m_stopped[address] = false;
    m_log.append(QStringLiteral("K8055 Card Addr. %1: inputs are back").arg(address));
    emit inputsOutChanged(address, false);
}
