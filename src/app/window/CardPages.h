#pragma once

class QWidget;

// The five inner pages of one card's configuration page, one builder per page
// kind. Names of per-card controls come from ControlNames.
void buildAnalogInputsPage(QWidget *page, int card);
void buildAnalogOutputsPage(QWidget *page, int card);
void buildDigitalInputsPage(QWidget *page, int card);
void buildDigitalOutputsPage(QWidget *page, int card);
void buildManualControlPage(QWidget *page, int card);

// The heading and the picture that the first four pages share.
void addRemoteAccessHeading(QWidget *page, int card, int pageIndex);
