/*
 * Gathers the card and server models under one parent object.
 */
#include "core/ControlModels.h"

ControlModels::ControlModels(QObject *parent) : QObject(parent)
{
    m_server.setParent(this);
    for (int i = 0; i < CardCount; ++i)
        m_cards[i] = new CardModel(i, this);
}
