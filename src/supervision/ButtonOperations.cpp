/*
 * Lists the buttons of the card pages as records of name, card and click action, ten for each
 * card. A click calls straight into ChannelConfiguration or ManualControl with the card index
 * stored in its action.
 */
#include "supervision/ButtonOperations.h"

#include "core/Cards.h"
#include "core/ControlNames.h"
#include "supervision/ChannelConfiguration.h"
#include "supervision/ManualControl.h"

std::vector<ButtonOperation> cardPageButtons(ChannelConfiguration &configuration,
                                             ManualControl &manualControl)
{
    // The actions capture by value. Capturing these pointers copies only the address, so both
    // objects must outlive the returned list.
    ChannelConfiguration *config = &configuration;
    ManualControl *manual = &manualControl;
    std::vector<ButtonOperation> buttons;
    for (int n = 0; n < CardCount; ++n) {
        // The names end in one of three suffixes, so a button must keep the one it is listed with
        // or the front end will not find it.
        const QString s = ControlNames::suffixS(n);
        const QString t = ControlNames::suffixT(n);
        const QString d = QString::number(n);
        buttons.push_back({"EnableAllAnalogINBT" + s, n, [=] { config->EnableAllAnalogIN(n); }});
        buttons.push_back({"DisableAllAnalogINBT" + s, n, [=] { config->DisableAllAnalogIN(n); }});
        buttons.push_back({"EnableAllDigitINBT" + s, n, [=] { config->EnableAllDigitIN(n); }});
        buttons.push_back({"DisableAllDigitINBT" + s, n, [=] { config->DisableAllDigitIN(n); }});
        buttons.push_back({"ClearDigitalFilterBT" + t, n, [=] { config->ClearDigitalFilter(n); }});
        buttons.push_back({"SetDigitalFilterBT" + t, n, [=] { config->SetDigitalFilter(n); }});
        buttons.push_back({"ClearAnalogFilterBT" + s, n, [=] { config->ClearAnalogFilter(n); }});
        buttons.push_back({"SetAnalogFilterBT" + s, n, [=] { config->SetAnalogFilter(n); }});
        buttons.push_back({"ClearAllAnalogBT" + d, n, [=] { manual->ClearAllAnalog(n); }});
        buttons.push_back({"ClearAllDigitalBT" + d, n, [=] { manual->ClearAllDigital(n); }});
    }
    return buttons;
}
