#pragma once

#include <QScrollBar>

// A horizontal scroll bar of the manual control, usable from the keyboard like
// any slider: Tab reaches it, the arrow keys move it by one, Page Up and Page
// Down by KeyPageStep, Home and End to the ends. Its own page step stays 1, so
// the thumb stays small and a click in the trough moves by one. Every key
// press changes the value at most once, so it writes once, as a drag step does.
class KeyboardScrollBar : public QScrollBar
{
    Q_OBJECT
public:
    static constexpr int KeyPageStep = 10;

    explicit KeyboardScrollBar(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
