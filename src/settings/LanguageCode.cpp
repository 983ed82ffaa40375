#include "settings/LanguageCode.h"

#include "platform/UserLocale.h"

#include <QRegularExpression>

QString languageCodeOf(const QString &lcAll, const QString &lcMessages, const QString &lang)
{
    QString locale;
    for (const QString &value : {lcAll, lcMessages, lang}) {
        if (!value.isEmpty()) {
            locale = value;
            break;
        }
    }
    // language[_territory][.codeset][@modifier]
    const QString language = locale.section(QRegularExpression(QStringLiteral("[_.@]")), 0, 0);
    if (locale.isEmpty() || language == QLatin1String("C") || language == QLatin1String("POSIX"))
        return QStringLiteral("en");
    // The code becomes part of a file name: only letters, never a path.
    static const QRegularExpression code(QStringLiteral("^[A-Za-z]{2,3}$"));
    if (!code.match(language).hasMatch())
        return {};
    return language.toLower();
}

QString languageCodeOfAbbreviatedName(const QString &name)
{
    static const QRegularExpression threeLetters(QStringLiteral("^[A-Za-z]{3}$"));
    if (!threeLetters.match(name).hasMatch())
        return {};
    return name.left(2).toLower();
}

QString languageCode()
{
    const platform::UserLocale locale = platform::userLocale();
    if (!locale.abbreviatedLanguageName.empty())
        return languageCodeOfAbbreviatedName(
            QString::fromStdString(locale.abbreviatedLanguageName));
    return languageCodeOf(QString::fromStdString(locale.lcAll),
                          QString::fromStdString(locale.lcMessages),
                          QString::fromStdString(locale.lang));
}
