/*
 * Checks the arithmetic behind generated waveforms: the output value at each step of a period, the
 * timer interval for a frequency, and the parsing of decimal text with a comma. Qt Test runs each
 * test once per row of the function with the same name plus _data, so the column names and types
 * there must match the QFETCH lines. No state is shared between the tests.
 */
#include "core/DecimalConversion.h"
#include "supervision/Waveform.h"
#include "support/Suites.h"

#include <QTest>

class WaveformTest : public QObject
{
    Q_OBJECT
private slots:
    void tellingValues_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("value");
        // Halves round to the even neighbour, so 127.5 gives 128 here while 76.5 in the triangle
        // rows gives 76; rounding halves up would break the latter.
        QTest::newRow("sine 0: 127.5 to even") << 1 << 0 << 128;
        QTest::newRow("sine 25") << 1 << 25 << 255;
        QTest::newRow("sine 50: just below 127.5") << 1 << 50 << 127;
        QTest::newRow("sine 75") << 1 << 75 << 0;
        QTest::newRow("square 0") << 2 << 0 << 255;
        QTest::newRow("square 49") << 2 << 49 << 255;
        QTest::newRow("square 50") << 2 << 50 << 0;
        QTest::newRow("square 99") << 2 << 99 << 0;
        QTest::newRow("rising 0") << 3 << 0 << 0;
        // The ramp spreads 255 over 99 steps so that the last step reaches the full value: 255 /
        // 99 is about 2.58, which rounds to 3, and the falling ramp gives 252.42, thus 252.
        QTest::newRow("rising 1") << 3 << 1 << 3;
        QTest::newRow("rising 99") << 3 << 99 << 255;
        QTest::newRow("falling 0") << 4 << 0 << 255;
        QTest::newRow("falling 1") << 4 << 1 << 252;
        QTest::newRow("falling 99") << 4 << 99 << 0;
        QTest::newRow("triangle 15: 76.5 to even") << 5 << 15 << 76;
        // 127.5 only in extended precision: double arithmetic gives 127.
        QTest::newRow("triangle 25: 127.5 to even") << 5 << 25 << 128;
        // The triangle climbs 5.1 per step up to step 50 and then falls: 45 * 5.1 = 229.5 goes to
        // the even 230, and step 99 is one step above zero, 5.1, thus 5.
        QTest::newRow("triangle 45") << 5 << 45 << 230;
        QTest::newRow("triangle 50") << 5 << 50 << 255;
        QTest::newRow("triangle 99") << 5 << 99 << 5;
    }
    void tellingValues()
    {
        QFETCH(int, type);
        QFETCH(int, step);
        QFETCH(int, value);
        QCOMPARE(Waveform::value(type, step), value);
    }

    void everyValueIsAnOutputValue()
    {
        for (int type = 1; type <= 5; ++type) {
            for (int step = 0; step < Waveform::StepsPerPeriod; ++step) {
                const int v = Waveform::value(type, step);
                QVERIFY2(v >= 0 && v <= 255,
                         qPrintable(QStringLiteral("%1/%2").arg(type).arg(step)));
            }
        }
    }

    void tickInterval_data()
    {
        QTest::addColumn<double>("frequency");
        QTest::addColumn<int>("milliseconds");
        // The expected interval is 10 ms divided by the frequency, rounded: 10 / 0.03 = 333.3
        // gives 333 and 10 / 6 = 1.67 gives 2.
        QTest::newRow("1 Hz") << 1.0 << 10;
        QTest::newRow("0.01 Hz") << 0.01 << 1000;
        QTest::newRow("10 Hz") << 10.0 << 1;
        QTest::newRow("4 Hz: 2.5 to even") << 4.0 << 2;
        QTest::newRow("0.03 Hz") << 0.03 << 333;
        QTest::newRow("0.4 Hz") << 0.4 << 25;
        QTest::newRow("6 Hz") << 6.0 << 2;
        QTest::newRow("0.016 Hz: 625") << 0.016 << 625;
    }
    void tickInterval()
    {
        QFETCH(double, frequency);
        QFETCH(int, milliseconds);
        QCOMPARE(Waveform::tickInterval(frequency), milliseconds);
    }

    void decimalConversion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("whole") << "10" << true << 10.0;
        QTest::newRow("comma") << "0,01" << true << 0.01;
        // Blanks are accepted before the number but not after it, as the trailing blank row shows.
        QTest::newRow("sign and blanks") << " \t-1,5" << true << -1.5;
        QTest::newRow("plus") << "+3" << true << 3.0;
        QTest::newRow("no integer part") << ",5" << true << 0.5;
        QTest::newRow("no fraction digits") << "2," << true << 2.0;
        QTest::newRow("exponent") << "1,5e-1" << true << 0.15;
        QTest::newRow("upper exponent") << "1E1" << true << 10.0;
        // In rows that must fail, the value column is only a filler and is not compared.
        QTest::newRow("point is not the separator") << "0.5" << false << 0.0;
        QTest::newRow("two separators") << "1,2,3" << false << 0.0;
        QTest::newRow("comma alone") << "," << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("trailing blank") << "1 " << false << 0.0;
        QTest::newRow("exponent without digits") << "1e" << false << 0.0;
        QTest::newRow("too large") << "1e400" << false << 0.0;
        QTest::newRow("nan") << "nan" << false << 0.0;
        QTest::newRow("inf") << "inf" << false << 0.0;
        QTest::newRow("hex") << "0x1" << false << 0.0;
    }
    void decimalConversion()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        const auto result = parseDecimal(text);
        // QCOMPARE leaves the function on a mismatch, so the result is dereferenced only when it
        // holds a value.
        QCOMPARE(result.has_value(), ok);
        if (ok)
            QCOMPARE(*result, value);
    }
};

DORIX_TEST_SUITE(WaveformTest, "waveform_test")
#include "waveform_test.moc"
