#pragma once

#include "core/CardModel.h"
#include "core/Cards.h"
#include "core/Control.h"
#include "core/ServerModel.h"

#include <QObject>

// The models of every operator control: the four cards', the server's and the
// automatic-start box. They all descend from this one object, so the settings
// file, the language file and the window find each by its control name.
class ControlModels : public QObject
{
    Q_OBJECT
public:
    explicit ControlModels(QObject *parent = nullptr);

    CardModel &card(int index) { return *m_cards.at(index); }
    const CardModel &card(int index) const { return *m_cards.at(index); }
    const CardModels &cards() const { return m_cards; }
    ServerModel &server() { return m_server; }
    const ServerModel &server() const { return m_server; }
    // NextStartCB: re-open the cards and restart the server at the next start.
    BoolControl &nextStartBox() { return m_nextStart; }

private:
    CardModels m_cards{};
    ServerModel m_server;
    BoolControl m_nextStart{QStringLiteral("NextStartCB"), this};
};
