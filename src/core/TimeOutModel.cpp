/*
 * Creates one card's time-out controls and leaves just the main box enabled. The time-out starts
 * at 30 seconds and each action's value at 0.
 */
#include "core/TimeOutModel.h"

TimeOutModel::TimeOutModel(int card, QObject *parent)
    : QObject(parent), enableBox(QStringLiteral("EnableTimeOutCB%1").arg(card), this),
      seconds(QStringLiteral("TimeOutSE%1").arg(card), 1, 600, 30, this)
{
    setObjectName(QStringLiteral("TimeOut%1").arg(card));
    // The order must match the Action enum, whose numbers index m_actions: names[2], "DO", belongs
    // to Digital = 2.
    static const char *const names[ActionCount] = {"AO1", "AO2", "DO"};
    for (int a = 0; a < ActionCount; ++a) {
        const QString name = QLatin1String(names[a]);
        m_actions[a].enabled =
            new BoolControl(QStringLiteral("EnableTimeOut%1CB%2").arg(name).arg(card), this);
        m_actions[a].value =
            new IntControl(QStringLiteral("%1TimeOutSE%2").arg(name).arg(card), 0, 255, 0, this);
        m_actions[a].enabled->setEnabled(false);
        m_actions[a].value->setEnabled(false);
    }
    seconds.setEnabled(false);
}
