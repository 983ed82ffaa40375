/*
 * Checks an INI parser, its rewriting of a text in place, and the pair of functions that put
 * quotes around a value and take them off again. A slot ending in _data fills a table, and Qt Test
 * runs the slot of the same name once per row. Reading parses a text and looks up one key,
 * rewriting parses, applies a list of changes and compares the whole output, and both rewriting
 * and quoting then parse what was written to prove that it reads back.
 */
#include "settings/IniDocument.h"
#include "support/Suites.h"

#include <QTest>

class IniDocumentTest : public QObject
{
    Q_OBJECT
private slots:
    void reading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        // Kept apart from the value because a key that is present but empty differs from a missing
        // one: "K=" must be found and give an empty string.
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("value");

        const QString simple = QStringLiteral("[Server]\nHostPort=8080\n");
        QTest::newRow("plain") << simple << "Server"
                               << "HostPort" << true << "8080";
        QTest::newRow("section case") << simple << "SERVER"
                                      << "HostPort" << true << "8080";
        QTest::newRow("key case") << simple << "Server"
                                  << "hostport" << true << "8080";
        QTest::newRow("missing key") << simple << "Server"
                                     << "Origin" << false << "";
        QTest::newRow("missing section") << simple << "General"
                                         << "HostPort" << false << "";
        // Blanks go in four places: around the section header, inside its brackets, around the key
        // and around the value.
        QTest::newRow("blanks trimmed") << "  [ Server ]  \n   HostPort  =  81  \n"
                                        << "Server"
                                        << "HostPort" << true << "81";
        // The value may itself contain an equals sign: "Origin=a=b" gives the key Origin and the
        // value "a=b".
        QTest::newRow("split at first equals") << "[S]\nOrigin=a=b\n"
                                               << "S"
                                               << "Origin" << true << "a=b";
        QTest::newRow("empty value") << "[S]\nK=\n"
                                     << "S"
                                     << "K" << true << "";
        QTest::newRow("comment is no key") << "[S]\n;K=1\n"
                                           << "S"
                                           << "K" << false << "";
        // The carriage return must not stay on the line, or the value would read back as "5" plus
        // an invisible character.
        QTest::newRow("crlf line ends") << "[S]\r\nK=5\r\n"
                                        << "S"
                                        << "K" << true << "5";
        // If the mark stayed in front of the bracket, the first line would not start like a
        // section header and its keys would be lost.
        QTest::newRow("byte order mark") << QString(QChar(0xFEFF)) + "[S]\nK=5\n"
                                         << "S"
                                         << "K" << true << "5";
        QTest::newRow("key before any section ignored") << "K=1\n[S]\n"
                                                        << "S"
                                                        << "K" << false << "";
        // Parsing leaves quotes alone; a caller that wants them off passes the value through
        // unquote(), as quoting() below does.
        QTest::newRow("quotes kept by the document") << "[S]\nK=\"x\"\n"
                                                     << "S"
                                                     << "K" << true << "\"x\"";
        QTest::newRow("first of duplicate keys") << "[S]\nK=1\nK=2\n"
                                                 << "S"
                                                 << "K" << true << "1";
        // The lookup must not stop at the first [S] block, which has A but no K.
        QTest::newRow("key in a repeated section") << "[S]\nA=1\n[T]\n[S]\nK=2\n"
                                                   << "S"
                                                   << "K" << true << "2";
        QTest::newRow("same key in another section") << "[T]\nK=1\n"
                                                     << "S"
                                                     << "K" << false << "";
    }
    void reading()
    {
        QFETCH(QString, text);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(bool, found);
        QFETCH(QString, value);
        const auto result = IniDocument::parse(text).value(section, key);
        QCOMPARE(result.has_value(), found);
        // When the key should be missing, the value column is just a filler and there is no result
        // to dereference.
        if (found)
            QCOMPARE(*result, value);
    }

    void rewriting_data()
    {
        QTest::addColumn<QString>("before");
        // A flat list of triples, so its length must be a multiple of three; an empty list checks
        // the effect of parsing and writing alone.
        QTest::addColumn<QStringList>("changes"); // section, key, value, ...
        QTest::addColumn<QString>("after");

        // The third change returns to General and joins the block opened by the first, so Left
        // lands above [Server] rather than in a second [General].
        QTest::newRow("new file: sections in order of first use")
            << "" << QStringList{"General", "AutoStart", "0",    "Server", "HostPort",
                                 "8080",    "General",   "Left", "444"}
            << "[General]\nAutoStart=0\nLeft=444\n\n[Server]\nHostPort=8080\n";
        // Names match in any case, yet the line keeps its own spelling: setting HostPort to 2
        // turns "hostport=1" into "hostport=2".
        QTest::newRow("existing key stays in place, spelling kept")
            << "[server]\nhostport=1\nOrigin=*\n"
            << QStringList{"Server", "HostPort", "2"} << "[server]\nhostport=2\nOrigin=*\n";
        QTest::newRow("new key at end of its section, not of the file")
            << "[A]\nX=1\n[B]\nY=2\n"
            << QStringList{"A", "Z", "3"} << "[A]\nX=1\nZ=3\n\n[B]\nY=2\n";
        // Untouched lines keep even their inner blanks, as in "Unknown = keep me". A comment above
        // the first section stays there, set off by an empty line.
        QTest::newRow("comments, unknown keys and sections kept")
            << "; top comment\n[A]\n; about X\nX=1\nUnknown = keep me\n[Other]\nQ=9\n"
            << QStringList{"A", "X", "5"}
            << "; top comment\n\n[A]\n; about X\nX=5\nUnknown = keep me\n\n[Other]\nQ=9\n";
        QTest::newRow("lines without equals kept")
            << "[A]\nnot a key\n"
            << QStringList{"A", "K", "1"} << "[A]\nnot a key\nK=1\n";
        // With no changes to apply, this shows the normalising itself: leading empty lines and
        // those inside a section vanish, and one is left before [B].
        QTest::newRow("empty lines give way to one between sections")
            << "\n\n[A]\n\nX=1\n\n\n[B]\n"
            << QStringList{} << "[A]\nX=1\n\n[B]\n";
        QTest::newRow("new section at the end")
            << "[A]\nX=1\n"
            << QStringList{"New", "K", "v"} << "[A]\nX=1\n\n[New]\nK=v\n";
        // Setting the value a key already has must not reformat the line, so the blanks around the
        // equals sign survive.
        QTest::newRow("unchanged value keeps its line as written")
            << "[A]\nX = 1\n"
            << QStringList{"A", "X", "1"} << "[A]\nX = 1\n";
    }
    void rewriting()
    {
        QFETCH(QString, before);
        QFETCH(QStringList, changes);
        QFETCH(QString, after);
        IniDocument document = IniDocument::parse(before);
        // Takes three strings at a time: nine strings give i = 0, 3 and 6. The bound keeps
        // changes[i + 2] inside the list.
        for (qsizetype i = 0; i + 2 < changes.size(); i += 3)
            document.setValue(changes[i], changes[i + 1], changes[i + 2]);
        QCOMPARE(document.toString(), after);
        // What is written reads back the same.
        const IniDocument again = IniDocument::parse(document.toString());
        // A lost key shows up as "<missing>" instead of a bad dereference. The check needs rows
        // that set a key at most once, since an earlier value would no longer be there.
        for (qsizetype i = 0; i + 2 < changes.size(); i += 3)
            QCOMPARE(again.value(changes[i], changes[i + 1]).value_or("<missing>"), changes[i + 2]);
    }

    // Quotes are added where a plain write and read would change the value: blanks at either end,
    // which parsing trims, or enclosing quotes, which unquote() removes.
    void quoting_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "http://a.example"
                               << "http://a.example";
        QTest::newRow("star") << "*"
                              << "*";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("leading blank") << " x"
                                       << "\" x\"";
        QTest::newRow("trailing blank") << "x "
                                        << "\"x \"";
        // Gets a second pair, because unquote() takes off just one: ""x"" comes back as "x" with
        // its own quotes intact.
        QTest::newRow("double quoted") << "\"x\""
                                       << "\"\"x\"\"";
        QTest::newRow("single quoted") << "'x'"
                                       << "\"'x'\"";
        // The first and last character are the same one here, so it is no pair and must pass both
        // functions unchanged.
        QTest::newRow("one quote") << "\""
                                   << "\"";
        QTest::newRow("inner quotes") << "a\"b\"c"
                                      << "a\"b\"c";
        // Written as it is, the part after the break would become a line of its own and be read as
        // the key b.
        QTest::newRow("line break") << "a\nb=c"
                                    << "a b=c";
    }
    void quoting()
    {
        QFETCH(QString, value);
        QFETCH(QString, written);
        QCOMPARE(quoteIfNeeded(value), written);
        // A value survives a write and a read, line breaks apart.
        IniDocument document;
        document.setValue("S", "K", quoteIfNeeded(value));
        // The dereference needs the key to be found, which holds for the empty value too, since
        // "K=" counts as present.
        const QString back = unquote(*IniDocument::parse(document.toString()).value("S", "K"));
        // The line break is the one thing not restored, so the expected text has a blank in its
        // place.
        QCOMPARE(back, QString(value).replace(u'\n', u' '));
    }

    void unquoting_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("result");
        QTest::newRow("double") << "\"8080\""
                                << "8080";
        QTest::newRow("single") << "'8080'"
                                << "8080";
        // Both ends must carry the same kind of quote; otherwise the text is returned as it
        // stands.
        QTest::newRow("mismatched") << "\"8080'"
                                    << "\"8080'";
        QTest::newRow("one side") << "\"8080"
                                  << "\"8080";
        QTest::newRow("empty quotes") << "\"\""
                                      << "";
        QTest::newRow("not quoted") << "8080"
                                    << "8080";
    }
    void unquoting()
    {
        QFETCH(QString, value);
        QFETCH(QString, result);
        QCOMPARE(unquote(value), result);
    }
};

DORIX_TEST_SUITE(IniDocumentTest, "ini_document_test")
#include "ini_document_test.moc"
