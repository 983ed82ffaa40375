/*
 * Builds the two ordered lists of setting keys that loading and saving walk through. The global
 * keys are constants made by globalKey(); the keys of a card are made by cardKeys(), which calls
 * key() for each and returns them in groups. settingsReadOrder() and settingsWriteOrder() put the
 * same constants and groups together in different orders, so both lists hold the same 176 keys: 8
 * global ones and 42 for each of the four cards.
 */
#include "settings/SettingsKeys.h"

#include "core/ControlNames.h"

namespace
{

// The key constants further down copy these names while the program starts. Objects of one source
// file are initialised from top to bottom, so the section names must stay above them.
const QString General = QStringLiteral("General");
const QString Server = QStringLiteral("Server");
const QString Usb = QStringLiteral("USB");
const QString AnalogIn = QStringLiteral("AnalogIN");
const QString AnalogOut = QStringLiteral("AnalogOUT");
const QString DigitIn = QStringLiteral("DigitIN");
const QString DigitalOut = QStringLiteral("DigitalOUT");

// The card number is appended to the key name, which keeps the cards apart within a shared
// section: "TimeOUT" for card 2 becomes "TimeOUT2". The control name is taken as given, because
// its number may stand elsewhere.
SettingKey key(const QString &section, const QString &name, ValueForm form, const QString &control,
               int card, KeyRole role = KeyRole::Control)
{
    return {section, name + QString::number(card), form, role, control, card};
}

// Puts the card number where the pattern has %1, so "Card%1EnbCB" gives "Card2EnbCB" for card 2.
QString n(const char *pattern, int card)
{
    return QString::fromLatin1(pattern).arg(card);
}

// The keys of one card, one group each, so the two orders can be put together.
struct CardKeys {
    QList<SettingKey> timeOutEnable, timeOut;
    QList<SettingKey> actionEnable[3], actionValue[3]; // AO1, AO2, DO
    SettingKey enableCard;
    QList<SettingKey> analogIn, analogOut, digitIn, digitalOut;
};

// Cards count from 0, while channels, filters and outputs count from 1. A group added here must
// also be added to both order functions, or it would be saved and never loaded, or the reverse.
CardKeys cardKeys(int c)
{
    CardKeys k;
    k.timeOutEnable = {key(Server, QStringLiteral("TimeOUTEnable"), ValueForm::Boolean,
                           n("EnableTimeOutCB%1", c), c, KeyRole::TimeOutEnable)};
    k.timeOut = {
        key(Server, QStringLiteral("TimeOUT"), ValueForm::Integer, n("TimeOutSE%1", c), c)};
    const char *actions[3] = {"AO1", "AO2", "DO"};
    for (int a = 0; a < 3; ++a) {
        const QString prefix = QString::fromLatin1(actions[a]);
        // The first arg() fills %1 with the prefix and the second fills %2 with the card. For AO1
        // on card 2 this gives the key "AO1TimeOUTEnable2" and the control "EnableTimeOutAO1CB2".
        k.actionEnable[a] = {key(Server, prefix + QStringLiteral("TimeOUTEnable"),
                                 ValueForm::Boolean,
                                 QStringLiteral("EnableTimeOut%1CB%2").arg(prefix).arg(c), c)};
        k.actionValue[a] = {key(Server, prefix + QStringLiteral("TimeOUTValue"), ValueForm::Integer,
                                QStringLiteral("%1TimeOutSE%2").arg(prefix).arg(c), c)};
    }
    k.enableCard = key(Usb, QStringLiteral("EnableCard"), ValueForm::Boolean, n("Card%1EnbCB", c),
                       c, KeyRole::CardOpen);
    for (int i = 1; i <= 2; ++i)
        k.analogIn << key(AnalogIn, QStringLiteral("A%1Disable").arg(i), ValueForm::Boolean,
                          QStringLiteral("AnalogIN%1CB%2").arg(i).arg(c), c);
    // Low and High before the enable box: the bound handlers untick the box,
    // which is then set last and rebuilds the blocked values.
    for (int o = 1; o <= 2; ++o) {
        for (int f = 1; f <= 3; ++f) {
            // Output 2, filter 3 of card 1 gives the keys "A2Filter3Low1", "A2Filter3High1" and
            // "A2Filter3Enabled1", the last one tied to the box "DA23CB1".
            const QString base = QStringLiteral("A%1Filter%2").arg(o).arg(f);
            k.analogOut << key(AnalogOut, base + QStringLiteral("Low"), ValueForm::Integer,
                               ControlNames::filterLow(c, o, f), c)
                        << key(AnalogOut, base + QStringLiteral("High"), ValueForm::Integer,
                               ControlNames::filterHigh(c, o, f), c)
                        << key(AnalogOut, base + QStringLiteral("Enabled"), ValueForm::Boolean,
                               QStringLiteral("DA%1%2CB%3").arg(o).arg(f).arg(c), c);
        }
    }
    for (int i = 1; i <= 5; ++i)
        k.digitIn << key(DigitIn, QStringLiteral("D%1Disabled").arg(i), ValueForm::Boolean,
                         QStringLiteral("DigitIN%1CB%2").arg(i).arg(c), c);
    for (int i = 1; i <= 8; ++i)
        k.digitalOut << key(DigitalOut, QStringLiteral("DFilter%1Enabled").arg(i),
                            ValueForm::Boolean, QStringLiteral("DD%1CB%2").arg(i).arg(c), c);
    return k;
}

// For keys that exist once: no number is appended to the name and the card is -1. The control
// stays empty for roles that are not tied to one.
SettingKey globalKey(const QString &section, const char *name, ValueForm form, KeyRole role,
                     const char *control = "")
{
    return {section, QString::fromLatin1(name), form, role, QString::fromLatin1(control), -1};
}

const SettingKey NextStart =
    globalKey(General, "AutoStart", ValueForm::Boolean, KeyRole::Control, "NextStartCB");
const SettingKey Left = globalKey(General, "Left", ValueForm::Integer, KeyRole::WindowLeft);
const SettingKey Top = globalKey(General, "Top", ValueForm::Integer, KeyRole::WindowTop);
const SettingKey HostPort =
    globalKey(Server, "HostPort", ValueForm::Text, KeyRole::Control, "PortE");
const SettingKey Origin =
    globalKey(Server, "Origin", ValueForm::Text, KeyRole::Control, "AllowOriginE");
// General has a key of the same name; only the section tells the two apart.
const SettingKey ServerAutoStart =
    globalKey(Server, "AutoStart", ValueForm::Boolean, KeyRole::ServerRunning);
const SettingKey SamplePeriod =
    globalKey(Server, "SamplePeriod", ValueForm::Integer, KeyRole::Control, "SamplePeriodSE");
const SettingKey Listen = globalKey(Server, "Listen", ValueForm::Text, KeyRole::ListenAddresses);

} // namespace

QList<SettingKey> settingsReadOrder()
{
    QList<SettingKey> keys = {NextStart,       Left,         Top,   HostPort, Origin,
                              ServerAutoStart, SamplePeriod, Listen};
    // Loading stops at the first value that does not convert, so this order decides what is lost:
    // a bad value of card 1 leaves the rest of card 1 and all of cards 2 and 3 unread.
    for (int c = 0; c < 4; ++c) {
        const CardKeys k = cardKeys(c);
        keys << k.timeOutEnable << k.timeOut << k.actionEnable[0] << k.actionEnable[1]
             << k.actionEnable[2] << k.actionValue[0] << k.actionValue[1] << k.actionValue[2]
             << k.enableCard << k.analogIn << k.analogOut << k.digitIn << k.digitalOut;
    }
    return keys;
}

QList<SettingKey> settingsWriteOrder()
{
    QList<SettingKey> keys = {NextStart,       Left,   Top,          HostPort,
                              ServerAutoStart, Origin, SamplePeriod, Listen};
    // The first key of a section fixes its place in a new file: NextStart opens General, HostPort
    // opens Server, the enable key of card 0 opens USB, and the four input and output groups
    // follow.
    for (int c = 0; c < 4; ++c) {
        const CardKeys k = cardKeys(c);
        keys << k.enableCard << k.timeOutEnable << k.timeOut;
        // Each action's enable key is written next to its value, whereas reading takes the three
        // enable keys before the three values.
        for (int a = 0; a < 3; ++a)
            keys << k.actionEnable[a] << k.actionValue[a];
        keys << k.analogIn << k.analogOut << k.digitIn << k.digitalOut;
    }
    return keys;
}
