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
    return facts;
}

QString startUpSummary(const ServingFacts &facts)
{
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
    return QStringLiteral("listening on all IPv4 addresses, e.g. "
                          "http://127.0.0.1:%1/DORIX-COMMAND/CARD%2/readallinputs() (open cards: "
                          "%3). Allowed origin: %4. Lab page: %5")
        .arg(facts.port)
        .arg(card)
        .arg(cardList(facts.openCards), originText(facts.allowedOrigin),
             labPageText(facts.labPage));
}

QString labPagePath(const QString &programDir, const QString &sourceWebDir)
{
    const QStringList candidates = {
        QDir(dataFolderOf(programDir)).filePath(QStringLiteral("web/index.html")),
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
