#include "settings/LanguageTable.h"

#include "core/ControlNames.h"

namespace
{

constexpr int Cards = 4;

// {s}: no digit on card 0, 1..3 on cards 1..3; {t}: no digit on card 0, 4..6 on cards 1..3.
QString s(int card)
{
    return ControlNames::suffixS(card);
}

QString t(int card)
{
    return ControlNames::suffixT(card);
}

QString cardSuffix(int card)
{
    return u' ' + QString::number(card);
}

LanguageTarget caption(const QString &control, const QString &suffix = {})
{
    return {LanguageTarget::Caption, control, nullptr, suffix, -1};
}

LanguageTarget message(QString MessageTexts::*text)
{
    return {LanguageTarget::Message, {}, text, {}, -1};
}

// The same caption on the four copies of a control, from a name pattern with
// %1 for the card's part of the name.
QList<LanguageTarget> perCard(const char *pattern, QString (*part)(int), bool appendCard = false,
                              const QString &suffix = {})
{
    QList<LanguageTarget> targets;
    for (int card = 0; card < Cards; ++card)
        targets << caption(QString::fromLatin1(pattern).arg(part(card)),
                           (appendCard ? cardSuffix(card) : QString()) + suffix);
    return targets;
}

// The same targets as tool tips: the hint of each control, nothing appended.
QList<LanguageTarget> hints(QList<LanguageTarget> targets)
{
    for (LanguageTarget &target : targets) {
        target.kind = LanguageTarget::Hint;
        target.suffix.clear();
    }
    return targets;
}

QString n(int card)
{
    return QString::number(card);
}

// The "Manual Control" page headings are numbered 17..20 across the cards.
QString manualHeading(int card)
{
    return QString::number(card + 17);
}

} // namespace

QList<LanguageKey> languageTable()
{
    const QString main = QStringLiteral("Main");
    const QString panels = QStringLiteral("CardPanels");
    const QString usb = QStringLiteral("USB-Com_Card");
    const QString server = QStringLiteral("Server_Card");
    const QString config = QStringLiteral("K8055-Config_Card");
    const QString protocol = QStringLiteral("Protocol");
    const QString texts = QStringLiteral("Texts");

    QList<LanguageKey> table;
    const auto add = [&table](const QString &section, const char *key,
                              const QList<LanguageTarget> &targets) {
        table.append({section, QString::fromLatin1(key), targets});
    };

    add(main, "Next_Start", {caption(QStringLiteral("NextStartCB"))});
    add(main, "Save_INI", {caption(QStringLiteral("SaveToINI"))});
    add(main, "Device", perCard("DivT%1TS", n, true) + perCard("ConD%1TS", n, true));
    add(main, "Minimize", {{LanguageTarget::TrayBalloon, {}, nullptr, {}, -1}});
    add(main, "Click", {{LanguageTarget::TrayHint, {}, nullptr, {}, -1}});

    add(panels, "USB_Communication", {caption(QStringLiteral("USBCom"))});
    add(panels, "Remote_Server", {caption(QStringLiteral("RemoteSer"))});
    add(panels, "K8055_Configuration", {caption(QStringLiteral("K8055Config"))});
    add(panels, "Protocol", {caption(QStringLiteral("Protocol"))});

    add(usb, "USB_Communication", {caption(QStringLiteral("USBpanelGB"))});
    add(usb, "Card0", {caption(QStringLiteral("CardEnbGB0"))});
    add(usb, "Card_open", perCard("Card%1EnbCB", n));
    add(usb, "Card", perCard("CardEnbGB%1", n, true));
    QList<LanguageTarget> found = perCard("CKeyLA%1", s);
    for (int card = 0; card < Cards; ++card)
        found[card].address = card;
    add(usb, "Card_found", found);
    add(usb, "Search_Devices", {caption(QStringLiteral("SearchDevBT"))});

    add(server, "Remote_Communication", {caption(QStringLiteral("InetPanelGB"))});
    add(server, "Port", {caption(QStringLiteral("PortLA"))});
    add(server, "Allow_Origin", {caption(QStringLiteral("AllowOriginLA"))});
    add(server, "HOST_status", {caption(QStringLiteral("NETst"))});
    add(server, "Start_server", {message(&MessageTexts::startServer)});
    add(server, "Stop_server", {message(&MessageTexts::stopServer)});
    add(server, "Command_Timeout", {caption(QStringLiteral("TimeOutGB"))});
    add(server, "sec", perCard("secLA%1", n));
    add(server, "Enable_Timeout", perCard("EnableTimeOutCB%1", n));
    add(server, "Timeout_Time", perCard("TimeOutLA%1", n));
    add(server, "After_Timeout", perCard("CoPotomLA%1", n));
    add(server, "AnalogOUT",
        perCard("EnableTimeOutAO1CB%1", n, false, QStringLiteral(" 1")) +
            perCard("EnableTimeOutAO2CB%1", n, false, QStringLiteral(" 2")));
    add(server, "DigitalOUT", perCard("EnableTimeOutDOCB%1", n));

    add(config, "K8055_Configuration", {caption(QStringLiteral("InetPanelGB1"))});
    add(config, "Analog_INs", perCard("AnalogIN%1", s));
    add(config, "Analog_OUTs", perCard("AnalogOUT%1", s));
    add(config, "Digital_INs", perCard("DigitIN%1", s));
    add(config, "Digital_OUTs", perCard("DigitOUT%1", s));
    add(config, "Manual_Control", perCard("ManualSet%1", s));
    QList<LanguageTarget> headings;
    for (int heading = 1; heading <= 16; ++heading)
        headings << caption(QStringLiteral("nadpis%1").arg(heading), cardSuffix((heading - 1) / 4));
    add(config, "Remote_Access", headings);
    add(config, "Manual_Access", perCard("nadpis%1", manualHeading, true));
    add(config, "Disable_Analog_IN",
        perCard("AnalogIN1CB%1", n, false, QStringLiteral(" 1")) +
            perCard("AnalogIN2CB%1", n, false, QStringLiteral(" 2")));
    add(config, "Enable_All_Analog_IN", perCard("EnableAllAnalogINBT%1", s));
    add(config, "Disable_All_Analog_IN", perCard("DisableAllAnalogINBT%1", s));
    add(config, "Filter_Analog_OUT", perCard("FilterAGB%1", s));
    add(config, "Channel",
        perCard("AnalChan1LA%1", s, false, QStringLiteral(" 1")) +
            perCard("channel1LA%1", s, false, QStringLiteral(" 1")) +
            perCard("AnalChan2LA%1", s, false, QStringLiteral(" 2")) +
            perCard("channel2LA%1", s, false, QStringLiteral(" 2")));
    add(config, "Enable", perCard("ClearAnalogFilterBT%1", s, false, QStringLiteral(" 0-255")));
    add(config, "Disable", perCard("SetAnalogFilterBT%1", s, false, QStringLiteral(" 0-255")));
    QList<LanguageTarget> digitalInputs;
    for (int k = 1; k <= 5; ++k)
        for (int card = 0; card < Cards; ++card)
            digitalInputs << caption(QStringLiteral("DigitIN%1CB%2").arg(k).arg(card),
                                     u' ' + QString::number(k));
    add(config, "Disable_Digital_Ch", digitalInputs);
    add(config, "Enable_All_Digital_IN", perCard("EnableAllDigitINBT%1", s));
    add(config, "Disable_All_Digital_IN", perCard("DisableAllDigitINBT%1", s));
    add(config, "Filter_Digital_OUT", perCard("FilterDGB%1", s));
    add(config, "Enable_All_Digital_OUT", perCard("ClearDigitalFilterBT%1", t));
    add(config, "Disable_All_Digital_OUT", perCard("SetDigitalFilterBT%1", t));
    add(config, "Analog_OUT", perCard("AnalogSet%1", s));
    add(config, "Digital_OUT", perCard("DigitSet%1", s));
    add(config, "Clear_All_Analog", perCard("ClearAllAnalogBT%1", n));
    add(config, "Clear_All_Digital", perCard("ClearAllDigitalBT%1", n));

    add(protocol, "Protocol", {caption(QStringLiteral("InetPanelGB2"))});
    add(protocol, "Clear_Protocol", {caption(QStringLiteral("ClearProtocolBT"))});

    add(texts, "Wait_Connection", {message(&MessageTexts::waitConnection)});
    add(texts, "Start_Problem", {message(&MessageTexts::startProblem)});
    add(texts, "Server_not_start", {message(&MessageTexts::serverNotStart)});
    add(texts, "Connect_USB", {message(&MessageTexts::connectUsb)});
    add(texts, "Unexpected_Error", {message(&MessageTexts::unexpectedError)});
    add(texts, "No_USB", {message(&MessageTexts::noDeviceFound)});
    add(texts, "USB_Found", {message(&MessageTexts::cardFound)});
    add(texts, "Status_OK", {message(&MessageTexts::statusChecked)});
    add(texts, "Server_Stopped", {message(&MessageTexts::serverStopped)});

    // Texts of our own beyond the original set: the operator's notices, the
    // reports of the settings and language files, the program's own errors.
    const QString notices = QStringLiteral("Notices");
    add(notices, "Request_Refused", {message(&MessageTexts::requestRefused)});
    add(notices, "From_No_Origin", {message(&MessageTexts::fromNoOrigin)});
    add(notices, "From_Origin", {message(&MessageTexts::fromOrigin)});
    add(notices, "Only_Origin_Allowed", {message(&MessageTexts::onlyOriginAllowed)});
    add(notices, "No_Origin_Allowed", {message(&MessageTexts::noOriginAllowed)});
    add(notices, "Not_Command_Path", {message(&MessageTexts::notCommandPath)});
    add(notices, "No_Command_Path", {message(&MessageTexts::noCommandPath)});
    add(notices, "Invalid_Integer", {message(&MessageTexts::invalidInteger)});
    add(notices, "Invalid_Boolean", {message(&MessageTexts::invalidBoolean)});
    add(notices, "Setting_At", {message(&MessageTexts::settingAt)});
    add(notices, "Settings_Unreadable", {message(&MessageTexts::settingsUnreadable)});
    add(notices, "Settings_Unsavable", {message(&MessageTexts::settingsUnsavable)});
    add(notices, "Settings_Not_Reread", {message(&MessageTexts::settingsNotReread)});
    add(notices, "Folder_Missing", {message(&MessageTexts::folderMissing)});
    add(notices, "Folder_Read_Only", {message(&MessageTexts::folderReadOnly)});
    add(notices, "Folder_Not_Created", {message(&MessageTexts::folderNotCreated)});
    add(notices, "File_Read_Only", {message(&MessageTexts::fileReadOnly)});
    add(notices, "Copy_Not_Written", {message(&MessageTexts::copyNotWritten)});
    add(notices, "Copy_Kept", {message(&MessageTexts::copyKept)});
    add(notices, "Language_Not_UTF8", {message(&MessageTexts::languageNotUtf8)});
    add(notices, "Card_Not_Found", {message(&MessageTexts::cardNotFound)});
    add(notices, "Action_Failed", {message(&MessageTexts::actionFailed)});
    add(notices, "MQTT_Password_Readable", {message(&MessageTexts::mqttPasswordReadable)});
    add(notices, "MQTT_Client_Id_Taken", {message(&MessageTexts::mqttClientIdTaken)});
    add(notices, "MQTT_Retained_Command", {message(&MessageTexts::mqttRetainedCommand)});
    add(notices, "MQTT_Command_Too_Long", {message(&MessageTexts::mqttCommandTooLong)});
    add(notices, "MQTT_Response_Topic_Refused", {message(&MessageTexts::mqttResponseTopicRefused)});
    add(notices, "MQTT_Response_Topic_Refused_Either",
        {message(&MessageTexts::mqttResponseTopicRefusedEither)});

    // The tool tips, and captions of our own controls.
    const QString hint = QStringLiteral("Hints");
    add(main, "Multi_Card", {caption(QStringLiteral("Nadpis2LA"))});
    add(main, "Makers_Notice", {caption(QStringLiteral("MakersNoticeLA"))});
    add(server, "Sample_Period", {caption(QStringLiteral("SamplePeriodLA"))});
    add(hint, "Next_Start", hints({caption(QStringLiteral("NextStartCB"))}));
    add(hint, "Search_Devices", hints({caption(QStringLiteral("SearchDevBT"))}));
    add(hint, "Card_open", hints(perCard("Card%1EnbCB", n)));
    add(hint, "Port", hints({caption(QStringLiteral("PortE"))}));
    add(hint, "Sample_Period", hints({caption(QStringLiteral("SamplePeriodSE"))}));
    add(hint, "Allow_Origin", hints({caption(QStringLiteral("AllowOriginE"))}));
    add(hint, "Server_Button", hints({caption(QStringLiteral("WEBServerBT"))}));
    add(hint, "Enable_Timeout", hints(perCard("EnableTimeOutCB%1", n)));
    add(hint, "Timeout_Time", hints(perCard("TimeOutSE%1", n)));
    add(hint, "After_Timeout",
        hints(perCard("EnableTimeOutAO1CB%1", n) + perCard("EnableTimeOutAO2CB%1", n) +
              perCard("EnableTimeOutDOCB%1", n)));
    add(hint, "Timeout_Value",
        hints(perCard("AO1TimeOutSE%1", n) + perCard("AO2TimeOutSE%1", n) +
              perCard("DOTimeOutSE%1", n)));
    QList<LanguageTarget> readBoxes;
    for (int k = 1; k <= 5; ++k)
        for (int card = 0; card < Cards; ++card) {
            if (k <= 2)
                readBoxes << caption(QStringLiteral("AnalogIN%1CB%2").arg(k).arg(card));
            readBoxes << caption(QStringLiteral("DigitIN%1CB%2").arg(k).arg(card));
        }
    add(hint, "Disable_Read", hints(readBoxes));
    add(hint, "Enable_All_Inputs",
        hints(perCard("EnableAllAnalogINBT%1", s) + perCard("EnableAllDigitINBT%1", s)));
    add(hint, "Disable_All_Inputs",
        hints(perCard("DisableAllAnalogINBT%1", s) + perCard("DisableAllDigitINBT%1", s)));
    QList<LanguageTarget> limits;
    QList<LanguageTarget> filterBoxes;
    for (int card = 0; card < Cards; ++card) {
        for (int output = 1; output <= 2; ++output)
            for (int filter = 1; filter <= 3; ++filter) {
                limits << caption(ControlNames::filterLow(card, output, filter))
                       << caption(ControlNames::filterHigh(card, output, filter));
                filterBoxes << caption(
                    QStringLiteral("DA%1%2CB%3").arg(output).arg(filter).arg(card));
            }
        for (int k = 1; k <= 8; ++k)
            filterBoxes << caption(QStringLiteral("DD%1CB%2").arg(k).arg(card));
    }
    add(hint, "Filter_Limits", hints(limits));
    add(hint, "Filter_Enable", hints(filterBoxes));
    add(hint, "Enable_All_Outputs",
        hints(perCard("ClearAnalogFilterBT%1", s) + perCard("ClearDigitalFilterBT%1", t)));
    add(hint, "Disable_All_Outputs",
        hints(perCard("SetAnalogFilterBT%1", s) + perCard("SetDigitalFilterBT%1", t)));
    add(hint, "Manual_Analog", hints(perCard("channel1SB%1", n) + perCard("channel2SB%1", n)));
    add(hint, "Clear_All_Analog", hints(perCard("ClearAllAnalogBT%1", n)));
    add(hint, "Clear_All_Digital", hints(perCard("ClearAllDigitalBT%1", n)));
    add(hint, "Clear_Protocol", hints({caption(QStringLiteral("ClearProtocolBT"))}));
    return table;
}
