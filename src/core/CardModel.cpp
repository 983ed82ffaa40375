/*
 * Builds one card's controls, each named from the card index and parented to the CardModel, so a
 * search by object name from the card or an ancestor reaches them.
 */
#include "core/CardModel.h"

#include "core/ControlNames.h"

CardModel::CardModel(int index, QObject *parent)
    : QObject(parent), openBox(QStringLiteral("Card%1EnbCB").arg(index), this),
      groupBox(QStringLiteral("CardEnbGB%1").arg(index), this),
      timeOutPage(QStringLiteral("DivT%1TS").arg(index), this),
      configPage(QStringLiteral("ConD%1TS").arg(index), this),
      foundLabel(ControlNames::forCard(QStringLiteral("CKeyLA{s}"), index),
                 QStringLiteral("K8055 - Addr. %1 found").arg(index), -1, this),
      outputFilters(index, this), manualOutputs(index, this), timeOut(index, this), m_index(index)
{
    setObjectName(QStringLiteral("Card%1").arg(index));
    // The window opens with every card not found.
    openBox.setEnabled(false);
    // A Control starts enabled, so each of these needs its own call.
    groupBox.setEnabled(false);
    timeOutPage.setEnabled(false);
    configPage.setEnabled(false);

    // k counts from 0 but the names count from 1: k = 0 on card 2 gives AnalogIN1CB2.
    for (int k = 0; k < 2; ++k)
        analogReadDisabled[k] =
            new BoolControl(QStringLiteral("AnalogIN%1CB%2").arg(k + 1).arg(index), this);
    for (int k = 0; k < 5; ++k)
        digitalReadDisabled[k] =
            new BoolControl(QStringLiteral("DigitIN%1CB%2").arg(k + 1).arg(index), this);
}
