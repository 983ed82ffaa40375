/*
 * Checks the functions that take a request apart and build its answer, each on its own and mostly
 * with data tables. They build on one another: the received bytes become a single line of text,
 * the path and the origin are cut out of that line, and the path is then split into card, word and
 * arguments for the log line. Several rows fix how odd input is treated, such as missing markers,
 * empty items or overlapping text, because the later steps depend on exactly those results.
 * Response headers and the 403 page are compared byte for byte.
 */
#include "server/CommandPath.h"
#include "server/EventsPath.h"
#include "server/RequestFields.h"
#include "server/RequestLogLine.h"
#include "server/Responses.h"
#include "server/TextScan.h"
#include "support/Suites.h"

#include <QTest>
#include <QTimeZone>

// The request logic without sockets: text helpers, the fields of a request,
// the command path and the response bytes.
class RequestParsingTest : public QObject
{
    Q_OBJECT
private slots:
    // The start marker is searched first, and the end marker only behind it. If either is missing,
    // the result is empty and not the rest of the text.
    void textBetween_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one argument") << "/x/readanalogchannel(1)"
                                      << "("
                                      << ")"
                                      << "1";
        QTest::newRow("empty between") << "readallanalog()"
                                       << "("
                                       << ")"
                                       << "";
        QTest::newRow("no end marker") << "readanalogchannel(1"
                                       << "("
                                       << ")"
                                       << "";
        QTest::newRow("no start marker") << "readallanalog"
                                         << "("
                                         << ")"
                                         << "";
        // Neither a later pair nor the last closing parenthesis counts: the text ends at the first
        // ")" after the first "(".
        QTest::newRow("first start, first end after it") << "a(1)(2)"
                                                         << "("
                                                         << ")"
                                                         << "1";
        // The ")" at the front is passed over because the search for the end begins behind the
        // "(".
        QTest::newRow("end before start is skipped") << ")a(b)"
                                                     << "("
                                                     << ")"
                                                     << "b";
        QTest::newRow("end right after start") << "GET / HTTP/"
                                               << "GET /"
                                               << " HTTP/"
                                               << "";
        // XX covers positions 1 and 2, so the end marker is searched from position 3. The "Xb" at
        // position 2 shares an X with the start marker and must not count; otherwise the length
        // would come out negative.
        QTest::newRow("markers overlap") << "aXXb"
                                         << "XX"
                                         << "Xb"
                                         << "";
        QTest::newRow("case-sensitive") << "get /x HTTP/"
                                        << "GET /"
                                        << " HTTP/"
                                        << "";
    }
    void textBetween()
    {
        QFETCH(QString, text);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, expected);
        // There are two overloads, one for text and one for bytes. Each row runs through both so
        // that they cannot drift apart.
        QCOMPARE(TextBetween(QStringView(text), QStringView(start), QStringView(end)).toString(),
                 expected);
        // The byte views only point at data owned elsewhere, so the arrays are kept in named
        // variables.
        const QByteArray bytes = text.toUtf8(), s = start.toUtf8(), e = end.toUtf8();
        QCOMPARE(TextBetween(QByteArrayView(bytes), QByteArrayView(s), QByteArrayView(e)),
                 expected.toUtf8());
    }

    void splitArguments_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("two") << "1,128" << QStringList{"1", "128"};
        // One empty item at the end is dropped, so a trailing comma does not count as another
        // argument.
        QTest::newRow("trailing separator") << "1," << QStringList{"1"};
        // An empty item at the front or in the middle stays, which keeps the later arguments in
        // their positions.
        QTest::newRow("leading separator") << ",5" << QStringList{"", "5"};
        QTest::newRow("empty in the middle") << "1,,2" << QStringList{"1", "", "2"};
        QTest::newRow("not trimmed") << "1, 2" << QStringList{"1", " 2"};
        QTest::newRow("one") << "7" << QStringList{"7"};
        // A lone comma separates two empty items. The last one is dropped and one remains.
        QTest::newRow("separator only") << "," << QStringList{""};
        // Empty text gives no items at all, which argumentList below treats differently.
        QTest::newRow("empty") << "" << QStringList{};
    }
    void splitArguments()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QCOMPARE(SplitArguments(text, u","), items);
    }

    void argumentListOfEmptyTextHasTwoEmptyItems()
    {
        // Code that reads the first two arguments finds both even when none were sent. This is
        // also why the executors in the handler test show [|].
        QCOMPARE(argumentList(u""), (QStringList{"", ""}));
        // The filling up applies to empty text only: "1," stays at one item, which a command with
        // two arguments must notice.
        QCOMPARE(argumentList(u"1,"), QStringList{"1"});
    }

    void asciiFoldingLeavesOtherBytes()
    {
        // The bytes after the hyphen are a small and a capital a-umlaut in UTF-8. Folding by
        // Unicode rules would turn one into the other; here both must come through unchanged.
        const QByteArray mixed = "aZ09-\xc3\xa4\xc3\x84|";
        QCOMPARE(asciiUpper(mixed), QByteArray("AZ09-\xc3\xa4\xc3\x84|"));
        QCOMPARE(asciiLower(mixed), QByteArray("az09-\xc3\xa4\xc3\x84|"));
    }

    void requestTextReplacesLineEnds()
    {
        // Each CR and each LF becomes its own "|", so a line end gives two and the empty line
        // after the headers makes it four. The length of the text stays the same.
        QCOMPARE(requestText("GET / HTTP/1.1\r\nOrigin: x\r\n\r\n"),
                 QByteArray("GET / HTTP/1.1||Origin: x||||"));
        // Single and reversed line ends are replaced character by character too, without being
        // recognised as pairs.
        QCOMPARE(requestText("a\nb\rc\n\rd"), QByteArray("a|b|c||d"));
    }

    void optionsBecomesGet_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("preflight")
            << QByteArray("OPTIONS /p HTTP/1.1||") << QByteArray("GET /p HTTP/1.1||");
        // The replacement does not stop at the method: the word is changed wherever it stands with
        // a blank after it, in a path or header as well.
        QTest::newRow("anywhere, every one")
            << QByteArray("X OPTIONS a OPTIONS ") << QByteArray("X GET a GET ");
        QTest::newRow("needs the blank") << QByteArray("OPTIONS/p") << QByteArray("OPTIONS/p");
        QTest::newRow("case-sensitive") << QByteArray("options /p") << QByteArray("options /p");
    }
    void optionsBecomesGet()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        // Changes its argument in place. QFETCH made text a local copy, so the stored row is not
        // touched.
        rewriteOptions(text);
        QCOMPARE(text, expected);
    }

    void path_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<QByteArray>("path");
        // The slash belongs to the marker "GET /", so the path starts without one.
        QTest::newRow("plain") << QByteArray(
                                      "GET /DORIX-COMMAND/CARD0/readallanalog() HTTP/1.1\r\n")
                               << QByteArray("DORIX-COMMAND/CARD0/readallanalog()");
        // Percent codes stay as they are, so a command has to be sent unencoded to be recognised.
        QTest::newRow("no decoding, case kept")
            << QByteArray("GET /A%20b HTTP/1.0\r\n") << QByteArray("A%20b");
        QTest::newRow("no HTTP marker") << QByteArray("GET /x\r\n\r\n") << QByteArray();
        // Only GET, and OPTIONS once it is rewritten, leads to a path. Other methods look like a
        // request without one.
        QTest::newRow("POST") << QByteArray("POST /x HTTP/1.1\r\n") << QByteArray();
        QTest::newRow("first of two requests")
            << QByteArray("GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\n") << QByteArray("a");
    }
    void path()
    {
        QFETCH(QByteArray, received);
        QFETCH(QByteArray, path);
        // requestPath returns a view into a temporary that ends with this statement, so the bytes
        // are copied out here.
        QCOMPARE(requestPath(requestText(received)).toByteArray(), path);
    }

    void origin_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<QString>("allowed");
        QTest::addColumn<QByteArray>("origin");
        QTest::addColumn<bool>("passes");
        // The request line is the same in all rows. Each row adds its headers and the empty line
        // that ends them.
        const QByteArray line = "GET /p HTTP/1.1\r\n";
        const QString site = QStringLiteral("http://Example.org");
        // "*" as the found origin means that the request named none.
        QTest::newRow("star, no header") << line + "\r\n"
                                         << "*" << QByteArray("*") << true;
        QTest::newRow("star, any origin") << line + "Origin: http://a.b\r\n\r\n"
                                          << "*" << QByteArray("http://a.b") << true;
        // The origin comes back in lower case, while the allowed text keeps its capital E. The
        // comparison has to fold that side as well.
        QTest::newRow("same origin, other case")
            << line + "Origin: HTTP://example.ORG\r\n\r\n"
            << site << QByteArray("http://example.org") << true;
        QTest::newRow("no header, one origin allowed") << line + "\r\n"
                                                       << site << QByteArray("*") << false;
        // Browsers send null for pages without a proper origin, such as local files. It is treated
        // like a missing header and so fails against a single allowed origin.
        QTest::newRow("null") << line + "Origin: null\r\n\r\n" << site << QByteArray("*") << false;
        // The value is folded before it is compared with null, so capitals make no difference.
        QTest::newRow("NULL folds to null") << line + "Origin: NULL\r\n\r\n"
                                            << "*" << QByteArray("*") << true;
        QTest::newRow("other origin") << line + "Origin: http://evil.org\r\n\r\n"
                                      << site << QByteArray("http://evil.org") << false;
        QTest::newRow("empty allowed origin refuses") << line + "Origin: http://a.b\r\n\r\n"
                                                      << "" << QByteArray("http://a.b") << false;
        // The "*" of a missing header must not match an empty setting.
        QTest::newRow("empty allowed origin, no header") << line + "\r\n"
                                                         << "" << QByteArray("*") << false;
        QTest::newRow("header name upper case") << line + "ORIGIN: http://example.org\r\n\r\n"
                                                << site << QByteArray("http://example.org") << true;
        QTest::newRow("header name lower case") << line + "origin: http://example.org\r\n\r\n"
                                                << site << QByteArray("http://example.org") << true;
        // The blank is part of the text searched for, so this header counts as missing and the
        // result is "*".
        QTest::newRow("no blank after the colon is not found")
            << line + "Origin:http://example.org\r\n\r\n"
            << site << QByteArray("*") << false;
        // A header without a value is treated like no header, so the found origin is not empty
        // here either.
        QTest::newRow("empty value") << line + "Origin: \r\n\r\n"
                                     << site << QByteArray("*") << false;
        // The port belongs to the origin and has to match too. The value stops at the line end and
        // does not run into the Host header.
        QTest::newRow("value up to the line end")
            << line + "Origin: http://example.org:8000\r\nHost: x\r\n\r\n"
            << "http://example.org:8000" << QByteArray("http://example.org:8000") << true;
        // The header has a capital a-umlaut and the setting a small one. Only A to Z are folded,
        // so the two stay different and the origin is refused.
        QTest::newRow("only ASCII letters folded") << line + "Origin: http://\xc3\x84.org\r\n\r\n"
                                                   << QString::fromUtf8("http://\xc3\xa4.org")
                                                   << QByteArray("http://\xc3\x84.org") << false;
    }
    void origin()
    {
        QFETCH(QByteArray, received);
        QFETCH(QString, allowed);
        QFETCH(QByteArray, origin);
        QFETCH(bool, passes);
        const QByteArray found = requestOrigin(requestText(received));
        QCOMPARE(found, origin);
        QCOMPARE(originAllowed(allowed, found), passes);
    }

    void commandPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("marker");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("one argument") << "DORIX-COMMAND/CARD0/readanalogchannel(1)" << true << "0"
                                      << "readanalogchannel"
                                      << "1" << QStringList{"1"};
        QTest::newRow("text in front") << "x/DORIX-COMMAND/CARD2/readallanalog()" << true << "2"
                                       << "readallanalog"
                                       << "" << QStringList{"", ""};
        // The card is found without parentheses, but the word needs the "(" as its end and stays
        // empty.
        QTest::newRow("no parentheses") << "DORIX-COMMAND/CARD0/readallanalog" << true << "0"
                                        << ""
                                        << "" << QStringList{"", ""};
        QTest::newRow("two arguments, not trimmed")
            << "DORIX-COMMAND/CARD1/outputallanalog(1, 2)" << true << "1"
            << "outputallanalog"
            << "1, 2" << QStringList{"1", " 2"};
        // The dollar sign stays in the text. Converting it to a number is left to the handler.
        QTest::newRow("card text kept as received")
            << "DORIX-COMMAND/CARD$3/readstatus()" << true << "$3"
            << "readstatus"
            << "" << QStringList{"", ""};
        QTest::newRow("no card text") << "DORIX-COMMAND/CARD/readallanalog()" << true << ""
                                      << "readallanalog"
                                      << "" << QStringList{"", ""};
        // The card text needs the slash behind it as its end. Without it even the 0 is lost,
        // unlike in the events path below.
        QTest::newRow("no slash after the card") << "DORIX-COMMAND/CARD0" << true << ""
                                                 << ""
                                                 << "" << QStringList{"", ""};
        // Card and word are read behind the marker, but the arguments come from the first
        // parenthesis of the whole path. The result is b and not 1, so a prefix with parentheses
        // changes the arguments.
        QTest::newRow("argument text from the first parenthesis")
            << "a(b)/DORIX-COMMAND/CARD0/readcounter(1)" << true << "0"
            << "readcounter"
            << "b" << QStringList{"b"};
        // Without the marker the parts are empty, yet the list still holds its two empty items.
        QTest::newRow("no marker") << "favicon.ico" << false << ""
                                   << ""
                                   << "" << QStringList{"", ""};
        QTest::newRow("marker is case-sensitive")
            << "dorix-command/card0/readstatus()" << false << ""
            << ""
            << "" << QStringList{"", ""};
    }
    void commandPath()
    {
        QFETCH(QString, path);
        QFETCH(bool, marker);
        QFETCH(QString, card);
        QFETCH(QString, word);
        QFETCH(QString, arguments);
        QFETCH(QStringList, items);
        // The marker has its own check, since the parsed parts alone cannot tell a path without a
        // marker from a command with everything left out.
        QCOMPARE(hasCommandMarker(path), marker);
        const CommandPath parts = parseCommandPath(path);
        QCOMPARE(parts.cardText, card);
        QCOMPARE(parts.commandWord, word);
        QCOMPARE(parts.argumentText, arguments);
        QCOMPARE(parts.arguments, items);
    }

    void eventsPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("marker");
        QTest::addColumn<QString>("card");
        // Here the card may run to the end of the path; no slash is needed behind it.
        QTest::newRow("card 0") << "DORIX-EVENTS/CARD0" << true << "0";
        QTest::newRow("text in front") << "lab/DORIX-EVENTS/CARD3" << true << "3";
        // A question mark ends the card text just as a slash or a hash does, so a page can add a
        // changing query to get past caches.
        QTest::newRow("query after the card") << "DORIX-EVENTS/CARD1?t=12" << true << "1";
        QTest::newRow("slash after the card") << "DORIX-EVENTS/CARD2/more" << true << "2";
        QTest::newRow("fragment after the card") << "DORIX-EVENTS/CARD2#x" << true << "2";
        // Blank and prefix are kept as received, so this text is not yet known to be a number.
        QTest::newRow("card text kept as received") << "DORIX-EVENTS/CARD 0x1" << true << " 0x1";
        QTest::newRow("no card text") << "DORIX-EVENTS/CARD" << true << "";
        // The second marker lies behind the slash that ends the first card text and is not looked
        // at.
        QTest::newRow("first marker counts")
            << "DORIX-EVENTS/CARD1/DORIX-EVENTS/CARD2" << true << "1";
        QTest::newRow("marker is case-sensitive") << "dorix-events/card0" << false << "";
        QTest::newRow("no marker") << "favicon.ico" << false << "";
    }
    void eventsPath()
    {
        QFETCH(QString, path);
        QFETCH(bool, marker);
        QFETCH(QString, card);
        QCOMPARE(hasEventsMarker(path), marker);
        QCOMPARE(eventsCardText(path), card);
    }

    void eventStreamHeaderBytes()
    {
        // Differs from the plain header in its content type, which a browser's EventSource insists
        // on, and in the line that keeps caches from reusing the stream. The empty line must come
        // last, because events follow directly after it.
        QCOMPARE(eventStreamHeader(QStringLiteral("http://Example.org")),
                 QByteArray("HTTP/1.1 200 OK\r\n"
                            "Access-Control-Allow-Origin: http://Example.org\r\n"
                            "Server: K8055-DORIX/2.72b-KRT3.0\r\n"
                            "Content-Type: text/event-stream\r\n"
                            "Cache-Control: no-cache\r\n"
                            "\r\n"));
    }

    void okHeaderBytes()
    {
        // The origin is written exactly as passed in. The body follows the empty line directly,
        // and no length is announced, so the client reads until the connection closes.
        QCOMPARE(okHeader(QStringLiteral("http://Example.org")),
                 QByteArray("HTTP/1.1 200 OK\r\n"
                            "Access-Control-Allow-Origin: http://Example.org\r\n"
                            "Server: K8055-DORIX/2.72b-KRT3.0\r\n"
                            "Content-Type: text/plain\r\n"
                            "\r\n"));
    }

    void forbiddenAnswerBytes()
    {
        // There is no Access-Control-Allow-Origin here, so a browser does not let a page from
        // another origin read this answer. The line ends after the closing html tag belong to the
        // body.
        QCOMPARE(
            ForbiddenAnswer(),
            QByteArray("HTTP/1.1 403 Forbidden\r\n"
                       "Server: K8055-DORIX/2.72b-KRT3.0\r\n"
                       "Content-Type: text/html\r\n"
                       "\r\n"
                       "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\"><html><head><title>"
                       "403 Forbidden</title></head><body><h1>403 Forbidden</h1><p>"
                       "Unauthorized Cross-Domain request or invalid K8055 Remote Command</p>"
                       "<hr><address>K8055-DORIX (Remote Control Server) / 2.72b-KRT3.0 "
                       "(Win32)</address></body></html>\r\n\r\n"));
    }

    void logLineLayout()
    {
        // A fixed moment in UTC makes the text independent of the clock and time zone of the
        // machine running the test.
        const QDateTime now(QDate(2026, 12, 14), QTime(10, 15, 3), QTimeZone::utc());
        CommandPath path;
        path.cardText = QStringLiteral("0");
        path.commandWord = QStringLiteral("outputanalogchannel");
        path.argumentText = QStringLiteral("1,128");
        const QLocale german(QLocale::German, QLocale::Germany);
        // Date and time are formatted through the same locale as in the code under test, because
        // the long time format may add a time zone name whose spelling varies.
        const QString expected = german.toString(now, german.dateFormat(QLocale::ShortFormat)) +
                                 ", " +
                                 german.toString(now, german.timeFormat(QLocale::LongFormat)) +
                                 " - IP: 192.0.2.10 - CARD: 0 - COM: outputanalogchannel(1,128)";
        QCOMPARE(requestLogLine(german, now, QStringLiteral("192.0.2.10"), path), expected);
        // The beginning is also checked as plain text, since a wrong choice of format above would
        // otherwise go unseen. It stops before any zone name.
        QVERIFY2(expected.startsWith(QStringLiteral("14.12.26, 10:15:03")), qPrintable(expected));

        // An empty word and empty arguments still leave the parentheses, so each log line keeps
        // the same layout.
        path.commandWord.clear();
        path.argumentText.clear();
        QVERIFY(requestLogLine(german, now, QStringLiteral("1.2.3.4"), path)
                    .endsWith(QStringLiteral(" - IP: 1.2.3.4 - CARD: 0 - COM: ()")));
    }
};

DORIX_TEST_SUITE(RequestParsingTest, "request_parsing_test")
#include "request_parsing_test.moc"
