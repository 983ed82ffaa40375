#pragma once

class QWidget;

// Tab "K8055 Configuration": one page ConD{n}TS per card, each with the five
// inner pages of that card.
void buildConfigurationPage(QWidget *page);
