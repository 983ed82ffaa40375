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
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("serving, any origin")
            << true << QList<int>{2, 3} << QList<int>{0, 2, 3} << "*"
            << "/src/web/index.html"
            << QStringList{"http://127.0.0.1:8081/DORIX-COMMAND/CARD2/readallinputs()",
                           "open cards: 2,3", "Allowed origin: * (any page)",
                           "Lab page: /src/web/index.html"};
        QTest::newRow("one origin, no lab page")
            << true << QList<int>{0} << QList<int>{0} << "http://lab.example"
            << ""
            << QStringList{"CARD0/readallinputs()", "Allowed origin: \"http://lab.example\"",
                           "Lab page: not found"};
        QTest::newRow("empty origin refuses everything")
            << true << QList<int>{0} << QList<int>{0} << ""
            << "x" << QStringList{"Allowed origin: none (every request is refused)"};
        QTest::newRow("not listening: how to start")
            << false << QList<int>{} << QList<int>{1, 2} << "*"
            << "x" << QStringList{"not listening", "--open=1 --start", "cards found: 1,2"};
        QTest::newRow("not listening, nothing found")
            << false << QList<int>{} << QList<int>{} << "*"
            << "x" << QStringList{"not listening", "no card was found"};
    }
    void summary()
    {
        QFETCH(bool, listening);
        QFETCH(QList<int>, open);
        QFETCH(QList<int>, found);
        QFETCH(QString, origin);
        QFETCH(QString, labPage);
        QFETCH(QStringList, expected);
        const QString text = startUpSummary({listening, 8081, open, found, origin, labPage});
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
        server.program().lifecycle().WEBServerBTClick();
        QVERIFY(!servingFacts(server.program().models(), "page").listening);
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
        touch(dir.filePath("usr/share/k8055-dorix/web/index.html"));
        QCOMPARE(labPagePath(bin, sourceWeb), dir.filePath("usr/share/k8055-dorix/web/index.html"));
    }
};

DORIX_TEST_SUITE(StartupSummaryTest, "startup_summary_test")
#include "startup_summary_test.moc"
