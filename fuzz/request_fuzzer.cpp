// Feeds arbitrary bytes, as one read from a connection, through the whole
// request path: request text, origin check, command path, card number,
// protocol log line, time-out restart, dispatch, the executors on simulated
// boards, and the response. Checks what must hold for any input: the outcome
// is one of the four kinds with a well-formed answer (a stream only of an
// open card), a request writes at
// most one log line and that one within its length limit, and no board output that the operator
// protected or blocked is ever written by a remote command, nor by a generator it started.

#include "board/DeviceSearch.h"
#include "board/SimulatedBoardDriver.h"
#include "core/OutputFilterModel.h"
#include "program/Program.h"
#include "server/CommandServer.h"
#include "server/RefusalNotice.h"
#include "server/RequestHandler.h"
#include "server/RequestLogLine.h"
#include "server/Responses.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "request_fuzzer: %s\n", what);
    std::abort();
}

// What the operator has restricted on card 0: analog output 1 may not take
// 100..199, output 2 not 0..10; digital output 8 is protected while on and
// output 1 while off.
constexpr int Blocked1Low = 100, Blocked1High = 199;
constexpr int Blocked2Low = 0, Blocked2High = 10;
constexpr qint32 ProtectedOn = 0x80, ProtectedOff = 0x01;

bool blocked(int output, qint32 value)
{
    return output == 1 ? value >= Blocked1Low && value <= Blocked1High
                       : value >= Blocked2Low && value <= Blocked2High;
}

// Passes every call to the simulated boards and stops the run when a write
// to card 0 would break one of its restrictions: the board is kept safe
// whatever arrives over the network.
class SafetyWatch : public BoardDriver
{
public:
    explicit SafetyWatch(const QList<int> &boards) : m_boards(boards) {}

    qint32 SearchDevices() override { return m_boards.SearchDevices(); }
    qint32 SetCurrentDevice(qint32 address) override
    {
        m_current = address;
        return m_boards.SetCurrentDevice(address);
    }
    void CloseDevice() override { m_boards.CloseDevice(); }
    qint32 Version() override { return m_boards.Version(); }

    qint32 ReadAnalogChannel(qint32 channel) override
    {
        return m_boards.ReadAnalogChannel(channel);
    }
    void ReadAllAnalog(qint32 &data1, qint32 &data2) override
    {
        m_boards.ReadAllAnalog(data1, data2);
    }
    void OutputAnalogChannel(qint32 channel, qint32 data) override
    {
        if (watched() && (channel == 1 || channel == 2) && blocked(channel, data))
            fail("a blocked analog value was written");
        m_boards.OutputAnalogChannel(channel, data);
    }
    void OutputAllAnalog(qint32 data1, qint32 data2) override
    {
        if (watched() && (blocked(1, data1) || blocked(2, data2)))
            fail("a blocked analog value was written");
        m_boards.OutputAllAnalog(data1, data2);
    }
    void ClearAllAnalog() override
    {
        if (watched() && (blocked(1, 0) || blocked(2, 0)))
            fail("a blocked analog value was written");
        m_boards.ClearAllAnalog();
    }
    void SetAllAnalog() override
    {
        if (watched() && (blocked(1, 255) || blocked(2, 255)))
            fail("a blocked analog value was written");
        m_boards.SetAllAnalog();
    }

    bool ReadDigitalChannel(qint32 channel) override
    {
        return m_boards.ReadDigitalChannel(channel);
    }
    qint32 ReadAllDigital() override { return m_boards.ReadAllDigital(); }
    void WriteAllDigital(qint32 data) override
    {
        if (watched() && ((data & ProtectedOn) == 0 || (data & ProtectedOff) != 0))
            fail("a protected digital output was changed");
        m_boards.WriteAllDigital(data);
    }
    void ClearAllDigital() override
    {
        if (watched())
            fail("a protected digital output was cleared");
        m_boards.ClearAllDigital();
    }

    qint32 ReadBackDigitalOut() override { return m_boards.ReadBackDigitalOut(); }
    void ReadBackAnalogOut(qint32 (&values)[2]) override { m_boards.ReadBackAnalogOut(values); }

    qint32 ReadCounter(qint32 counter) override { return m_boards.ReadCounter(counter); }
    void ResetCounter(qint32 counter) override { m_boards.ResetCounter(counter); }
    void SetCounterDebounceTime(qint32 counter, qint32 time) override
    {
        m_boards.SetCounterDebounceTime(counter, time);
    }

    // Off while the rig itself sets card 0 up.
    bool armed = false;

private:
    bool watched() const { return armed && m_current == 0; }

    SimulatedBoardDriver m_boards;
    qint32 m_current = 0;
};

// Cards 0 and 1 are found and open, card 2 is found but not open, card 3 is
// not connected. Card 0 carries the restrictions above.
struct Rig {
    Rig() : program(makeWatch()), handler(program.requestHandler())
    {
        program.deviceSearch().SearchDevBTClick();
        program.card(0).openBox.setChecked(true);
        program.card(1).openBox.setChecked(true);

        BoardDriver &board = program.driver();
        board.SetCurrentDevice(0);
        board.WriteAllDigital(ProtectedOn);
        board.OutputAllAnalog(0, 50);
        OutputFilterModel &filters = program.card(0).outputFilters;
        restrict(filters.filter(1, 1), Blocked1Low, Blocked1High);
        restrict(filters.filter(2, 3), Blocked2Low, Blocked2High);
        filters.protectionBox(8)->setChecked(true);
        filters.protectionBox(1)->setChecked(true);
        if (!filters.isBlocked(1, 150) || !filters.isBlocked(2, 0) || filters.isBlocked(1, 99))
            fail("the filters of card 0 did not take");
        watch->armed = true;
    }

    static void restrict(AnalogFilter &filter, int low, int high)
    {
        // A changed bound unticks the filter: bounds first, then the box.
        filter.high->setValue(high);
        filter.low->setValue(low);
        filter.enabled->setChecked(true);
    }

    std::unique_ptr<BoardDriver> makeWatch()
    {
        auto owned = std::make_unique<SafetyWatch>(QList<int>{0, 1, 2});
        watch = owned.get();
        return owned;
    }

    SafetyWatch *watch = nullptr;
    Program program;
    RequestHandler &handler;
};

Rig *g_rig = nullptr; // reachable for the whole run, never freed

// The allowed origins the first byte of an input chooses from.
const char *const AllowedOrigins[] = {"*", "http://lab.example", ""};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Timers (time-outs, generators) need an application object.
    new QCoreApplication(*argc, *argv);
    g_rig = new Rig;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    Rig &rig = *g_rig;
    rig.program.server().allowOriginEdit.setText(QString::fromLatin1(AllowedOrigins[data[0] % 3]));
    const QByteArrayView received(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    // Emptied before each input: an input that leaves memory behind makes
    // libFuzzer scan the whole heap for leaks, and the log line of every
    // request would do that each time. The 32000-line rule is a test's job.
    ProtocolLog &log = rig.program.log();
    log.clear();
    const qsizetype linesBefore = 0;

    const RequestOutcome outcome = rig.handler.handle(QStringLiteral("127.0.0.1"), received);
    switch (outcome.kind) {
    case RequestOutcome::Kind::Close:
        if (!outcome.response.isEmpty())
            fail("a closed request carries a response");
        break;
    case RequestOutcome::Kind::Abandon:
        if (outcome.error.isEmpty())
            fail("an abandoned request carries no error text");
        break;
    case RequestOutcome::Kind::Respond:
        if (outcome.response != ForbiddenAnswer() &&
            !outcome.response.startsWith("HTTP/1.1 200 OK\r\nAccess-Control-Allow-Origin: "))
            fail("a response is neither the 200 nor the 403 layout");
        break;
    case RequestOutcome::Kind::Stream:
        if (outcome.card < 0 || outcome.card > 3 || !rig.program.card(outcome.card).isOpen())
            fail("a stream of a card that is not open");
        if (outcome.response != eventStreamHeader(rig.program.server().allowOriginEdit.text()))
            fail("a stream header is not the event stream layout");
        break;
    case RequestOutcome::Kind::Pending:
        // Without a callback nothing can be answered later.
        fail("a request handled without a callback was left pending");
        break;
    }
    if (outcome.refusal) {
        if (outcome.kind != RequestOutcome::Kind::Close)
            fail("a refused request is not simply closed");
        if (log.lineCount() != linesBefore)
            fail("a refused request wrote a log line");
        // What the operator would be shown stays short, whatever was sent.
        if (refusalNotice(*outcome.refusal, rig.program.texts()).size() > 1000)
            fail("a refusal notice grows with the request");
    }
    if (log.lineCount() > linesBefore + 1)
        fail("one request wrote more than one log line");
    for (qsizetype i = linesBefore; i < log.lineCount(); ++i)
        if (log.lines().at(i).size() > RequestLogLineLimit)
            fail("a request log line is longer than its limit");

    // Let timers that are due run (generator ticks).
    QCoreApplication::processEvents();
    return 0;
}
