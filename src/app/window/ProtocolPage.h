#pragma once

class LogView;
class QWidget;

// Tab "Protocol": the protocol log and its clear button. Returns the log view.
LogView *buildProtocolPage(QWidget *page);
