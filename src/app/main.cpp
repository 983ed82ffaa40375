#include "app/CommandLine.h"
#include "app/HeadlessFrontEnd.h"
#include "app/SignalWatcher.h"
#include "app/Startup.h"
#include "board/SimulatedBoardDriver.h"
#include "board/TracingDriver.h"
#include "board/usb/LibusbTransport.h"
#include "board/usb/UsbBoardDriver.h"
#include "core/Core.h"
#include "settings/FrontEndHooks.h"
#include "settings/SettingsFile.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

namespace
{

std::unique_ptr<BoardDriver> createDriver(const CommandLine &line)
{
    std::unique_ptr<BoardDriver> driver;
    if (line.simulate)
        driver = std::make_unique<SimulatedBoardDriver>(*line.simulate);
    else
        driver = std::make_unique<UsbBoardDriver>(std::make_unique<LibusbTransport>());
    if (line.traceBoard)
        driver = std::make_unique<TracingDriver>(std::move(driver), [](const QString &call) {
            std::fflush(stdout);
            std::fprintf(stderr, "board: %s\n", qPrintable(call));
            std::fflush(stderr);
        });
    return driver;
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
    FrontEndHooks hooks; // no window: the stored position is only kept
    SettingsFile settings(core, hooks, line.settingsFile.value_or(SettingsFile::defaultPath()));
    CloseSequence close(core, settings);

    // A service stop or Ctrl+C closes as the window would: settings saved, outputs cleared.
    SignalWatcher signals_;
    QObject::connect(&signals_, &SignalWatcher::terminationRequested, &app, [&close] {
        close.run();
        QCoreApplication::quit();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&close] { close.run(); });

    FormCreate(core, hooks, settings, line);
    return app.exec();
}
