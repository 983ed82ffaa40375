#pragma once

#include "core/MessageTexts.h"

#include <QList>
#include <QString>

// Where the value of one language key goes.
struct LanguageTarget {
    enum Kind { Caption, Hint, TrayBalloon, TrayHint, Message } kind = Caption;
    QString control;                       // Caption, Hint: the control's object name
    QString MessageTexts::*text = nullptr; // Message: the message text replaced
    QString suffix;                        // appended to the value (" 2", " 0-255")
    int address = -1;                      // >= 0: every "%A" becomes this digit
};

struct LanguageKey {
    QString section;
    QString key;
    QList<LanguageTarget> targets;
};

// Every key of the language file in the order it is read, with its targets.
QList<LanguageKey> languageTable();
