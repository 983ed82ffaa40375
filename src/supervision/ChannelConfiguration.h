#pragma once

#include "core/Cards.h"

#include <QObject>

// The handlers of a card's configuration pages: read-disable buttons, the
// digital output protection buttons, and the analog output filters with their
// blocked-value tables. Every operation takes the card index; the window binds
// each card's buttons to them.
class ChannelConfiguration : public QObject
{
    Q_OBJECT
public:
    // Connects the filters' enable boxes and bounds of every card, so that the
    // tables follow any change, by the operator, the settings file or code.
    explicit ChannelConfiguration(const CardModels &cards);

    // Both tables of the card := the union of its enabled filter ranges.
    void RebuildBlockedValues(int card);
    // A bound of a filter changed: the filter is unchecked, and High wins
    // over a Low above it.
    void FilterBoundsChanged(int card, int output, int filter);

    // ClearAnalogFilterBT{s}: uncheck all six filters, bounds kept.
    void ClearAnalogFilter(int card);
    // SetAnalogFilterBT{s}: filter 1 of each output covers 0..255 and is on,
    // filters 2 and 3 are off.
    void SetAnalogFilter(int card);

    void EnableAllAnalogIN(int card);
    void DisableAllAnalogIN(int card);
    void EnableAllDigitIN(int card);
    void DisableAllDigitIN(int card);
    // ClearDigitalFilterBT{t} / SetDigitalFilterBT{t}: all eight protection
    // boxes off / on.
    void ClearDigitalFilter(int card);
    void SetDigitalFilter(int card);

private:
    CardModels m_cards;
};
