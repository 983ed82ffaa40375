#pragma once

#include <QList>
#include <QString>

// The keys of the settings file, each with the control it belongs to, in the
// two orders the file is read and written. Controls are named, not held: the
// reader and writer find them by object name.
enum class ValueForm { Boolean, Integer, Text };

enum class KeyRole {
    Control,    // read into and written from the named control
    WindowLeft, // the main window's position
    WindowTop,
    ServerRunning,   // written from the server-running flag, read into the server start-up flag
    CardOpen,        // written from Card{n}EnbCB, read into the card start-up flag of card n
    TimeOutEnable,   // read into EnableTimeOutCB{n}; written true only when an action is ticked too
    ListenAddresses, // the server's listen addresses, which no control shows
};

struct SettingKey {
    QString section;
    QString key;
    ValueForm form = ValueForm::Text;
    KeyRole role = KeyRole::Control;
    QString control; // object name; empty for the window position and the server flag
    int card = -1;
};

// Start-up reads in this order; each value takes effect before the next is read.
QList<SettingKey> settingsReadOrder();
// A save writes all keys in this order (so a new file gets its sections in
// the order General, Server, USB, AnalogIN, AnalogOUT, DigitIN, DigitalOUT).
QList<SettingKey> settingsWriteOrder();
