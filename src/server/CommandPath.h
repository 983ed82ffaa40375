#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// What a request path names: /DORIX-COMMAND/CARD{n}/{command}({arguments}).
// Text in front of the marker is ignored.
inline constexpr QStringView CommandMarker = u"DORIX-COMMAND/CARD";

struct CommandPath {
    QString cardText;     // as received, converted to the card number later
    QString commandWord;  // empty when the parenthesis is missing
    QString argumentText; // between the first "(" and the ")" after it
    QStringList arguments;
};

bool hasCommandMarker(QStringView path);

// Two empty items for an empty text (every executor then gets the empty text
// for each argument), otherwise the text split at ",".
QStringList argumentList(QStringView argumentText);

CommandPath parseCommandPath(QStringView path);
