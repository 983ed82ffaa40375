#pragma once

class QWidget;

// Tab "Remote Server": port, allowed origin, the start/stop button with its
// indicator, and the command time-out page of every card.
void buildServerPage(QWidget *page);
