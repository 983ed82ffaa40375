#include "supervision/ButtonOperations.h"

#include "core/Core.h"
#include "supervision/ChannelConfiguration.h"
#include "supervision/ManualControl.h"

namespace
{

// {s}: no digit on card 0, else the card index.
QString suffixS(int card)
{
    return card == 0 ? QString() : QString::number(card);
}

// {t}: no digit on card 0, else 4, 5, 6.
QString suffixT(int card)
{
    return card == 0 ? QString() : QString::number(card + 3);
}

} // namespace

std::vector<ButtonOperation> cardPageButtons(Core &core)
{
    ChannelConfiguration *config = &core.channelConfiguration();
    ManualControl *manual = &core.manualControl();
    std::vector<ButtonOperation> buttons;
    for (int n = 0; n < Core::CardCount; ++n) {
        const QString s = suffixS(n);
        const QString t = suffixT(n);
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
