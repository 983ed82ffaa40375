#pragma once

#include <QObject>

class Core;

// Per card command time-out: outputs go to a safe state when the remote user
// goes silent.
class TimeOutWatchdog : public QObject
{
    Q_OBJECT
public:
    explicit TimeOutWatchdog(Core &core);

    // Called by the request path for every command of a card.
    void RestartTimeOut(int card);

private:
    Core &m_core;
};
