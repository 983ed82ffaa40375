// Why a page gets no answer: requests closed unanswered are told to the
// operator, at most once a minute per origin, and never in the protocol log.
// Requests abandoned for a bad number are told once a minute per address,
// quoting at most the first 100 characters of the number.
#include "core/DecimalConversion.h"
#include "core/IntegerConversion.h"
#include "core/MessageTexts.h"
#include "core/NoticeThrottle.h"
#include "core/OperatorNotices.h"
#include "server/RefusalNotice.h"
#include "server/RequestHandler.h"
#include "server/RequestLogLine.h"
#include "support/LoopbackClient.h"
#include "support/RequestMix.h"
#include "support/RunningServer.h"
#include "support/Suites.h"

#include <QSignalSpy>
#include <QTest>

#include <list>

namespace
{

// Counted in milliseconds, like the fake clocks below. The tests step those clocks by this amount,
// which ties the throttle's interval to 60,000 ms.
constexpr qint64 Minute = 60 * 1000;

// Peer and allowed origin are fixed, so a test varies only the reason, the origin and the path.
// The default path is a proper command path, which suits refusals that are about the origin.
RequestRefusal refusal(RequestRefusal::Reason reason, const QString &origin,
                       const QString &path = QStringLiteral("DORIX-COMMAND/CARD0/readstatus()"))
{
    return {reason, QStringLiteral("192.0.2.10"), origin, QStringLiteral("http://Lab.example"),
            path};
}

// Default-constructed MessageTexts supply the English wording that the tests search for.
QString englishNotice(const RequestRefusal &refused)
{
    return refusalNotice(refused, MessageTexts());
}

} // namespace

class RefusalNoticesTest : public QObject
{
    Q_OBJECT
private slots:
    void throttleLetsOneKeyThroughOncePerInterval()
    {
        qint64 now = 1000;
        // The lambda reads now by reference, so adding to now moves the throttle's clock without
        // any waiting.
        NoticeThrottle throttle([&now] { return now; });
        QVERIFY(throttle.admit("a"));
        QVERIFY(!throttle.admit("a"));
        QVERIFY(throttle.admit("b")); // keys are independent
        // "a" was admitted at 1000. At 60,999 it is still held back, and at 61,000, exactly 60,000
        // ms later, it passes: the end of the interval already counts as over.
        now += Minute - 1;
        QVERIFY(!throttle.admit("a"));
        now += 1;
        QVERIFY(throttle.admit("a"));
        QVERIFY(!throttle.admit("a"));
        // b's minute started a minute ago too.
        QVERIFY(throttle.admit("b"));
    }

    // Keys come from outside: the table stays bounded, keys beyond the bound
    // share one slot, and keys whose minute is over make room again.
    void throttleTableIsBounded()
    {
        qint64 now = 0;
        NoticeThrottle throttle([&now] { return now; });
        for (int i = 0; i < NoticeThrottle::MaxKeys; ++i)
            QVERIFY(throttle.admit(QString::number(i)));
        // The table is full, so "one more" takes the shared slot. "and another" is then refused
        // although it was not seen before, while "0" is still held back by its own entry.
        QVERIFY(throttle.admit("one more"));
        QVERIFY(!throttle.admit("and another"));
        QVERIFY(!throttle.admit("one more"));
        QVERIFY(!throttle.admit("0"));
        now += Minute;
        // With the old entries expired, both new keys get entries of their own. If they still
        // shared one slot, "yet another" would be refused at this same instant.
        QVERIFY(throttle.admit("and another"));
        QVERIFY(!throttle.admit("and another"));
        QVERIFY(throttle.admit("yet another"));
    }

    void noticeNamesRefusedAndAllowedOrigin()
    {
        const QString text =
            englishNotice(refusal(RequestRefusal::Reason::Origin, "http://evil.example"));
        QVERIFY2(text.contains("192.0.2.10"), qPrintable(text));
        QVERIFY2(text.contains("origin \"http://evil.example\""), qPrintable(text));
        // The allowed origin is quoted with its capital L, as it was set, so the operator
        // recognises the setting.
        QVERIFY2(text.contains("only \"http://Lab.example\" is allowed"), qPrintable(text));
        QVERIFY2(text.contains("--origin"), qPrintable(text));

        // "*" is how a refusal records a request without a usable Origin header, so the notice
        // must put that in words instead of quoting the star.
        const QString none = englishNotice(refusal(RequestRefusal::Reason::Origin, "*"));
        QVERIFY2(none.contains("no origin (or \"null\""), qPrintable(none));

        RequestRefusal empty = refusal(RequestRefusal::Reason::Origin, "http://evil.example");
        // An empty setting has wording of its own, because there is no allowed origin to quote.
        empty.allowedOrigin.clear();
        QVERIFY2(englishNotice(empty).contains("the allowed origin is empty"),
                 qPrintable(englishNotice(empty)));
    }

    void noticeShowsWhatCommandsLookLike()
    {
        const QString favicon = englishNotice(
            refusal(RequestRefusal::Reason::NoCommandPath, "*", QStringLiteral("favicon.ico")));
        QVERIFY2(favicon.contains("\"/favicon.ico\" is not a command path"), qPrintable(favicon));
        QVERIFY2(favicon.contains("/DORIX-COMMAND/CARD0/readallinputs()"), qPrintable(favicon));
        // An empty path also needs its own wording, as there is nothing to put between the quotes.
        const QString bare =
            englishNotice(refusal(RequestRefusal::Reason::NoCommandPath, "*", QString()));
        QVERIFY2(bare.contains("names no command path"), qPrintable(bare));
        // A long path from outside is cut short.
        const QString longPath =
            englishNotice(refusal(RequestRefusal::Reason::NoCommandPath, "*", QString(5000, u'x')));
        // The bound covers the whole notice, fixed wording included, so it leaves room for that
        // text and still fails if the 5000 characters come through.
        QVERIFY2(longPath.size() < 600, qPrintable(QString::number(longPath.size())));
    }

    void keysTellReasonAndOriginApart()
    {
        using R = RequestRefusal::Reason;
        // The path is no part of the key: a page that tries many paths from one origin still uses
        // up only one notice a minute.
        QCOMPARE(refusalKey(refusal(R::Origin, "http://a.example", "x")),
                 refusalKey(refusal(R::Origin, "http://a.example", "y")));
        QVERIFY(refusalKey(refusal(R::Origin, "http://a.example")) !=
                refusalKey(refusal(R::Origin, "http://b.example")));
        QVERIFY(refusalKey(refusal(R::Origin, "http://a.example")) !=
                refusalKey(refusal(R::NoCommandPath, "http://a.example")));
    }

    // Over loopback: a page that keeps retrying is reported once, another
    // origin again, and the protocol log stays as it was.
    void retriesOfOneOriginAreReportedOnce()
    {
        RunningServer server;
        // With one origin allowed, evil.example and other.example are refused for their origin,
        // while lab.example gets as far as the path check.
        server.program().server().allowOriginEdit.setText("http://lab.example");
        const QStringList logBefore = server.program().log().lines();
        // Both signals are watched, because a refusal must arrive as a notice and leave the error
        // signal silent.
        QSignalSpy notices(&server.program().notices(), &OperatorNotices::noticeReported);
        QSignalSpy errors(&server.program().notices(), &OperatorNotices::errorReported);
        const QByteArray evil = RequestMix::plainGet("DORIX-COMMAND/CARD0/readallinputs()",
                                                     "Origin: http://evil.example\r\n");
        // An empty exchange means the connection closed unanswered. All three tries fall into one
        // minute, so only the first is reported.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(exchange(server.port, evil), QByteArray());
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.at(0).at(0).toString().contains("\"http://evil.example\""));

        QCOMPARE(exchange(server.port, RequestMix::plainGet("DORIX-COMMAND/CARD0/readallinputs()",
                                                            "Origin: http://other.example\r\n")),
                 QByteArray());
        // This origin is allowed, so the refusal is for the empty path. It is sent twice but adds
        // one notice: one each for evil.example, other.example and lab.example makes three.
        QCOMPARE(exchange(server.port, RequestMix::plainGet("", "Origin: http://lab.example\r\n")),
                 QByteArray());
        QCOMPARE(exchange(server.port, RequestMix::plainGet("", "Origin: http://lab.example\r\n")),
                 QByteArray());
        QCOMPARE(notices.size(), 3);
        QVERIFY(notices.at(2).at(0).toString().contains("names no command path"));
        QCOMPARE(errors.size(), 0);
        QCOMPARE(server.program().log().lines(), logBefore);
    }

    void abandonNoticeQuotesAShortenedNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("decimal");
        QTest::addColumn<QString>("error");
        // 99 sevens and an x make exactly 100 characters, the longest text quoted whole. The x
        // keeps it from being an integer.
        const QString hundred = QString(99, u'7') + u'x';
        QTest::newRow("100 characters: whole")
            << hundred << false << QString(u'"' + hundred + "\" is an invalid integer");
        // All digits, yet no valid integer, since the value is far out of range. The quote keeps
        // 100 nines and marks the cut with three dots.
        QTest::newRow("5000 characters: cut")
            << QString(5000, u'9') << false
            << QString(u'"' + QString(100, u'9') + "...\" is an invalid integer");
        QTest::newRow("decimal of 5000 characters: cut")
            << QString(5000, u'z') << true
            << QString(u'"' + QString(100, u'z') + "...\" is an invalid float");
    }
    void abandonNoticeQuotesAShortenedNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, decimal);
        QFETCH(QString, error);
        try {
            if (decimal)
                toDecimal(text);
            else
                toInteger(text);
            // Reached only if the conversion returns normally, which must fail the test; without
            // this a missing exception would go unnoticed.
            QFAIL("converted");
        } catch (const ConversionError &failure) {
            QCOMPARE(failure.text(), error);
        }
    }

    // Over loopback: one address that keeps sending bad numbers is told once
    // a minute, another address again; the log keeps a line per request.
    void abandonedRequestsOfOneAddressAreReportedOnce()
    {
        RunningServer server;
        QSignalSpy errors(&server.program().notices(), &OperatorNotices::errorReported);
        // Card 0 is valid, so the request gets past the log line and fails only when the argument
        // is converted.
        const QByteArray longArgument =
            "DORIX-COMMAND/CARD0/readanalogchannel(" + QByteArray(5000, '9') + ")";
        // A list builds each client in place and does not move it when it grows, and all
        // connections stay in existence until the test ends.
        std::list<LoopbackClient> clients;
        int sent = 0;
        // Three requests from one address and one from another: four log lines, but only two error
        // reports.
        for (quint8 host : {1, 1, 1, 2}) {
            clients.emplace_back(server.port, 0, host);
            QVERIFY(clients.back().send(RequestMix::plainGet(longArgument)));
            ++sent;
            // An abandoned request brings no answer to wait for, so its log line is the sign that
            // the server has taken it up.
            QVERIFY(waitUntil([&] {
                return server.program()
                           .log()
                           .lines()
                           .filter("COM: readanalogchannel(9999")
                           .size() == sent;
            }));
            QCOMPARE(clients.back().readToEnd(300), QByteArray()); // abandoned: no answer
        }
        QCOMPARE(errors.size(), 2);
        const QString shown = errors.at(0).at(0).toString();
        QCOMPARE(shown, QString(u'"' + QString(100, u'9') + "...\" is an invalid integer"));
        // Both reports read the same: the address decides whether an error is told but does not
        // appear in its text.
        QCOMPARE(errors.at(1).at(0).toString(), shown);
        const QStringList logged =
            server.program().log().lines().filter("COM: readanalogchannel(9999");
        QCOMPARE(logged.size(), 4);
        // The 5000-digit argument must not reach the log in full. The filter still finds the lines
        // because shortening keeps their beginning.
        for (const QString &line : logged)
            QVERIFY(line.size() <= RequestLogLineLimit);
    }
};

// The moc output is included after this, because the Q_OBJECT class is defined in this source file
// and not in a header.
DORIX_TEST_SUITE(RefusalNoticesTest, "refusal_notices_test")
#include "refusal_notices_test.moc"
