// Writes the manual page: the template with its @VERSION@, @DESCRIPTION@ and
// @OPTIONS@ filled from the texts --help shows, so the two never disagree.
//
//     k8055-dorix-manpage TEMPLATE VERSION k8055-dorix.1

#include "app/CommandLine.h"

#include <QFile>
#include <QStringList>

#include <cstdio>

namespace
{

// Plain text as roff: backslashes and hyphens escaped, and no line may start
// with a control character.
QString roff(const QString &text)
{
    QString escaped = text;
    escaped.replace(u'\\', QLatin1String("\\e")).replace(u'-', QLatin1String("\\-"));
    QStringList lines = escaped.split(u'\n');
    for (QString &line : lines)
        if (line.startsWith(u'.') || line.startsWith(u'\''))
            line.prepend(QLatin1String("\\&"));
    return lines.join(u'\n');
}

QString optionEntry(const QStringList &names, const QString &valueName, const QString &text)
{
    QStringList spelled;
    for (const QString &name : names) {
        const QString dashes = name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--");
        QString entry = QStringLiteral("\\fB") + roff(dashes + name) + QStringLiteral("\\fR");
        if (!valueName.isEmpty())
            entry += QStringLiteral("=\\fI") + roff(valueName) + QStringLiteral("\\fR");
        spelled << entry;
    }
    return QStringLiteral(".TP\n") + spelled.join(QStringLiteral(", ")) + u'\n' + roff(text) +
           u'\n';
}

QString options()
{
    // What QCommandLineParser adds by itself, in its words.
    QString page = optionEntry({QStringLiteral("h"), QStringLiteral("help")}, {},
                               QStringLiteral("Displays help on commandline options."));
    page += optionEntry({QStringLiteral("help-all")}, {},
                        QStringLiteral("Displays help including Qt specific options."));
    page += optionEntry({QStringLiteral("v"), QStringLiteral("version")}, {},
                        QStringLiteral("Displays version information."));
    for (const QCommandLineOption &option : commandLineOptions())
        page += optionEntry(option.names(), option.valueName(), option.description());
    return page;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: k8055-dorix-manpage TEMPLATE VERSION OUTPUT\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "k8055-dorix-manpage: %s: %s\n", argv[1],
                     qPrintable(file.errorString()));
        return 1;
    }
    QString page = QString::fromUtf8(file.readAll());
    page.replace(QLatin1String("@VERSION@"), QString::fromLocal8Bit(argv[2]));
    page.replace(QLatin1String("@DESCRIPTION@"), roff(commandLineDescription()));
    page.replace(QLatin1String("@OPTIONS@"), options().chopped(1));
    QFile out(QString::fromLocal8Bit(argv[3]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(page.toUtf8()) < 0 ||
        !out.flush()) {
        std::fprintf(stderr, "k8055-dorix-manpage: %s: %s\n", argv[3],
                     qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}
