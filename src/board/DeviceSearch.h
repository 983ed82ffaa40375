#pragma once

#include "core/Cards.h"

#include <QObject>
#include <QString>

class BoardDriver;
class ProtocolLog;
class ServerModel;
struct MessageTexts;

// Finds the connected boards, makes exactly those cards available, and follows
// the operator opening and closing cards. The server model learns whether a
// card is open, which a start needs.
class DeviceSearch : public QObject
{
    Q_OBJECT
public:
    DeviceSearch(const CardModels &cards, ServerModel &server, BoardDriver &driver,
                 ProtocolLog &log, const MessageTexts &texts);

    void SearchDevBTClick();
    // Runs on every change of a card's Open box, by the operator or by code.
    void CardEnableChange(int card);
    // The open cards as "0|3"; empty when none is open.
    QString SearchDevicesCmd() const;

signals:
    // The last open card was closed, inside the change of its Open box.
    void lastCardClosed();

private:
    CardModels m_cards;
    ServerModel &m_server;
    BoardDriver &m_driver;
    ProtocolLog &m_log;
    const MessageTexts &m_texts;
};
