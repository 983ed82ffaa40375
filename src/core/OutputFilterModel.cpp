/*
 * Creates the filter and protection controls of one card. A filter's range starts as 0..255, every
 * output value, so a filter enabled before its limits are narrowed covers the whole output. The
 * blocked-value tables start all zero and are not filled here.
 */
#include "core/OutputFilterModel.h"

#include "core/ControlNames.h"

OutputFilterModel::OutputFilterModel(int card, QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("OutputFilters%1").arg(card));
    for (int output = 1; output <= 2; ++output) {
        for (int f = 1; f <= FiltersPerOutput; ++f) {
            AnalogFilter &row = filter(output, f);
            row.enabled =
                new BoolControl(QStringLiteral("DA%1%2CB%3").arg(output).arg(f).arg(card), this);
            row.low = new IntControl(ControlNames::filterLow(card, output, f), 0, 255, 0, this);
            row.high = new IntControl(ControlNames::filterHigh(card, output, f), 0, 255, 255, this);
        }
    }
    for (int k = 1; k <= 8; ++k)
        m_protection[k - 1] = new BoolControl(QStringLiteral("DD%1CB%2").arg(k).arg(card), this);
}
