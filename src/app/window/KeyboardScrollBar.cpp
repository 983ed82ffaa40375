#include "app/window/KeyboardScrollBar.h"

#include <QKeyEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

KeyboardScrollBar::KeyboardScrollBar(QWidget *parent) : QScrollBar(Qt::Horizontal, parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void KeyboardScrollBar::keyPressEvent(QKeyEvent *event)
{
    int target = value();
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        target -= singleStep();
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        target += singleStep();
        break;
    case Qt::Key_PageDown:
        target -= KeyPageStep;
        break;
    case Qt::Key_PageUp:
        target += KeyPageStep;
        break;
    case Qt::Key_Home:
        target = minimum();
        break;
    case Qt::Key_End:
        target = maximum();
        break;
    default:
        QScrollBar::keyPressEvent(event);
        return;
    }
    // One change of value per key, so one write, as a step of a drag.
    setValue(qBound(minimum(), target, maximum()));
    event->accept();
}

void KeyboardScrollBar::paintEvent(QPaintEvent *event)
{
    QScrollBar::paintEvent(event);
    if (!hasFocus())
        return;
    // The style draws no focus on a scroll bar; without it a keyboard user
    // cannot tell where the keys go.
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect();
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}
