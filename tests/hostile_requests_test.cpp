/*
 * Hands raw request bytes straight to the real request handler, without a socket, and checks three
 * things: whether the outcome is an answer, a close or an abandon, which bytes are sent back, and
 * what the protocol log keeps. A test builds its own program with one simulated card, and most
 * clear the log first, so that lines from opening the card are not counted. The long and the
 * broken requests are built in code, which keeps their exact lengths visible.
 */
#include "server/CommandServer.h"
#include "server/RequestHandler.h"
#include "server/RequestLogLine.h"
#include "server/Responses.h"
#include "support/RequestMix.h"
#include "support/Suites.h"
#include "support/TestProgram.h"

#include <QTest>

using Kind = RequestOutcome::Kind;
// Makes the enum known to Qt's meta types, so that it can be a column of a test table. The macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(RequestOutcome::Kind)

namespace
{

const QByteArray OkHead = RequestMix::okHead();

QByteArray get(const QByteArray &path, const QByteArray &headers = {})
{
    return RequestMix::plainGet(path, headers);
}

// Card 0 found and open on a simulated board; the real request handler.
struct Rig {
    // The handler is a reference into the program that test owns, so test must be declared first:
    // it is built before the reference is bound and destroyed after it.
    TestProgram test;
    RequestHandler &handler;

    Rig() : handler(test.program->requestHandler()) { test.open({0}); }

    // The sender's address comes from a range reserved for documentation and stands for some
    // client. The bytes are passed as a view, so they must stay alive during the call.
    RequestOutcome handle(QByteArrayView received)
    {
        return handler.handle(QStringLiteral("192.0.2.10"), received);
    }
    ProtocolLog &log() { return test.program->log(); }
};

} // namespace

// Requests built to hurt: very long command paths, a full read of 262144
// bytes, binary garbage. Each is answered by the rules, and what the program
// keeps of it stays small.
class HostileRequestsTest : public QObject
{
    Q_OBJECT
private slots:
    // One long text makes an unknown command, which is forbidden; the other is a further argument
    // of a known command, which is still answered with the channel's value.
    void longTextsAreCutInTheLogOnly_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<QString>("lineStart");
        const QByteArray longText(200000, 'a');
        QTest::newRow("command word") << "DORIX-COMMAND/CARD0/" + longText + "()"
                                      << ForbiddenAnswer() << QStringLiteral(" - COM: aaaa");
        QTest::newRow("argument text")
            << "DORIX-COMMAND/CARD0/readanalogchannel(1," + longText + ")" << OkHead + "0"
            << QStringLiteral(" - COM: readanalogchannel(1,aaaa");
    }
    void longTextsAreCutInTheLogOnly()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, response);
        QFETCH(QString, lineStart);
        Rig rig;
        rig.log().clear();
        // Repeating the request shows that the log grows by one short line per request, not by
        // 200000 characters.
        for (int i = 0; i < 50; ++i) {
            const RequestOutcome outcome = rig.handle(get(path));
            QCOMPARE(outcome.kind, Kind::Respond);
            QCOMPARE(outcome.response, response);
        }
        QCOMPARE(rig.log().lineCount(), 50);
        for (const QString &line : rig.log().lines()) {
            // The dots are part of the limit: a cut line has exactly the allowed length, with
            // "..." as its last three characters.
            QCOMPARE(line.size(), RequestLogLineLimit);
            QVERIFY(line.contains(lineStart));
            QVERIFY(line.endsWith(QStringLiteral("aaa...")));
            // What the log holds is the short line, not the long one cut.
            QVERIFY2(line.capacity() <= 2 * RequestLogLineLimit,
                     qPrintable(QString::number(line.capacity())));
        }
    }

    void wellFormedLinesAreWhole()
    {
        // The longest texts that still convert: 255 characters each.
        const QByteArray number = QByteArray(254, ' ') + '1';
        // The number is written three times, as card and as both arguments. The two arguments with
        // comma and bracket alone take 512 characters of the line, and the limit must leave room
        // for them uncut.
        Rig rig;
        rig.log().clear();
        const RequestOutcome outcome = rig.handle(
            get("DORIX-COMMAND/CARD" + number + "/outputallanalog(" + number + "," + number + ")"));
        QCOMPARE(outcome.kind, Kind::Respond);
        const QString line = rig.log().lines().constLast();
        QVERIFY2(line.endsWith(QString::fromLatin1(number + "," + number + ")")), qPrintable(line));
        QVERIFY(line.size() < RequestLogLineLimit);
    }

    // The server hands the handler one read of at most 262144 bytes; all of
    // it counts, up to the Origin header in its last bytes.
    void fullReadIsSearchedToItsEnd()
    {
        // The padding header is filled until the request has exactly 262144 bytes, which puts the
        // Origin header at the very end.
        QByteArray request = "GET /DORIX-COMMAND/CARD0/readdigitalchannel(1) HTTP/1.1\r\n"
                             "X-Padding: ";
        const QByteArray origin = "\r\nOrigin: http://lab.example\r\n\r\n";
        request += QByteArray(262144 - request.size() - origin.size(), 'p') + origin;
        QCOMPARE(request.size(), 262144);

        Rig rig;
        // With an allowed origin set, the answer depends on finding that header. A search that
        // stopped early would refuse the request.
        rig.test.program->server().allowOriginEdit.setText(QStringLiteral("http://lab.example"));
        RequestOutcome outcome = rig.handle(request);
        QCOMPARE(outcome.kind, Kind::Respond);
        // The body after the blank line is the state of the digital input, which is off.
        QVERIFY(outcome.response.endsWith("\r\n\r\nfalse"));

        // Without the last bytes the origin is not there: refused.
        outcome = rig.handle(QByteArrayView(request).first(262144 - 20));
        // Cutting 20 bytes removes the line ends and most of the address, leaving "Origin: ht".
        // That does not match the allowed origin, and a refusal closes without sending a byte.
        QCOMPARE(outcome.kind, Kind::Close);
        QCOMPARE(outcome.response, QByteArray());
    }

    // Input that is no request for a command is closed without an answer or a log line. Once a
    // command is recognised, the outcome depends on which part is broken.
    void binaryGarbage_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<int>("logLines");
        QTest::newRow("random 64 KiB")
            << RequestMix::randomBytes(65536, 1) << Kind::Close << QByteArray() << 0;
        QTest::newRow("262144 zero bytes")
            << QByteArray(262144, '\0') << Kind::Close << QByteArray() << 0;
        QTest::newRow("262144 bytes of 0xFF")
            << QByteArray(262144, '\xff') << Kind::Close << QByteArray() << 0;
        // Spaces are replaced because a space would end the path early and leave the rest of the
        // random bytes outside it.
        QTest::newRow("random path")
            << "GET /" + RequestMix::randomBytes(4096, 2).replace(' ', 'x') + " HTTP/1.1\r\n\r\n"
            << Kind::Close << QByteArray() << 0;
        // The length is given because a byte array made from plain text would end at the zero
        // byte.
        QTest::newRow("zero byte in the command word")
            << get(QByteArray("DORIX-COMMAND/CARD0/readallinputs\0()", 37)) << Kind::Respond
            << ForbiddenAnswer() << 1;
        // 0xC3 announces a second byte that 0x28 cannot be, so the text is not valid UTF-8. It is
        // an unknown command like any other: forbidden and logged.
        QTest::newRow("not UTF-8 in the command word")
            << get("DORIX-COMMAND/CARD0/read\xc3\x28\xff()") << Kind::Respond << ForbiddenAnswer()
            << 1;
        // A card number that cannot be converted abandons the request before it is logged. In the
        // next row the argument fails after the logging, hence one line there and none here.
        QTest::newRow("not UTF-8 as the card number")
            << get("DORIX-COMMAND/CARD\xff\xfe/readallinputs()") << Kind::Abandon << QByteArray()
            << 0;
        QTest::newRow("not UTF-8 as the argument")
            << get("DORIX-COMMAND/CARD0/readcounter(\x80)") << Kind::Abandon << QByteArray() << 1;
    }
    void binaryGarbage()
    {
        QFETCH(QByteArray, received);
        QFETCH(Kind, kind);
        QFETCH(QByteArray, response);
        QFETCH(int, logLines);
        Rig rig;
        rig.log().clear();
        const RequestOutcome outcome = rig.handle(received);
        QCOMPARE(outcome.kind, kind);
        QCOMPARE(outcome.response, response);
        // Counted before the next request, which would add a line of its own.
        QCOMPARE(rig.log().lineCount(), logLines);
        // The board still answers afterwards.
        QCOMPARE(rig.handle(get("DORIX-COMMAND/CARD0/readallinputs()")).response,
                 OkHead + "0|0|0|0|0");
    }
};

DORIX_TEST_SUITE(HostileRequestsTest, "hostile_requests_test")
#include "hostile_requests_test.moc"
