/*
 * Builds one card's manual output controls, with the channel or output and the card number in each
 * control's name, and reads the digit boxes back as one number. Boxes can change at any time, so
 * nothing is cached.
 */
#include "core/ManualOutputModel.h"

ManualOutputModel::ManualOutputModel(int card, QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("ManualOutputs%1").arg(card));
    for (int c = 1; c <= 2; ++c) {
        m_scrollBars[c - 1] =
            new IntControl(QStringLiteral("channel%1SB%2").arg(c).arg(card), 0, 255, 0, this);
        m_valueBoxes[c - 1] = new TextControl(QStringLiteral("channel%1ED%2").arg(c).arg(card),
                                              QStringLiteral("0"), -1, this);
    }
    for (int k = 1; k <= 8; ++k)
        m_digitBoxes[k - 1] = new BoolControl(QStringLiteral("digit%1CB%2").arg(k).arg(card), this);
}

int ManualOutputModel::digitalValue() const
{
    int value = 0;
    // Box k + 1 carries bit k: with boxes 1 and 3 ticked the result is 1 + 4 = 5.
    for (int k = 0; k < 8; ++k)
        if (m_digitBoxes[k]->isChecked())
            value |= 1 << k;
    return value;
}
