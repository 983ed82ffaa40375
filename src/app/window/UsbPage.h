#pragma once

class QWidget;

// Tab "USB Communication": the search button and one group per card address
// with its Open box.
void buildUsbPage(QWidget *page);
