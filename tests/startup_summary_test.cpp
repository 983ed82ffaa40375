// The line a headless start ends with: where to send commands, which pages
// may, and where the lab page is.
#include "app/StartUpSummary.h"
#include "server/ServerLifecycle.h"
#include "support/RunningServer.h"
#include "support/Suites.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace
{

void touch(const QString &path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class StartupSummaryTest : public QObject
{
    Q_OBJECT
private slots:
    void summary_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QList<int>>("open");
        QTest::addColumn<QList<int>>("found");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("labPage");
        QTest::addColumn<QStringList>("listeningOn");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QStringList>("expected");
        const QStringList anyIPv4 = {"0.0.0.0:8081"};

        QTest::newRow("serving, any origin")
            << true << QList<int>{2, 3} << QList<int>{0, 2, 3} << "*"
            << "/src/web/index.html" << anyIPv4 << ""
            << QStringList{"listening on 0.0.0.0:8081 (every IPv4 address), e.g. "
                           "http://127.0.0.1:8081/DORIX-COMMAND/CARD2/readallinputs()",
                           "open cards: 2,3", "Allowed origin: * (any page)",
                           "Lab page: /src/web/index.html"};
        QTest::newRow("one origin, no lab page")
            << true << QList<int>{0} << QList<int>{0} << "http://lab.example"
            << "" << anyIPv4 << ""
            << QStringList{"CARD0/readallinputs()", "Allowed origin: \"http://lab.example\"",
                           "Lab page: not found"};
        QTest::newRow("empty origin refuses everything")
            << true << QList<int>{0} << QList<int>{0} << ""
            << "x" << anyIPv4 << ""
            << QStringList{"Allowed origin: none (every request is refused)"};
        QTest::newRow("chosen addresses, IPv6 first")
            << true << QList<int>{0} << QList<int>{0} << "*"
            << "x" << QStringList{"[::1]:8081", "127.0.0.1:8081"} << ""
            << QStringList{"listening on [::1]:8081, 127.0.0.1:8081, e.g. "
                           "http://[::1]:8081/DORIX-COMMAND/CARD0"};
        QTest::newRow("every IPv6 address is reached on ::1")
            << true << QList<int>{0} << QList<int>{0} << "*"
            << "x" << QStringList{"[::]:8081", "0.0.0.0:8081"} << ""
            << QStringList{"[::]:8081 (every IPv6 address), 0.0.0.0:8081 (every IPv4 address)",
                           "http://[::1]:8081/DORIX-COMMAND"};
        QTest::newRow("could not listen: why")
            << false << QList<int>{} << QList<int>{0} << "*"
            << "x" << QStringList{} << "cannot listen on 192.0.2.1:8081: not here"
            << QStringList{"not listening: cannot listen on 192.0.2.1:8081: not here"};
        QTest::newRow("not listening: how to start")
            << false << QList<int>{} << QList<int>{1, 2} << "*"
            << "x" << QStringList{} << ""
            << QStringList{"not listening", "--open=1 --start", "cards found: 1,2"};
        QTest::newRow("not listening, nothing found")
            << false << QList<int>{} << QList<int>{} << "*"
            << "x" << QStringList{} << "" << QStringList{"not listening", "no card was found"};
    }
    void summary()
    {
        QFETCH(bool, listening);
        QFETCH(QList<int>, open);
        QFETCH(QList<int>, found);
        QFETCH(QString, origin);
        QFETCH(QString, labPage);
        QFETCH(QStringList, listeningOn);
        QFETCH(QString, problem);
        QFETCH(QStringList, expected);
        const QString text =
            startUpSummary({listening, 8081, open, found, origin, labPage, listeningOn, problem});
        for (const QString &part : expected)
            QVERIFY2(text.contains(part), qPrintable(text + "\nlacks: " + part));
        QVERIFY(!text.contains(u'\n'));
    }

    void factsComeFromTheCore()
    {
        RunningServer server({1, 3});
        server.program().server().allowOriginEdit.setText("http://lab.example");
        const ServingFacts facts = servingFacts(server.program().models(), "page");
        QVERIFY(facts.listening);
        QCOMPARE(facts.port, int(server.port));
        QCOMPARE(facts.openCards, (QList<int>{1, 3}));
        QCOMPARE(facts.foundCards, (QList<int>{1, 3}));
        QCOMPARE(facts.allowedOrigin, QStringLiteral("http://lab.example"));
        QCOMPARE(facts.listeningOn, QStringList{QString("0.0.0.0:%1").arg(server.port)});
        server.program().lifecycle().WEBServerBTClick();
        QVERIFY(!servingFacts(server.program().models(), "page").listening);
        QVERIFY(servingFacts(server.program().models(), "page").listeningOn.isEmpty());
    }

    void installedLabPageComesFirst()
    {
        QTemporaryDir dir;
        const QString bin = dir.filePath("usr/bin");
        const QString sourceWeb = dir.filePath("src/web");
        QVERIFY(QDir().mkpath(bin));
        QCOMPARE(labPagePath(bin, sourceWeb), QString());
        touch(sourceWeb + "/index.html");
        QCOMPARE(labPagePath(bin, sourceWeb), dir.filePath("src/web/index.html"));
        // A portable copy: the page beside the program.
        touch(bin + "/web/index.html");
        QCOMPARE(labPagePath(bin, sourceWeb), dir.filePath("usr/bin/web/index.html"));
        touch(dir.filePath("usr/share/k8055-dorix/web/index.html"));
        QCOMPARE(labPagePath(bin, sourceWeb), dir.filePath("usr/share/k8055-dorix/web/index.html"));
    }
};

DORIX_TEST_SUITE(StartupSummaryTest, "startup_summary_test")
#include "startup_summary_test.moc"
