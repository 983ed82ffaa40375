/*
 * Cuts a request path into card, command word and arguments by its delimiters alone, leaving the
 * pieces as unchecked text.
 */
#include "server/CommandPath.h"

#include "server/TextScan.h"

bool hasCommandMarker(QStringView path)
{
    return path.contains(CommandMarker);
}

QStringList argumentList(QStringView argumentText)
{
    if (argumentText.isEmpty())
        return {QString(), QString()};
    return SplitArguments(argumentText, u",");
}

CommandPath parseCommandPath(QStringView path)
{
    CommandPath parts;
    parts.cardText = TextBetween(path, CommandMarker, QStringView(u"/")).toString();
    // The card text is part of the start mark: for card "2" the word is sought behind
    // "DORIX-COMMAND/CARD2/", not behind some earlier slash.
    const QString wordStart = CommandMarker.toString() + parts.cardText + u'/';
    parts.commandWord = TextBetween(path, QStringView(wordStart), QStringView(u"(")).toString();
    parts.argumentText = TextBetween(path, QStringView(u"("), QStringView(u")")).toString();
    parts.arguments = argumentList(parts.argumentText);
    return parts;
}
