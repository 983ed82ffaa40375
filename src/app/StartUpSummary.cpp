#include "app/StartUpSummary.h"

#include "core/ControlModels.h"
#include "core/IntegerConversion.h"
#include "core/PhraseFor.h"
#include "settings/DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace
{

QString cardList(const QList<int> &cards)
{
    QStringList numbers;
    for (int card : cards)
        numbers << QString::number(card);
    return numbers.join(u',');
}

QString originText(const QString &allowed)
{
    if (allowed == u"*")
        return QStringLiteral("* (any page)");
    if (allowed.isEmpty())
        return QStringLiteral("none (every request is refused)");
    return u'"' + allowed + u'"';
}

QString labPageText(const QString &labPage)
{
    return labPage.isEmpty() ? QStringLiteral("not found (web/index.html in the source tree)")
                             : labPage;
}

// Where a command can be sent: a wildcard address is reached on loopback.
QString exampleEndpoint(const QStringList &listeningOn, int port)
{
    QString endpoint =
        listeningOn.isEmpty() ? QStringLiteral("127.0.0.1:%1").arg(port) : listeningOn.first();
    if (endpoint.startsWith(QLatin1String("0.0.0.0:")))
        endpoint.replace(0, 7, QStringLiteral("127.0.0.1"));
    else if (endpoint.startsWith(QLatin1String("[::]:")))
        endpoint.replace(0, 4, QStringLiteral("[::1]"));
    return endpoint;
}

QString addressesText(const QStringList &listeningOn)
{
    QStringList texts;
    for (const QString &endpoint : listeningOn) {
        if (endpoint.startsWith(QLatin1String("0.0.0.0:")))
            texts << endpoint + QStringLiteral(" (every IPv4 address)");
        else if (endpoint.startsWith(QLatin1String("[::]:")))
            texts << endpoint + QStringLiteral(" (every IPv6 address)");
        else
            texts << endpoint;
    }
    return texts.join(QStringLiteral(", "));
}

} // namespace

ServingFacts servingFacts(const ControlModels &models, const QString &labPage)
{
    ServingFacts facts;
    facts.listening = models.server().isRunning();
    if (facts.listening) {
        // It listens, so the port text converted when it started.
        try {
            facts.port = toInteger(models.server().portEdit.text());
        } catch (const ConversionError &) {
        }
    }
    for (int n = 0; n < CardCount; ++n) {
        if (models.card(n).groupBox.isEnabled())
            facts.foundCards << n;
        if (models.card(n).isOpen())
            facts.openCards << n;
    }
    facts.allowedOrigin = models.server().allowOriginEdit.text();
    facts.labPage = labPage;
    facts.listeningOn = models.server().listeningOn();
    facts.listenProblem = models.server().listenProblem();
    return facts;
}

QString startUpSummary(const ServingFacts &facts)
{
    if (!facts.listening && !facts.listenProblem.isEmpty())
        return QStringLiteral("the server is not listening: %1. Lab page: %2")
            .arg(facts.listenProblem, labPageText(facts.labPage));
    if (!facts.listening) {
        const QString found =
            phraseFor(cardList(facts.foundCards), QStringLiteral("cards found: %1"),
                      QStringLiteral("no card was found"));
        return QStringLiteral("the server is not listening; to serve, open a found card and "
                              "start it, e.g. --open=%1 --start (%2). Lab page: %3")
            .arg(facts.foundCards.isEmpty() ? 0 : facts.foundCards.first())
            .arg(found, labPageText(facts.labPage));
    }
    const int card = facts.openCards.isEmpty() ? 0 : facts.openCards.first();
    return QStringLiteral("listening on %1, e.g. "
                          "http://%2/DORIX-COMMAND/CARD%3/readallinputs() (open cards: "
                          "%4). Allowed origin: %5. Lab page: %6")
        .arg(addressesText(facts.listeningOn), exampleEndpoint(facts.listeningOn, facts.port))
        .arg(card)
        .arg(cardList(facts.openCards), originText(facts.allowedOrigin),
             labPageText(facts.labPage));
}

QString labPagePath(const QString &programDir, const QString &sourceWebDir)
{
    // Installed, beside the program (a portable copy), in the source tree.
    const QStringList candidates = {
        QDir(dataFolderOf(programDir)).filePath(QStringLiteral("web/index.html")),
        QDir(programDir).filePath(QStringLiteral("web/index.html")),
        QDir(sourceWebDir).filePath(QStringLiteral("index.html")),
    };
    for (const QString &candidate : candidates)
        if (QFileInfo(candidate).isFile())
            return QDir::cleanPath(QFileInfo(candidate).absoluteFilePath());
    return {};
}

QString installedOrSourceLabPage()
{
    return labPagePath(QCoreApplication::applicationDirPath(),
                       QStringLiteral(DORIX_SOURCE_WEB_DIR));
}
