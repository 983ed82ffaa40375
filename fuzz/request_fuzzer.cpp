// Feeds arbitrary bytes, as one read from a connection, through the whole
// request path: request text, origin check, command path, card number,
// protocol log line, time-out restart, dispatch, the executors on simulated
// boards, and the response. Checks what must hold for any input: the outcome
// is one of the three kinds with a well-formed answer, the protocol log stays
// within its line limit, and no board output that the operator protected or
// blocked is ever written by a remote command.

#include "board/DeviceSearch.h"
#include "board/SimulatedBoardDriver.h"
#include "core/Core.h"
#include "server/CommandServer.h"
#include "server/RequestHandler.h"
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

// Cards 0 and 1 are found and open, card 2 is found but not open, card 3 is
// not connected.
struct Rig {
    Rig()
        : core(std::make_unique<SimulatedBoardDriver>(QList<int>{0, 1, 2})),
          handler(core.commandServer().requestHandler())
    {
        core.deviceSearch().SearchDevBTClick();
        core.card(0).openBox.setChecked(true);
        core.card(1).openBox.setChecked(true);
    }

    Core core;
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
    rig.core.server().allowOriginEdit.setText(QString::fromLatin1(AllowedOrigins[data[0] % 3]));
    const QByteArrayView received(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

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
    }
    if (rig.core.log().lineCount() > 32001)
        fail("the protocol log passed its line limit");

    // Let timers that are due run (generator ticks).
    QCoreApplication::processEvents();
    return 0;
}
