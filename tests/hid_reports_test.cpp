/*
 * Checks the Windows transport's calculations with tables of input and expected result, without a
 * device. Rows hold reports as byte arrays, which QTest can store and print; the helpers below
 * turn them into the fixed arrays and spans that the tested functions take, and back. Each test
 * function runs once per row of the table function with the same name and "_data". The tested
 * functions are called with plain values, so rows do not depend on each other and can be added in
 * any order.
 */
#include "board/usb/HidErrors.h"
#include "board/usb/HidReports.h"
#include "board/usb/ReadRetries.h"
#include "support/Suites.h"

#include <QTest>

#include <limits>

namespace
{

// Takes int so that rows can write values such as 0xA5 or 255 without a cast, which a list of char
// would refuse. A value must fit in one byte, as the higher bits are dropped.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int v : values)
        result.append(char(quint8(v)));
    return result;
}

// Works for any length, so it serves the 8 bytes of a report and the 9 bytes with the id in front.
// The bytes are copied, so the result may outlive the array.
template <std::size_t N> QByteArray bytes(const std::array<quint8, N> &report)
{
    return QByteArray(reinterpret_cast<const char *>(report.data()), int(report.size()));
}

// The input must not be longer than a report, because the copy does not check the length. Bytes
// that a shorter input leaves out stay 0.
K8055::Report report(const QByteArray &eight)
{
    K8055::Report r{};
    std::copy(eight.begin(), eight.end(), r.begin());
    return r;
}

// The span points into the byte array and copies nothing, so the array must live as long as the
// span is used. An empty array gives an empty span.
std::span<const quint8> span(const QByteArray &wire)
{
    return {reinterpret_cast<const quint8 *>(wire.constData()), std::size_t(wire.size())};
}

} // namespace

// The Windows transport's pure parts: the HID framing of the board's reports
// (a report id of 0 in front), which devices are boards, what a Win32 error
// means for the driver, and when a failed read is tried again.
class HidReportsTest : public QObject
{
    Q_OBJECT
private slots:
    void outputReportPutsReportIdZeroInFront_data()
    {
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("set outputs")
            << bytes({5, 0xA5, 12, 250, 0, 0, 0, 0}) << bytes({0, 5, 0xA5, 12, 250, 0, 0, 0, 0});
        // Eight different values, so that a swapped, lost or shifted byte shows up; rows with
        // equal bytes could not reveal a swap.
        QTest::newRow("every byte in its place")
            << bytes({1, 2, 3, 4, 5, 6, 7, 8}) << bytes({0, 1, 2, 3, 4, 5, 6, 7, 8});
        QTest::newRow("all bits set") << bytes({255, 255, 255, 255, 255, 255, 255, 255})
                                      << bytes({0, 255, 255, 255, 255, 255, 255, 255, 255});
        // Here the id cannot be told from the data, and the length of 9 is what the row proves.
        QTest::newRow("reset board")
            << bytes({0, 0, 0, 0, 0, 0, 0, 0}) << bytes({0, 0, 0, 0, 0, 0, 0, 0, 0});
    }
    void outputReportPutsReportIdZeroInFront()
    {
        QFETCH(QByteArray, report);
        // The fetched variable hides the helper of the same name, so the helper is called with
        // "::" in front.
        QTEST(bytes(HidReports::outputReport(::report(report))), "wire");
    }

    // A report is taken if it has exactly 9 bytes and begins with 0. Otherwise there is no report,
    // and the fault text names the length or the id found.
    void inputReport_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QByteArray>("report"); // empty: none
        QTest::addColumn<QString>("fault");
        QTest::newRow("report id 0 and 8 bytes")
            << bytes({0, 0x10, 1, 7, 255, 0x34, 0x12, 1, 2})
            << bytes({0x10, 1, 7, 255, 0x34, 0x12, 1, 2}) << QString();
        QTest::newRow("all zero") << bytes({0, 0, 0, 0, 0, 0, 0, 0, 0})
                                  << bytes({0, 0, 0, 0, 0, 0, 0, 0}) << QString();
        // The first byte is 0x10, which would be a wrong id as well. The fault speaks of the
        // length, so the length is tested first.
        QTest::newRow("8 bytes: no report id") << bytes({0x10, 1, 7, 255, 0x34, 0x12, 1, 2})
                                               << QByteArray() << "report of 8 bytes, not 9";
        QTest::newRow("10 bytes") << bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) << QByteArray()
                                  << "report of 10 bytes, not 9";
        QTest::newRow("nothing") << QByteArray() << QByteArray() << "report of 0 bytes, not 9";
        // The length is right here, so the id alone is the reason for refusing.
        QTest::newRow("report id 1") << bytes({1, 0x10, 1, 7, 255, 0x34, 0x12, 1, 2})
                                     << QByteArray() << "report id 1, not 0";
        QTest::newRow("report id 255")
            << bytes({255, 0, 0, 0, 0, 0, 0, 0, 0}) << QByteArray() << "report id 255, not 0";
    }
    void inputReport()
    {
        QFETCH(QByteArray, wire);
        QFETCH(QByteArray, report);
        const HidReports::Input input = HidReports::inputReport(span(wire));
        // An empty column means that no report may be returned, so the presence is compared before
        // the content. The content is read only if there is one.
        QCOMPARE(input.report.has_value(), !report.isEmpty());
        if (input.report)
            QCOMPARE(bytes(*input.report), report);
        // The fault must be empty when a report was returned, which keeps a good report from
        // carrying a message.
        QTEST(input.fault, "fault");
    }

    // The address is the distance of the product id from 0x5500 and goes from 0 to 3: 0x5502 gives
    // 2. The vendor must match too.
    void boardAddress_data()
    {
        QTest::addColumn<int>("vendor");
        QTest::addColumn<int>("product");
        QTest::addColumn<int>("address"); // -1: not a board
        QTest::newRow("10cf:5500") << 0x10CF << 0x5500 << 0;
        QTest::newRow("10cf:5501") << 0x10CF << 0x5501 << 1;
        QTest::newRow("10cf:5502") << 0x10CF << 0x5502 << 2;
        QTest::newRow("10cf:5503") << 0x10CF << 0x5503 << 3;
        // The ids on both sides of the range are tried, 0x5504 and 0x54FF, so a bound that is off
        // by one is noticed.
        QTest::newRow("10cf:5504, past the last address") << 0x10CF << 0x5504 << -1;
        QTest::newRow("10cf:54ff, before the first") << 0x10CF << 0x54FF << -1;
        QTest::newRow("10cf:0000") << 0x10CF << 0x0000 << -1;
        QTest::newRow("10cf:ffff") << 0x10CF << 0xFFFF << -1;
        QTest::newRow("another vendor's 5500") << 0x10CE << 0x5500 << -1;
        QTest::newRow("0000:0000") << 0 << 0 << -1;
    }
    void boardAddress()
    {
        QFETCH(int, vendor);
        QFETCH(int, product);
        // A device that is no board gives an empty optional, shown as -1 to fit the column.
        const std::optional<int> address =
            HidReports::boardAddress(quint16(vendor), quint16(product));
        QTEST(address.value_or(-1), "address");
    }

    // The driver's reaction hangs on the split between Gone and Failed. The four codes 1167, 2, 3
    // and 433 mean that the board is away; the other errors in the table are failures with the
    // board perhaps still there.
    void sortWindowsError_data()
    {
        using Result = K8055Transport::Result;
        QTest::addColumn<quint32>("code");
        QTest::addColumn<Result>("result");
        QTest::addColumn<QString>("words");
        QTest::newRow("none") << 0u << Result::Ok << "no error";
        // The words end with the code itself, so codes that share a wording, such as 1460 and 121
        // for a time-out, can still be told apart in a message.
        QTest::newRow("device not connected: unplugged")
            << 1167u << Result::Gone << "device not connected, Windows error 1167";
        QTest::newRow("file not found: gone before the open")
            << 2u << Result::Gone << "no such device, Windows error 2";
        QTest::newRow("path not found") << 3u << Result::Gone << "no such device, Windows error 3";
        QTest::newRow("no such device")
            << 433u << Result::Gone << "no such device, Windows error 433";
        QTest::newRow("general failure: a failed transfer, board still there")
            << 31u << Result::Failed << "transfer error, Windows error 31";
        QTest::newRow("CRC") << 23u << Result::Failed << "data error, Windows error 23";
        QTest::newRow("I/O device error")
            << 1117u << Result::Failed << "I/O device error, Windows error 1117";
        QTest::newRow("operation aborted: cancelled after the time-out")
            << 995u << Result::Failed << "cancelled, Windows error 995";
        QTest::newRow("time-out") << 1460u << Result::Failed << "timed out, Windows error 1460";
        QTest::newRow("semaphore time-out")
            << 121u << Result::Failed << "timed out, Windows error 121";
        QTest::newRow("not ready") << 21u << Result::Failed << "device not ready, Windows error 21";
        QTest::newRow("bad command: a device that does not take it now")
            << 22u << Result::Failed << "device refused the request, Windows error 22";
        QTest::newRow("access denied") << 5u << Result::Failed << "access denied, Windows error 5";
        QTest::newRow("sharing violation")
            << 32u << Result::Failed << "in use by another program, Windows error 32";
        QTest::newRow("invalid parameter")
            << 87u << Result::Failed << "report length refused, Windows error 87";
        QTest::newRow("invalid user buffer")
            << 1784u << Result::Failed << "report length refused, Windows error 1784";
        QTest::newRow("invalid handle")
            << 6u << Result::Failed << "invalid handle, Windows error 6";
        QTest::newRow("no system resources")
            << 1450u << Result::Failed << "out of system resources, Windows error 1450";
        // A code without words of its own counts as Failed, not as Gone, and its number is still
        // reported.
        QTest::newRow("unknown code") << 12345u << Result::Failed << "failed, Windows error 12345";
        // The code is unsigned with 32 bits; as a signed number this one would be printed as -1.
        QTest::newRow("largest code")
            << 0xFFFFFFFFu << Result::Failed << "failed, Windows error 4294967295";
    }
    void sortWindowsError()
    {
        QFETCH(quint32, code);
        const HidErrors::Sorted sorted = HidErrors::sortWindowsError(code);
        QTEST(sorted.result, "result");
        QTEST(sorted.words, "words");
    }

    // The first two failures are tried again at once. From the third on the delay is 10 ms and
    // doubles: 10, 20, 40, 80. The seventh would give 160 and is held at 100.
    void readRetryDelay_data()
    {
        QTest::addColumn<int>("failedReads");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("no failure") << 0 << 0;
        QTest::newRow("first failure: at once") << 1 << 0;
        QTest::newRow("second failure: at once") << 2 << 0;
        QTest::newRow("third: one interval") << 3 << 10;
        QTest::newRow("fourth: doubled") << 4 << 20;
        QTest::newRow("fifth") << 5 << 40;
        QTest::newRow("sixth") << 6 << 80;
        QTest::newRow("seventh: the bound") << 7 << 100;
        QTest::newRow("twentieth") << 20 << 100;
        // The count may grow without end while a board stays silent. Doubling once per failure
        // would overflow long before this number, so the bound has to hold here too.
        QTest::newRow("a run that never ends") << std::numeric_limits<int>::max() << 100;
    }
    void readRetryDelay()
    {
        QFETCH(int, failedReads);
        QTEST(ReadRetries::delayMs(failedReads), "delayMs");
    }
};

DORIX_TEST_SUITE(HidReportsTest, "hid_reports_test")
#include "hid_reports_test.moc"
