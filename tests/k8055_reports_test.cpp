/*
 * Checks the translation between the board's raw reports and the program's own input and output
 * states, and the formula for the debounce byte. Reports are written as short lists of numbers,
 * which the two helpers turn into full reports and then into byte arrays for the test tables.
 * Decoding goes from wire bytes to fields; encoding compares whole reports byte by byte.
 */
#include "board/usb/K8055Reports.h"
#include "support/Suites.h"

#include <QTest>

#include <limits>

namespace
{

QByteArray bytes(const K8055::Report &report)
{
    // Copies the bytes, so a temporary report may be passed in.
    return QByteArray(reinterpret_cast<const char *>(report.data()), int(report.size()));
}

K8055::Report report(std::initializer_list<int> values)
{
    // Starts as all zeros, so a list may give the first bytes and leave out the rest. It must not
    // have more values than a report has bytes.
    K8055::Report r{};
    int i = 0;
    for (int v : values)
        r[i++] = quint8(v);
    return r;
}

} // namespace

class K8055ReportsTest : public QObject
{
    Q_OBJECT
private slots:
    void decodeInput_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<int>("digital");
        QTest::addColumn<int>("analog1");
        QTest::addColumn<int>("analog2");
        QTest::addColumn<int>("counter1");
        QTest::addColumn<int>("counter2");
        // Lets a row give just the bytes that matter, followed by the five expected fields in
        // column order.
        auto row = [](const char *name, std::initializer_list<int> wire, int digital, int a1,
                      int a2, int c1, int c2) {
            QTest::newRow(name) << bytes(report(wire)) << digital << a1 << a2 << c1 << c2;
        };
        // The inputs aren't in bit order on the wire: inputs 1 and 2 sit at 0x10 and 0x20, input 3
        // at 0x01, and inputs 4 and 5 at 0x40 and 0x80. Decoding gathers them into bits 0 to 4.
        row("input 1 is 0x10", {0x10, 1}, 0x01, 0, 0, 0, 0);
        row("input 2 is 0x20", {0x20, 1}, 0x02, 0, 0, 0, 0);
        row("input 3 is 0x01", {0x01, 1}, 0x04, 0, 0, 0, 0);
        row("input 4 is 0x40", {0x40, 1}, 0x08, 0, 0, 0, 0);
        row("input 5 is 0x80", {0x80, 1}, 0x10, 0, 0, 0, 0);
        // 0xF1 is the sum of the five input bits above; the three bits left over, 0x0E, must have
        // no effect.
        row("all inputs", {0xF1, 1}, 0x1F, 0, 0, 0, 0);
        row("unused bits read as nothing", {0x0E, 1}, 0x00, 0, 0, 0, 0);
        row("analog bytes", {0, 1, 7, 255}, 0, 7, 255, 0, 0);
        row("counter 255", {0, 1, 0, 0, 0xFF, 0x00, 0, 0}, 0, 0, 0, 255, 0);
        // The low byte comes first: 0x00 + 0x01 * 256 = 256. Mixing up the order would give 1.
        row("counter 256", {0, 1, 0, 0, 0x00, 0x01, 0, 0}, 0, 0, 0, 256, 0);
        row("counter 65535", {0, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 0, 0, 65535, 65535);
        row("counters little endian", {0, 1, 0, 0, 0x34, 0x12, 0x01, 0x02}, 0, 0, 0, 0x1234,
            0x0201);
    }
    void decodeInput()
    {
        QFETCH(QByteArray, wire);
        K8055::Report raw{};
        // The array from bytes() is exactly as long as a report, so the copy fits.
        std::copy(wire.begin(), wire.end(), raw.begin());
        const K8055::InputState input = K8055::decodeInput(raw);
        QTEST(int(input.digital), "digital");
        QTEST(int(input.analog[0]), "analog1");
        QTEST(int(input.analog[1]), "analog2");
        QTEST(int(input.counters[0]), "counter1");
        QTEST(int(input.counters[1]), "counter2");
    }

    void encodeOutput_data()
    {
        QTest::addColumn<QByteArray>("actual");
        QTest::addColumn<QByteArray>("expected");
        // Digital and analog values all differ, so a swapped field shows up in the comparison.
        const K8055::OutputState outputs{0xA5, {12, 250}};
        QTest::newRow("outputs") << bytes(K8055::outputReport(outputs))
                                 << bytes(report({5, 0xA5, 12, 250, 0, 0, 0, 0}));
        QTest::newRow("all off") << bytes(K8055::outputReport({}))
                                 << bytes(report({5, 0, 0, 0, 0, 0, 0, 0}));
        // The first byte tells the reports apart. The current outputs follow it in the reset and
        // debounce reports too.
        QTest::newRow("reset counter 1") << bytes(K8055::resetCounterReport(1, outputs))
                                         << bytes(report({3, 0xA5, 12, 250, 0, 0, 0, 0}));
        QTest::newRow("reset counter 2") << bytes(K8055::resetCounterReport(2, outputs))
                                         << bytes(report({4, 0xA5, 12, 250, 0, 0, 0, 0}));
        // The debounce value goes to byte 6 for counter 1 and to byte 7 for counter 2, counting
        // from 0; the other one stays 0.
        QTest::newRow("debounce counter 1") << bytes(K8055::debounceReport(1, 93, outputs))
                                            << bytes(report({1, 0xA5, 12, 250, 0, 0, 93, 0}));
        QTest::newRow("debounce counter 2") << bytes(K8055::debounceReport(2, 4, outputs))
                                            << bytes(report({2, 0xA5, 12, 250, 0, 0, 0, 4}));
    }
    void encodeOutput()
    {
        QFETCH(QByteArray, actual);
        QTEST(actual, "expected");
    }

    void debounceByte_data()
    {
        QTest::addColumn<qint32>("milliseconds");
        QTest::addColumn<int>("byte");
        // round(sqrt(ms / 0.115)), never 0, at most 255
        QTest::newRow("0 ms is clamped to 1") << 0 << 1;
        QTest::newRow("negative") << -5 << 1;
        // sqrt(1 / 0.115) is about 2.95, which rounds to 3.
        QTest::newRow("1 ms") << 1 << 3;
        QTest::newRow("2 ms") << 2 << 4;
        QTest::newRow("1000 ms") << 1000 << 93;
        // About 208.51, so this row would catch a conversion that cuts off instead of rounding.
        QTest::newRow("5000 ms") << 5000 << 209;
        QTest::newRow("7000 ms") << 7000 << 247;
        QTest::newRow("7450 ms reaches 255") << 7450 << 255;
        QTest::newRow("beyond 7450 ms") << 10000 << 255;
        // The root is far above 255, so it has to be limited before it is narrowed to a byte.
        QTest::newRow("largest number") << std::numeric_limits<qint32>::max() << 255;
    }
    void debounceByte()
    {
        QFETCH(qint32, milliseconds);
        QTEST(int(K8055::debounceByte(milliseconds)), "byte");
    }
};

DORIX_TEST_SUITE(K8055ReportsTest, "k8055_reports_test")
#include "k8055_reports_test.moc"
