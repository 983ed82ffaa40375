/*
 * Keeps each card's blocked-value tables in step with its analog output filters and carries out
 * the button operations of the configuration pages. Apart from the tables, the operations only set
 * controls; the changed signals connected in the constructor then lead to FilterBoundsChanged()
 * and RebuildBlockedValues(). Code that sets filter controls therefore has to mind the order,
 * since changing a bound unticks its filter.
 */
#include "supervision/ChannelConfiguration.h"

#include "core/CardModel.h"

// The lambdas copy the card, output and filter numbers, so each connection keeps its own after the
// loops have moved on.
ChannelConfiguration::ChannelConfiguration(const CardModels &cards) : m_cards(cards)
{
    for (int card = 0; card < CardCount; ++card) {
        OutputFilterModel &filters = m_cards.at(card)->outputFilters;
        for (int output = 1; output <= 2; ++output) {
            for (int f = 1; f <= OutputFilterModel::FiltersPerOutput; ++f) {
                const AnalogFilter &row = filters.filter(output, f);
                connect(row.enabled, &BoolControl::changed, this,
                        [this, card] { RebuildBlockedValues(card); });
                const auto boundsChanged = [this, card, output, f] {
                    FilterBoundsChanged(card, output, f);
                };
                connect(row.low, &IntControl::changed, this, boundsChanged);
                connect(row.high, &IntControl::changed, this, boundsChanged);
            }
        }
    }
}

void ChannelConfiguration::RebuildBlockedValues(int card)
{
    OutputFilterModel &filters = m_cards.at(card)->outputFilters;
    for (int output = 1; output <= 2; ++output) {
        BlockedValueTable &table = filters.blockedValues(output);
        // Starting from zero keeps overlaps right: with filters 10..20 and 15..30, unticking the
        // first still leaves 15..30 blocked.
        table.fill(0);
        for (int f = 1; f <= OutputFilterModel::FiltersPerOutput; ++f) {
            const AnalogFilter &row = filters.filter(output, f);
            if (!row.enabled->isChecked())
                continue;
            // Both ends are included, so Low = High blocks one value. The bounds index the table
            // directly and must stay within its size.
            for (int v = row.low->value(); v <= row.high->value(); ++v)
                table[v] = 1;
        }
    }
}

// Raising Low to 200 while High is 150 unticks the filter and puts Low back to 150. Unticking a
// ticked box also rebuilds the tables through its changed signal.
void ChannelConfiguration::FilterBoundsChanged(int card, int output, int filter)
{
    const AnalogFilter &row = m_cards.at(card)->outputFilters.filter(output, filter);
    // The filter's old values are released at once; the operator re-checks
    // the box after editing the range.
    row.enabled->setChecked(false);
    // This raises the handler once more, which then finds Low = High.
    if (row.low->value() > row.high->value())
        row.low->setValue(row.high->value());
}

void ChannelConfiguration::ClearAnalogFilter(int card)
{
    OutputFilterModel &filters = m_cards.at(card)->outputFilters;
    for (int output = 1; output <= 2; ++output)
        for (int f = 1; f <= OutputFilterModel::FiltersPerOutput; ++f)
            filters.filter(output, f).enabled->setChecked(false);
}

void ChannelConfiguration::SetAnalogFilter(int card)
{
    OutputFilterModel &filters = m_cards.at(card)->outputFilters;
    // The bounds come before the boxes, because every change of a bound unticks its filter and
    // would undo an earlier tick.
    for (int output = 1; output <= 2; ++output) {
        filters.filter(output, 1).low->setValue(0);
        filters.filter(output, 1).high->setValue(255);
    }
    // With filter 1 ticked over 0..255, all 256 values of each output end up blocked.
    for (int output = 1; output <= 2; ++output)
        for (int f = 1; f <= OutputFilterModel::FiltersPerOutput; ++f)
            filters.filter(output, f).enabled->setChecked(f == 1);
}

void ChannelConfiguration::EnableAllAnalogIN(int card)
{
    // The boxes mean "reading disabled", so enabling clears them.
    for (BoolControl *box : m_cards.at(card)->analogReadDisabled)
        box->setChecked(false);
}

void ChannelConfiguration::DisableAllAnalogIN(int card)
{
    for (BoolControl *box : m_cards.at(card)->analogReadDisabled)
        box->setChecked(true);
}

void ChannelConfiguration::EnableAllDigitIN(int card)
{
    for (BoolControl *box : m_cards.at(card)->digitalReadDisabled)
        box->setChecked(false);
}

void ChannelConfiguration::DisableAllDigitIN(int card)
{
    for (BoolControl *box : m_cards.at(card)->digitalReadDisabled)
        box->setChecked(true);
}

void ChannelConfiguration::ClearDigitalFilter(int card)
{
    for (int k = 1; k <= 8; ++k)
        m_cards.at(card)->outputFilters.protectionBox(k)->setChecked(false);
}

void ChannelConfiguration::SetDigitalFilter(int card)
{
    // Protection boxes count from 1, unlike the cards.
    for (int k = 1; k <= 8; ++k)
        m_cards.at(card)->outputFilters.protectionBox(k)->setChecked(true);
}
