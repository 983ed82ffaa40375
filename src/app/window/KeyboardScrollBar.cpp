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
    int step = 0;
    if (event->key() == Qt::Key_PageUp)
        step = KeyPageStep;
    else if (event->key() == Qt::Key_PageDown)
        step = -KeyPageStep;
    if (step == 0) {
        // Arrows, Home and End as any slider has them.
        QScrollBar::keyPressEvent(event);
        return;
    }
    setValue(qBound(minimum(), value() + step, maximum()));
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
