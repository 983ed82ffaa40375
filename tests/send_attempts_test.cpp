/*
 * Checks how sendInAttempts spreads ten bytes over several write calls. Each row scripts how many
 * bytes the connection takes per call, and the lambda plays that connection, keeping what it took
 * and returning the count. The result, the number of calls and the bytes received must then all
 * match the row.
 */
#include "server/SendAttempts.h"
#include "support/Suites.h"

#include <QList>
#include <QTest>

// The write attempts of an answer, against a scripted connection.
class SendAttemptsTest : public QObject
{
    Q_OBJECT
private slots:
    void attempts_data()
    {
        QTest::addColumn<QList<int>>("accepts"); // what each write call accepts at most
        QTest::addColumn<bool>("success");
        QTest::addColumn<int>("calls");
        QTest::addColumn<QByteArray>("delivered");
        QTest::newRow("first attempt") << QList<int>{100} << true << 1 << QByteArray("0123456789");
        QTest::newRow("third attempt")
            << QList<int>{0, 0, 100} << true << 3 << QByteArray("0123456789");
        QTest::newRow("fourth attempt")
            << QList<int>{0, 0, 0, 100} << true << 4 << QByteArray("0123456789");
        QTest::newRow("four failures, no fifth")
            << QList<int>{0, 0, 0, 0, 100} << false << 4 << QByteArray();
        QTest::newRow("partly accepted: the rest follows, nothing twice")
            << QList<int>{4, 0, 6} << true << 3 << QByteArray("0123456789");
        // Progress does not earn further calls: four calls of one byte deliver "0123", and the 100
        // is never reached.
        QTest::newRow("partly accepted four times")
            << QList<int>{1, 1, 1, 1, 100} << false << 4 << QByteArray("0123");
    }
    void attempts()
    {
        QFETCH(QList<int>, accepts);
        QFETCH(bool, success);
        QFETCH(int, calls);
        QFETCH(QByteArray, delivered);
        int made = 0;
        QByteArray received;
        const bool sent = sendInAttempts("0123456789", [&](QByteArrayView rest) -> qsizetype {
            // The limit is cut to what is left, so 100 takes ten bytes. With 4, 0, 6 the calls
            // take "0123", nothing and "456789". Past the end of the list value() gives 0.
            const qsizetype n = qMin<qsizetype>(rest.size(), accepts.value(made++));
            received += rest.first(n).toByteArray();
            return n;
        });
        QCOMPARE(sent, success);
        QCOMPARE(made, calls);
        QCOMPARE(received, delivered);
    }
};

DORIX_TEST_SUITE(SendAttemptsTest, "send_attempts_test")
#include "send_attempts_test.moc"
