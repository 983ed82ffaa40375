#include "core/OutputFilterModel.h"

int OutputFilterModel::boundNumber(int card, int output, int filter)
{
    // The bound spin edits are numbered across all cards, and not regularly:
    // card 3 continues at 20 and then 30.
    static constexpr int numbers[4][2][FiltersPerOutput] = {
        {{11, 12, 13}, {21, 22, 23}},
        {{14, 15, 16}, {24, 25, 26}},
        {{17, 18, 19}, {27, 28, 29}},
        {{20, 30, 31}, {32, 33, 34}},
    };
    return numbers[card][output - 1][filter - 1];
}

OutputFilterModel::OutputFilterModel(int card, QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("OutputFilters%1").arg(card));
    for (int output = 1; output <= 2; ++output) {
        for (int f = 1; f <= FiltersPerOutput; ++f) {
            const int number = boundNumber(card, output, f);
            AnalogFilter &row = filter(output, f);
            row.enabled =
                new BoolControl(QStringLiteral("DA%1%2CB%3").arg(output).arg(f).arg(card), this);
            row.low = new IntControl(QStringLiteral("DAL%1").arg(number), 0, 255, 0, this);
            row.high = new IntControl(QStringLiteral("DAH%1").arg(number), 0, 255, 255, this);
        }
    }
    for (int k = 1; k <= 8; ++k)
        m_protection[k - 1] = new BoolControl(QStringLiteral("DD%1CB%2").arg(k).arg(card), this);
}
