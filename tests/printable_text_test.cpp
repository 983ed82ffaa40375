/*
 * Checks that printableText turns control characters into visible text, a backslash, an x and two
 * hex digits, and leaves other characters as they are, so that text with a line break stays on one
 * line.
 */
#include "core/PrintableText.h"
#include "support/Suites.h"

#include <QTest>

class PrintableTextTest : public QObject
{
    Q_OBJECT
private slots:
    void escapes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain kept") << "CARD: 0 - COM: readallanalog()"
                                    << "CARD: 0 - COM: readallanalog()";
        QTest::newRow("escape sequence") << "a\x1b[2Jb"
                                         << "a\\x1b[2Jb";
        QTest::newRow("forged line") << "x\nfake line"
                                     << "x\\x0afake line";
        // The bytes c2 9b are UTF-8 for the single character U+009B, so one escape is expected,
        // not two.
        QTest::newRow("delete and C1") << QString::fromUtf8("\x7f\xc2\x9b") << "\\x7f\\x9b";
        QTest::newRow("letters beyond ASCII kept")
            << QString::fromUtf8("Ger\xc3\xa4t") << QString::fromUtf8("Ger\xc3\xa4t");
    }
    void escapes()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(printableText(text), shown);
    }
};

DORIX_TEST_SUITE(PrintableTextTest, "printable_text_test")
#include "printable_text_test.moc"
