#pragma once

#include <QString>

#include <functional>
#include <vector>

class ChannelConfiguration;
class ManualControl;

// A button of a card's pages and what a click on it does.
struct ButtonOperation {
    QString name; // the button's object name, e.g. "SetDigitalFilterBT4"
    int card;
    std::function<void()> click;
};

// Every button of the card configuration and manual control pages, for all
// four cards, with the shared operation it runs. The one place that knows the
// buttons' irregular names; a front end binds its buttons by these names.
std::vector<ButtonOperation> cardPageButtons(ChannelConfiguration &configuration,
                                             ManualControl &manualControl);
