/*
 * Feeds raw request bytes to a RequestHandler without a socket and checks both the outcome it
 * returns and the steps it takes on the way. Probe owns a test program, swaps some command
 * executors for recording ones and collects log, time-out and executor steps in one list, so their
 * order can be compared. The data tables follow a request through the handler: origin, path, card
 * number, log line, card range, time-out restart, then command and arguments. How far a request
 * gets decides whether it is answered, closed or abandoned. Further tests cover the log limit and
 * hold the command table against the README.
 */
#include "core/IntegerConversion.h"
#include "server/CommandTable.h"
#include "server/RequestHandler.h"
#include "server/Responses.h"
#include "support/RequestMix.h"
#include "support/Suites.h"
#include "support/TestProgram.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

using Kind = RequestOutcome::Kind;
// The data tables store the enum through Qt's metatype system, which addColumn and QFETCH rely on.
Q_DECLARE_METATYPE(RequestOutcome::Kind)

namespace
{

// Header of a successful answer while "*" is the allowed origin. Expected responses append the
// body to it, as in Ok + "ST".
const QByteArray Ok = RequestMix::okHead();

// Callers end each header with its own \r\n, as in "Origin: null\r\n".
QByteArray get(const QByteArray &path, const QByteArray &headers = {})
{
    return RequestMix::plainGet(path, headers);
}

// A program whose handler reports each step it takes: "log" for a protocol log
// line, "timeout n" for a time-out restart, "run word card [args]" for an
// executor. A few rows are wired to recording executors.
struct Probe {
    // Order matters: members are built from top to bottom, and both the reference and the handler
    // need the test program. Destruction runs the other way, so the handler goes before the
    // program it uses.
    TestProgram test;
    Program &program = *test.program;
    QStringList steps;
    // The handler works on the program's own log and command table, so executors set later in the
    // constructor take effect. Only the time-out restart is replaced by a recording callback.
    RequestHandler handler{program.server(),
                           program.models().cards(),
                           program.log(),
                           program.commandTable(),
                           program.readCommands(),
                           [this](int card) { steps << QStringLiteral("timeout %1").arg(card); }};

    Probe()
    {
        // This lambda and those given to setRun keep the this pointer, so a Probe must stay where
        // it was constructed and not be copied or moved.
        QObject::connect(&test.program->log(), &ProtocolLog::lineAppended,
                         [this](const QString &) { steps << QStringLiteral("log"); });
        wire("readstatus", QStringLiteral("ST"));
        wire("setalldigital", QStringLiteral("OK"));
        wire("outputanalogchannel", QStringLiteral("OK"));
        // The empty answer serves to check a response that consists of the header alone.
        wire("clearalldigital", QString());
        // A row without an executor.
        test.program->commandTable().setRun("generatorstart", {});
        // Converts its argument like the real executors do: may throw.
        test.program->commandTable().setRun(
            "readcounter", [this](quint8 card, const QStringList &args) {
                // Recorded before the conversion, so a bad argument still shows that the executor
                // was reached.
                steps << QStringLiteral("run readcounter %1 [%2]").arg(card).arg(args.join(u'|'));
                // "$f" converts to 15 and gives "150". The factor ten shows that the number was
                // used and not the text handed back.
                return QString::number(toInteger(args.at(0)) * 10);
            });
    }

    // Replaces the executor of an existing row. Word and answer are captured by value, because the
    // executor runs long after this call has returned. Arguments are joined with "|" to make
    // blanks and empty items visible: "1, 2" shows as [1| 2], two empty items as [|].
    void wire(const QString &word, const QString &answer)
    {
        test.program->commandTable().setRun(
            word, [this, word, answer](quint8 card, const QStringList &args) {
                steps << QStringLiteral("run %1 %2 [%3]").arg(word).arg(card).arg(args.join(u'|'));
                return answer;
            });
    }

    // The fixed peer address turns up again in the log lines and refusals checked below.
    RequestOutcome handle(const QByteArray &request)
    {
        return handler.handle(QStringLiteral("192.0.2.10"), request);
    }
};

} // namespace

class RequestHandlerTest : public QObject
{
    Q_OBJECT
private slots:
    // The rows go from answered requests through 403 answers and closed connections to abandoned
    // requests. The expected steps show how far each one got.
    void outcome_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("allowed");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<QStringList>("steps");

        const QStringList none;
        const QByteArray forbidden = ForbiddenAnswer();
        const QByteArray site = "Origin: http://example.org\r\n";
        // replace works on a copy, so Ok keeps its star. The capital E is that of the setting and
        // not of the request header.
        const QByteArray siteOk = QByteArray(Ok).replace("*", "http://Example.org");

        // The log line comes before the time-out restart, and both come before the executor. A
        // command without arguments still receives two empty items, hence [|].
        QTest::newRow("served") << get("DORIX-COMMAND/CARD0/readstatus()") << "*" << Kind::Respond
                                << Ok + "ST"
                                << QStringList{"log", "timeout 0", "run readstatus 0 [|]"};
        // The word takes two arguments but three are sent: extra ones are no error and reach the
        // executor too. The blank in front of the 2 is kept.
        QTest::newRow("arguments handed on, not trimmed")
            << get("DORIX-COMMAND/CARD3/outputanalogchannel(1, 2,3)") << "*" << Kind::Respond
            << Ok + "OK" << QStringList{"log", "timeout 3", "run outputanalogchannel 3 [1| 2|3]"};
        QTest::newRow("empty answer ends with the empty line")
            << get("DORIX-COMMAND/CARD0/clearalldigital()") << "*" << Kind::Respond << Ok
            << QStringList{"log", "timeout 0", "run clearalldigital 0 [|]"};
        // The dollar sign marks hexadecimal. The time-out and the executor get the converted
        // number 2.
        QTest::newRow("card number in hex")
            << get("DORIX-COMMAND/CARD$2/readstatus()") << "*" << Kind::Respond << Ok + "ST"
            << QStringList{"log", "timeout 2", "run readstatus 2 [|]"};
        // OPTIONS is handled like GET, so a browser's preflight already switches the outputs, and
        // the request that follows it does so again.
        QTest::newRow("preflight runs the command")
            << QByteArray("OPTIONS /DORIX-COMMAND/CARD1/setalldigital() HTTP/1.1\r\n\r\n") << "*"
            << Kind::Respond << Ok + "OK"
            << QStringList{"log", "timeout 1", "run setalldigital 1 [|]"};
        // The marker may stand anywhere in the path, so a prefix does no harm.
        QTest::newRow("text in front of the marker")
            << get("x/DORIX-COMMAND/CARD0/readstatus()") << "*" << Kind::Respond << Ok + "ST"
            << QStringList{"log", "timeout 0", "run readstatus 0 [|]"};
        // The comparison ignores case, but the response header repeats the allowed origin from the
        // setting and not the capitals the client sent.
        QTest::newRow("origin in other case, repeated as typed")
            << get("DORIX-COMMAND/CARD0/readstatus()", "ORIGIN: HTTP://EXAMPLE.ORG\r\n")
            << "http://Example.org" << Kind::Respond << siteOk + "ST"
            << QStringList{"log", "timeout 0", "run readstatus 0 [|]"};
        // Both requests arrive in one read. The second is dropped without a trace: no log line, no
        // time-out and no executor for card 1.
        QTest::newRow("only the first of two requests")
            << get("DORIX-COMMAND/CARD0/readstatus()") + get("DORIX-COMMAND/CARD1/setalldigital()")
            << "*" << Kind::Respond << Ok + "ST"
            << QStringList{"log", "timeout 0", "run readstatus 0 [|]"};

        // The time-out is restarted before the word is looked up, so even a command answered with
        // 403 keeps the card's time-out from running down.
        QTest::newRow("unknown word")
            << get("DORIX-COMMAND/CARD0/nosuchword()") << "*" << Kind::Respond << forbidden
            << QStringList{"log", "timeout 0"};
        QTest::newRow("words are case-sensitive")
            << get("DORIX-COMMAND/CARD0/ReadStatus()") << "*" << Kind::Respond << forbidden
            << QStringList{"log", "timeout 0"};
        // The word ends at the opening parenthesis. Without one it is empty, and an empty word is
        // not in the table.
        QTest::newRow("no parentheses: empty word")
            << get("DORIX-COMMAND/CARD0/readstatus") << "*" << Kind::Respond << forbidden
            << QStringList{"log", "timeout 0"};
        // The word is in the table and has its one argument, but nothing to run: the client sees
        // the same 403 as for an unknown word.
        QTest::newRow("row without an executor")
            << get("DORIX-COMMAND/CARD0/generatorstart(1)") << "*" << Kind::Respond << forbidden
            << QStringList{"log", "timeout 0"};
        // These all convert to integers, $10 to 16, but name no card; card 3 is still accepted
        // above. The range check therefore sits between the log line and the time-out restart.
        for (const char *card : {"4", "-1", "$10", "2147483647"})
            QTest::addRow("card %s: 403, logged, no time-out, no executor", card)
                << get("DORIX-COMMAND/CARD" + QByteArray(card) + "/readstatus()") << "*"
                << Kind::Respond << forbidden << QStringList{"log"};

        QTest::newRow("empty read") << QByteArray() << "*" << Kind::Close << QByteArray() << none;
        // Without " HTTP/" after the target no path is found, so the request is closed before
        // anything is logged.
        QTest::newRow("no request path")
            << QByteArray("GET /x\r\n\r\n") << "*" << Kind::Close << QByteArray() << none;
        QTest::newRow("favicon") << get("favicon.ico") << "*" << Kind::Close << QByteArray()
                                 << none;
        QTest::newRow("other origin")
            << get("DORIX-COMMAND/CARD0/readstatus()", "Origin: http://evil.org\r\n")
            << "http://example.org" << Kind::Close << QByteArray() << none;
        // A missing Origin header passes only while the setting is "*". Once a single origin is
        // allowed, clients that send none are shut out too.
        QTest::newRow("no origin, one origin allowed")
            << get("DORIX-COMMAND/CARD0/readstatus()") << "http://example.org" << Kind::Close
            << QByteArray() << none;
        QTest::newRow("origin null") << get("DORIX-COMMAND/CARD0/readstatus()", "Origin: null\r\n")
                                     << "http://example.org" << Kind::Close << QByteArray() << none;
        // An empty setting allows nobody. It must not be taken for "*".
        QTest::newRow("empty allowed origin") << get("DORIX-COMMAND/CARD0/readstatus()", site) << ""
                                              << Kind::Close << QByteArray() << none;

        // The card text is converted before the log line is written, so a bad one leaves no steps
        // at all, unlike the rows that follow.
        QTest::newRow("no card text") << get("DORIX-COMMAND/CARD/readstatus()") << "*"
                                      << Kind::Abandon << QByteArray() << none;
        QTest::newRow("card text not a number") << get("DORIX-COMMAND/CARDx/readstatus()") << "*"
                                                << Kind::Abandon << QByteArray() << none;
        // Arguments are counted only after the log line and the time-out restart. Too few abandon
        // the request without reaching the executor.
        QTest::newRow("too few arguments: abandoned after the log line")
            << get("DORIX-COMMAND/CARD0/outputanalogchannel(1)") << "*" << Kind::Abandon
            << QByteArray() << QStringList{"log", "timeout 0"};
        // The executor throws a conversion error. The handler must catch it and turn it into an
        // abandoned request.
        QTest::newRow("executor fails on its argument")
            << get("DORIX-COMMAND/CARD1/readcounter(a)") << "*" << Kind::Abandon << QByteArray()
            << QStringList{"log", "timeout 1", "run readcounter 1 [a]"};
        QTest::newRow("executor converts its argument")
            << get("DORIX-COMMAND/CARD1/readcounter($f)") << "*" << Kind::Respond << Ok + "150"
            << QStringList{"log", "timeout 1", "run readcounter 1 [$f]"};
    }
    void outcome()
    {
        QFETCH(QByteArray, request);
        QFETCH(QString, allowed);
        QFETCH(Kind, kind);
        QFETCH(QByteArray, response);
        QFETCH(QStringList, steps);
        Probe probe;
        probe.test.program->server().allowOriginEdit.setText(allowed);
        const RequestOutcome outcome = probe.handle(request);
        QCOMPARE(outcome.kind, kind);
        QCOMPARE(outcome.response, response);
        QCOMPARE(probe.steps, steps);
        // Holds in both directions: an abandoned request must carry an error text, and the other
        // outcomes must leave it empty.
        QCOMPARE(outcome.error.isEmpty(), kind != Kind::Abandon);
    }

    // A request closed unanswered says why, for the operator; nothing else does.
    void refusalSaysWhy_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("allowed");
        QTest::addColumn<int>("reason"); // -1: no refusal
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("path");
        // The reasons are stored as int so that one column can also hold the -1.
        const int origin = int(RequestRefusal::Reason::Origin);
        const int noPath = int(RequestRefusal::Reason::NoCommandPath);
        const QByteArray command = get("DORIX-COMMAND/CARD0/readstatus()");

        // The refusal carries the origin in lower case, as it was compared, but the allowed origin
        // as it was typed.
        QTest::newRow("other origin")
            << get("DORIX-COMMAND/CARD0/readstatus()", "Origin: http://Evil.org\r\n")
            << "http://Example.org" << origin << "http://evil.org"
            << "DORIX-COMMAND/CARD0/readstatus()";
        // A missing header is recorded as "*", the same text that stands for any origin in the
        // setting.
        QTest::newRow("no origin") << command << "http://example.org" << origin << "*"
                                   << "DORIX-COMMAND/CARD0/readstatus()";
        QTest::newRow("empty allowed origin") << command << "" << origin << "*"
                                              << "DORIX-COMMAND/CARD0/readstatus()";
        // Both origin and path are wrong here. The origin is checked first, so it is the reason
        // given, though the path is still filled in.
        QTest::newRow("origin first, then the path")
            << get("favicon.ico", "Origin: http://evil.org\r\n") << "http://example.org" << origin
            << "http://evil.org"
            << "favicon.ico";
        QTest::newRow("favicon") << get("favicon.ico") << "*" << noPath << "*"
                                 << "favicon.ico";
        // The origin passes, so the reason is the path, which is empty because nothing follows the
        // slash.
        QTest::newRow("bare address") << get("", "Origin: http://example.org\r\n")
                                      << "http://example.org" << noPath << "http://example.org"
                                      << "";
        // Neither a header nor a path can be found in such bytes. The origin falls back to "*",
        // which the setting lets through, and the empty path gives the reason.
        QTest::newRow("not an HTTP request")
            << QByteArray("\x16\x03\x01hello") << "*" << noPath << "*"
            << "";

        QTest::newRow("served") << command << "*" << -1 << ""
                                << "";
        QTest::newRow("403") << get("DORIX-COMMAND/CARD0/nosuchword()") << "*" << -1 << ""
                             << "";
        QTest::newRow("abandoned") << get("DORIX-COMMAND/CARDx/readstatus()") << "*" << -1 << ""
                                   << "";
        // Closed as well, but without a refusal: nothing was asked, so there is nothing to tell
        // the operator.
        QTest::newRow("empty read: the client only closed") << QByteArray() << "*" << -1 << ""
                                                            << "";
    }
    void refusalSaysWhy()
    {
        QFETCH(QByteArray, request);
        QFETCH(QString, allowed);
        QFETCH(int, reason);
        QFETCH(QString, origin);
        QFETCH(QString, path);
        Probe probe;
        probe.test.program->server().allowOriginEdit.setText(allowed);
        const RequestOutcome outcome = probe.handle(request);
        // Both sides must agree on whether there is a refusal. Rows with -1 end after this check,
        // as they have no fields to compare.
        QCOMPARE(outcome.refusal.has_value(), reason >= 0);
        if (!outcome.refusal)
            return;
        QCOMPARE(outcome.kind, Kind::Close);
        QCOMPARE(int(outcome.refusal->reason), reason);
        QCOMPARE(outcome.refusal->peer, QStringLiteral("192.0.2.10"));
        QCOMPARE(outcome.refusal->origin, origin);
        QCOMPARE(outcome.refusal->allowedOrigin, allowed);
        QCOMPARE(outcome.refusal->path, path);
        // Still no log line and no time-out restart.
        QCOMPARE(probe.steps, QStringList());
    }

    void abandonCarriesTheErrorText()
    {
        Probe probe;
        // Only the card text is quoted, not the path around it.
        QCOMPARE(probe.handle(get("DORIX-COMMAND/CARDx/readstatus()")).error,
                 QStringLiteral("\"x\" is an invalid integer"));
        // This error comes from the executor and not from the card number, yet it reaches the
        // outcome in the same form.
        QCOMPARE(probe.handle(get("DORIX-COMMAND/CARD0/readcounter(1.5)")).error,
                 QStringLiteral("\"1.5\" is an invalid integer"));
        // "1," splits into one item, because an empty item at the end is dropped. That is too few
        // for two arguments, and the error names the command.
        QVERIFY(probe.handle(get("DORIX-COMMAND/CARD0/outputanalogchannel(1,)"))
                    .error.contains(QStringLiteral("outputanalogchannel")));
    }

    void logLineNamesPeerCardAndCommand()
    {
        Probe probe;
        // The card is logged as received, "$0", although the handler goes on with the number 0.
        probe.handle(get("DORIX-COMMAND/CARD$0/outputanalogchannel(1,128)"));
        // The log shows "()" for this request, since both word and arguments are empty when there
        // are no parentheses.
        probe.handle(get("DORIX-COMMAND/CARD0/readstatus"));
        const QStringList lines = probe.test.program->log().lines();
        QCOMPARE(lines.size(), 2);
        // Only the end of the line is compared, because the date and time in front depend on the
        // clock and the regional settings.
        QVERIFY2(
            lines[0].endsWith(" - IP: 192.0.2.10 - CARD: $0 - COM: outputanalogchannel(1,128)"),
            qPrintable(lines[0]));
        QVERIFY2(lines[1].endsWith(" - CARD: 0 - COM: ()"), qPrintable(lines[1]));
        // Date and time of the system's regional settings come first.
        QVERIFY2(lines[0].indexOf(QStringLiteral(", ")) > 0, qPrintable(lines[0]));
    }

    void allowedOriginIsReadForEveryRequest()
    {
        Probe probe;
        const QByteArray request =
            get("DORIX-COMMAND/CARD0/readstatus()", "Origin: http://a.example\r\n");
        // The field is still at its preset here, which lets this origin through. The two changes
        // below must take effect on the same handler, without building it anew.
        QCOMPARE(probe.handle(request).kind, Kind::Respond);
        probe.test.program->server().allowOriginEdit.setText(QStringLiteral("http://b.example"));
        QCOMPARE(probe.handle(request).kind, Kind::Close);
        probe.test.program->server().allowOriginEdit.setText(QStringLiteral("HTTP://A.example"));
        // The request sends small letters and the setting has capitals: they match, and the header
        // shows the setting's spelling.
        QVERIFY(probe.handle(request).response.startsWith(
            "HTTP/1.1 200 OK\r\nAccess-Control-Allow-Origin: HTTP://A.example\r\n"));
    }

    void logIsEmptiedAboveTheLimit_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        // The count is checked before the new line is added, and only more than 32000 lines
        // empties the log. So 32000 grows to 32001, the most it can hold, and the next append
        // starts again at 1.
        QTest::newRow("32000 lines: kept") << 32000 << 32001;
        QTest::newRow("32001 lines: emptied first") << 32001 << 1;
    }
    void logIsEmptiedAboveTheLimit()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        Probe probe;
        ProtocolLog &log = probe.test.program->log();
        for (int i = 0; i < before; ++i)
            log.append(QStringLiteral("line %1").arg(i));
        // An unknown word is enough here, because the log line is written before the command is
        // looked up.
        probe.handle(get("DORIX-COMMAND/CARD0/nosuchword()"));
        QCOMPARE(log.lineCount(), qsizetype(after));
        QVERIFY(log.lines().last().endsWith(QStringLiteral("COM: nosuchword()")));
        // Every other writer applies the limit too.
        for (int i = 0; i < 2 * 32001; ++i) {
            log.append(QStringLiteral("more"));
            // Checked after each append, since looking only at the end could miss a moment above
            // the limit. The 64,002 appends are enough to empty the log at least once from either
            // starting count.
            QVERIFY(log.lineCount() <= 32001);
        }
    }

    // The README's command reference has one row per command word, with as
    // many arguments as the command takes.
    void readmeReferenceHasEveryWord()
    {
        // DORIX_SOURCE_DIR must be a string literal, because it is joined to the file name at
        // compile time.
        QFile readme(QStringLiteral(DORIX_SOURCE_DIR "/README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString text = QString::fromUtf8(readme.readAll());
        const qsizetype start = text.indexOf(QStringLiteral("## Command reference"));
        QVERIFY(start >= 0);
        QMap<QString, int> documented;
        // Matches table rows such as | `word(a,b)` | and captures the word and the text in its
        // parentheses. The multiline option lets ^ match at each row and not only at the start of
        // the text.
        static const QRegularExpression tableRow(QStringLiteral("^\\| `([a-z]+)\\(([^)]*)\\)` \\|"),
                                                 QRegularExpression::MultilineOption);
        // The search starts at the heading, so tables further up in the README are left out.
        for (const auto &match : tableRow.globalMatch(text.mid(start))) {
            const QString arguments = match.captured(2);
            // Commas plus one gives the number of arguments: "a,b" has one comma and counts as 2.
            // Empty parentheses need the separate case, or they would count as 1.
            documented.insert(match.captured(1),
                              arguments.isEmpty() ? 0 : int(arguments.count(u',')) + 1);
        }
        TestProgram test;
        QMap<QString, int> words;
        for (const CommandRow &row : test.program->commandTable().rows())
            words.insert(row.word, row.arguments);
        // Comparing whole maps catches a word missing on either side as well as a wrong argument
        // count. A new command therefore needs its README row too.
        QCOMPARE(documented, words);
    }

    void tableHasEveryWordWithItsArgumentCount()
    {
        TestProgram test;
        QMap<QString, int> words;
        for (const CommandRow &row : test.program->commandTable().rows())
            words.insert(row.word, row.arguments);
        // Written out by hand so that a changed word or count shows up even if the README was
        // changed along with the table.
        const QMap<QString, int> expected{{"readanalogchannel", 1},
                                          {"readallanalog", 0},
                                          {"readdigitalchannel", 1},
                                          {"readalldigital", 0},
                                          {"readcounter", 1},
                                          {"readbothcounters", 0},
                                          {"readbackdigitalout", 0},
                                          {"readbackanalogout", 0},
                                          {"readallinputs", 0},
                                          {"readstatus", 0},
                                          {"jsonstatus", 0},
                                          {"searchdevices", 0},
                                          {"outputanalogchannel", 2},
                                          {"outputallanalog", 2},
                                          {"setanalogchannel", 1},
                                          {"setallanalog", 0},
                                          {"clearanalogchannel", 1},
                                          {"clearallanalog", 0},
                                          {"writealldigital", 1},
                                          {"setdigitalchannel", 1},
                                          {"setalldigital", 0},
                                          {"cleardigitalchannel", 1},
                                          {"clearalldigital", 0},
                                          {"resetcounter", 1},
                                          {"setcounterdebouncetime", 2},
                                          {"generatortype", 2},
                                          {"generatorfrequency", 2},
                                          {"generatortimeinterval", 2},
                                          {"generatorstart", 1},
                                          {"generatorstop", 1}};
        QCOMPARE(words, expected);
        // The map merges rows with the same word, so only this count would show a duplicate.
        QCOMPARE(test.program->commandTable().rows().size(), size_t(30));
        QVERIFY(test.program->commandTable().find("readallinputs")->run);
        QVERIFY(test.program->commandTable().find("searchdevices")->run);
        // Lookup is case-sensitive, and a word that is not found gives a result that tests as
        // false.
        QVERIFY(!test.program->commandTable().find("ReadAllInputs"));
        // setRun reports a word that has no row, so a mistyped name can be noticed when executors
        // are wired.
        QVERIFY(!test.program->commandTable().setRun("nosuchword", {}));
    }
};

DORIX_TEST_SUITE(RequestHandlerTest, "request_handler_test")
#include "request_handler_test.moc"
