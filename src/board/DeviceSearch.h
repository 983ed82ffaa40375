#pragma once

#include <QObject>
#include <QString>

class Core;

// Finds the connected boards, makes exactly those cards available, and follows
// the operator opening and closing cards.
class DeviceSearch : public QObject
{
    Q_OBJECT
public:
    explicit DeviceSearch(Core &core);

    void SearchDevBTClick();
    // Runs on every change of a card's Open box, by the operator or by code.
    void CardEnableChange(int card);
    // The open cards as "0|3"; empty when none is open.
    QString SearchDevicesCmd() const;

private:
    Core &m_core;
};
