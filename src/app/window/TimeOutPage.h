#pragma once

class QWidget;

// One card's command time-out settings (page DivT{n}TS).
void buildTimeOutPage(QWidget *page, int card);
