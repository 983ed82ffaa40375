/*
 * Puts a card's outputs into their configured state when its timer runs out before the next
 * restart. Each card has its own timer, restarted by RestartTimeOut and stopped on expiry. Expiry
 * first emits expiring, then writes the enabled actions through the driver, moves the manual page
 * to match and logs the event. The remaining handlers only decide which settings can be edited.
 */
#include "supervision/TimeOutWatchdog.h"

#include "board/BoardDriver.h"
#include "core/CardModel.h"
#include "core/IntervalTimer.h"
#include "core/ProtocolLog.h"
#include "supervision/ManualControl.h"

TimeOutWatchdog::TimeOutWatchdog(const CardModels &cards, BoardDriver &driver,
                                 ManualControl &manual, ProtocolLog &log, TimerSource &timers)
    : m_cards(cards), m_driver(driver), m_manual(manual), m_log(log)
{
    for (int card = 0; card < CardCount; ++card) {
        m_timers[card] = timers.create(QStringLiteral("TimeOUT%1").arg(card), this);
        connect(m_timers[card], &IntervalTimer::timeout, this,
                [this, card] { TimeOutExpired(card); });
        TimeOutModel &model = m_cards.at(card)->timeOut;
        connect(&model.enableBox, &BoolControl::changed, this,
                [this, card] { MainEnableChanged(card); });
        for (int a = 0; a < TimeOutModel::ActionCount; ++a)
            connect(model.action(a).enabled, &BoolControl::changed, this,
                    [this, card, a] { ActionEnableChanged(card, a); });
    }
}

void TimeOutWatchdog::RestartTimeOut(int card)
{
    IntervalTimer &watch = timer(card);
    // Stopping comes first and without a condition, so a card whose box is unticked ends up
    // disarmed even if a period was running.
    watch.stop();
    const TimeOutModel &model = m_cards.at(card)->timeOut;
    // The setting is in seconds and the timer takes milliseconds: 30 becomes 30000.
    if (model.enableBox.isChecked())
        watch.start(model.seconds.value() * 1000);
}

void TimeOutWatchdog::TimeOutExpired(int card)
{
    emit expiring(card);
    TimeOutModel &model = m_cards.at(card)->timeOut;
    BoardDriver &driver = m_driver;
    // Straight to the board: neither the filters nor the protected outputs
    // hold back the safe state.
    driver.SetCurrentDevice(card);
    // -1 marks an output that is not written; showWrittenValues leaves the controls of such an
    // output alone.
    int written[TimeOutModel::ActionCount] = {-1, -1, -1};
    for (int c = 1; c <= 2; ++c) {
        // Outputs count from 1 and actions from 0, so output 2 uses action 1.
        const TimeOutAction &action = model.action(c - 1);
        if (action.enabled->isChecked()) {
            written[c - 1] = action.value->value();
            driver.OutputAnalogChannel(c, written[c - 1]);
        }
    }
    const TimeOutAction &digital = model.action(TimeOutModel::Digital);
    if (digital.enabled->isChecked()) {
        // The call to showWrittenValues reads this entry as written[2], so TimeOutModel::Digital
        // has to stay 2.
        written[TimeOutModel::Digital] = digital.value->value();
        driver.WriteAllDigital(written[TimeOutModel::Digital]);
    }
    // The manual page shows what the outputs now hold. Otherwise a remote
    // command for the value its scroll bar still showed would write nothing
    // and leave the output at the safe value.
    m_manual.showWrittenValues(card, written[0], written[1], written[2]);
    m_log.append(QStringLiteral("...TimeOUT %1...").arg(card));
    // Once per silence: the next command arms it again.
    timer(card).stop();
}

void TimeOutWatchdog::MainEnableChanged(int card)
{
    TimeOutModel &model = m_cards.at(card)->timeOut;
    const bool on = model.enableBox.isChecked();
    model.seconds.setEnabled(on);
    for (int a = 0; a < TimeOutModel::ActionCount; ++a) {
        model.action(a).enabled->setEnabled(on);
        // A value needs both boxes ticked. ActionEnableChanged applies the same rule, so the order
        // in which the two boxes are ticked does not matter.
        model.action(a).value->setEnabled(on && model.action(a).enabled->isChecked());
    }
}

void TimeOutWatchdog::ActionEnableChanged(int card, int action)
{
    TimeOutModel &model = m_cards.at(card)->timeOut;
    const TimeOutAction &a = model.action(action);
    a.value->setEnabled(a.enabled->isChecked() && model.enableBox.isChecked());
}

bool TimeOutWatchdog::isArmed(int card) const
{
    return m_timers.at(card)->isActive();
}
