/*
 * Draws a coloured rectangle with a black border and asks for a repaint when its colour changes.
 */
#include "app/window/StatusIndicator.h"

#include <QPainter>

StatusIndicator::StatusIndicator(QWidget *parent) : QWidget(parent) {}

void StatusIndicator::setFillColour(const QColor &colour)
{
    if (m_fill == colour)
        return;
    m_fill = colour;
    update();
}

void StatusIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // At 50 by 20 pixels the fill is 46 by 16.
    painter.fillRect(rect().adjusted(2, 2, -2, -2), m_fill);
}
