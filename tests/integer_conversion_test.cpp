/*
 * Checks the conversion of text to a 32-bit signed integer, with its prefixes for hexadecimal,
 * binary and octal. The table goes through parseInteger(), which answers with an empty result on
 * bad text, and a last test covers toInteger(), which throws instead.
 */
#include "core/IntegerConversion.h"
#include "support/Suites.h"

#include <QTest>

class IntegerConversionTest : public QObject
{
    Q_OBJECT
private slots:
    // Where ok is false, the value column is a filler and isn't compared.
    void conversion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::newRow("decimal") << "128" << true << 128;
        QTest::newRow("leading blanks and tab") << " \t 7" << true << 7;
        QTest::newRow("plus") << "+5" << true << 5;
        QTest::newRow("minus") << "-1" << true << -1;
        // Blanks are skipped before the sign but not after it.
        QTest::newRow("blank after sign") << "- 1" << false << 0;
        QTest::newRow("dollar hex") << "$ff" << true << 255;
        QTest::newRow("x hex") << "x1F" << true << 31;
        QTest::newRow("X hex") << "X10" << true << 16;
        QTest::newRow("0x hex") << "0x10" << true << 16;
        QTest::newRow("0X hex") << "0XfF" << true << 255;
        // The sign comes before the prefix: -$10 is minus 16.
        QTest::newRow("negative hex") << "-$10" << true << -16;
        QTest::newRow("binary") << "%101" << true << 5;
        // Octal: 1 * 8 + 7 = 15.
        QTest::newRow("octal") << "&17" << true << 15;
        QTest::newRow("binary digit out of base") << "%102" << false << 0;
        QTest::newRow("octal digit out of base") << "&8" << false << 0;
        QTest::newRow("prefix alone") << "$" << false << 0;
        QTest::newRow("0x alone") << "0x" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("blanks only") << "   " << false << 0;
        // Unlike leading blanks, trailing ones make the text invalid.
        QTest::newRow("trailing blank") << "1 " << false << 0;
        QTest::newRow("trailing letter") << "80a" << false << 0;
        QTest::newRow("decimal point") << "1.5" << false << 0;
        QTest::newRow("max") << "2147483647" << true << 2147483647;
        // Written as a long long and then narrowed, because 2147483648 without its sign doesn't
        // fit an int.
        QTest::newRow("min") << "-2147483648" << true << int(-2147483648LL);
        QTest::newRow("above max") << "2147483648" << false << 0;
        QTest::newRow("below min") << "-2147483649" << false << 0;
        // Hex digits may fill all 32 bits and are then taken as a bit pattern, so $FFFFFFFF is -1,
        // although the decimal 2147483648 is refused as too large.
        QTest::newRow("hex all bits") << "$FFFFFFFF" << true << -1;
        QTest::newRow("hex over 32 bits") << "$100000000" << false << 0;
        QTest::newRow("leading zeros") << "000000000000000000001" << true << 1;
        QTest::newRow("255 characters") << QString(254, u'0') + u'9' << true << 9;
        // The value would still be 9, so it is the length that is refused: 255 characters pass and
        // 256 don't.
        QTest::newRow("256 characters") << QString(255, u'0') + u'9' << false << 0;
        // This is U+0661, a digit to Unicode but not one of the ASCII digits.
        QTest::newRow("unicode digit") << QString::fromUtf8("\xd9\xa1") << false << 0;
    }
    void conversion()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, value);
        const auto result = parseInteger(text);
        QCOMPARE(result.has_value(), ok);
        if (ok)
            QCOMPARE(*result, value);
    }

    void failureThrowsWithTheText()
    {
        QCOMPARE(toInteger("42"), 42);
        try {
            toInteger("abc");
            // Reached when nothing was thrown; without it, a toInteger() that returned normally
            // would pass the test.
            QFAIL("no exception");
        } catch (const ConversionError &error) {
            QCOMPARE(error.text(), QStringLiteral("\"abc\" is an invalid integer"));
        }
    }
};

DORIX_TEST_SUITE(IntegerConversionTest, "integer_conversion_test")
#include "integer_conversion_test.moc"
