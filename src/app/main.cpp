#include "app/CommandLine.h"
#include "app/HeadlessFrontEnd.h"
#include "app/SignalWatcher.h"
#include "app/Startup.h"
#include "board/SimulatedBoardDriver.h"
#include "board/usb/LibusbTransport.h"
#include "board/usb/UsbBoardDriver.h"
#include "core/Core.h"

#include <QCoreApplication>

#include <memory>

namespace
{

std::unique_ptr<BoardDriver> createDriver(const CommandLine &line)
{
    if (line.simulate)
        return std::make_unique<SimulatedBoardDriver>(*line.simulate);
    return std::make_unique<UsbBoardDriver>(std::make_unique<LibusbTransport>());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("k8055-dorix"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(Core::ServerVersion));
    const CommandLine line = parseCommandLine(QCoreApplication::arguments());

    Core core(createDriver(line));
    HeadlessFrontEnd frontEnd(core);
    SignalWatcher signals_;
    QObject::connect(&signals_, &SignalWatcher::terminationRequested, &app,
                     [] { QCoreApplication::quit(); });

    runStartup(core, line);
    return app.exec();
}
