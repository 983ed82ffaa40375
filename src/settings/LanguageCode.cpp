#include "settings/LanguageCode.h"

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

QString languageCode()
{
    return languageCodeOf(qEnvironmentVariable("LC_ALL"), qEnvironmentVariable("LC_MESSAGES"),
                          qEnvironmentVariable("LANG"));
}
