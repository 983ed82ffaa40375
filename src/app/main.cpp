#include "app/CommandLine.h"
#include "app/HeadlessFrontEnd.h"
#include "app/MqttStartup.h"
#include "app/OpenFileLimit.h"
#include "app/StallMonitor.h"
#include "app/StandardError.h"
#include "app/StartUpSummary.h"
#include "app/Startup.h"
#include "app/window/Form1.h"
#include "app/window/LogView.h"
#include "app/window/WindowFrontEnd.h"
#include "app/window/WindowHooks.h"
#include "board/SimulatedBoardDriver.h"
#include "board/TracingDriver.h"
#include "board/usb/SystemTransport.h"
#include "board/usb/UsbBoardDriver.h"
#include "core/IntervalTimer.h"
#include "core/ServerVersion.h"
#include "mqtt/MqttBridge.h"
#include "platform/Session.h"
#include "platform/StopSignals.h"
#include "program/Program.h"
#include "server/ServerLifecycle.h"
#include "settings/FrontEndHooks.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsLocation.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

std::unique_ptr<BoardDriver> createDriver(const CommandLine &line)
{
    std::unique_ptr<BoardDriver> driver;
    if (line.simulate)
        driver = std::make_unique<SimulatedBoardDriver>(*line.simulate);
    else {
        // Real time for the watch on silent boards, for as long as the driver lives.
        static PreciseTimerSource usbTimers;
        driver = std::make_unique<UsbBoardDriver>(makeSystemTransport(), usbTimers);
    }
    if (line.traceBoard)
        driver = std::make_unique<TracingDriver>(std::move(driver), [](const QString &call) {
            std::fflush(stdout);
            std::fprintf(stderr, "board: %s\n", qPrintable(call));
            std::fflush(stderr);
        });
    return driver;
}

// The settings file for this run, said on standard error when it is not the
// program's own path with ".ini" (a named file, or the user's configuration
// folder for an installed program), so the operator knows where to look.
SettingsLocation chooseSettings(const CommandLine &line)
{
    const SettingsLocation where = settingsLocation(line.settingsFile);
    if (!where.besideProgram)
        printToStandardError(QStringLiteral("settings file: ") + where.path);
    return where;
}

// Whether the program runs without a window. Decided before Qt starts,
// because a window needs the GUI application and a display; help and
// version texts need neither.
bool wantsNoWindow(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i)
        for (const char *option : {"--headless", "--help", "-h", "--help-all", "--version", "-v"})
            if (std::strcmp(argv[i], option) == 0)
                return true;
    return false;
}

void setUpApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("k8055-dorix"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(ServerVersion));
}

// Runs the event loop; with --report-stalls, says at the end how long it
// stood still at most.
int execReportingStalls(QCoreApplication &app, bool report, QObject *painted)
{
    if (!report)
        return app.exec();
    StallMonitor monitor;
    if (painted)
        monitor.watchPaints(painted);
    const int status = app.exec();
    std::fflush(stdout);
    std::fprintf(stderr, "k8055-dorix: %s\n", qPrintable(monitor.report()));
    return status;
}

// Without a window nobody sees that the server does not listen, and a
// program that serves nobody should not look like it runs: a start that
// cannot listen ends the program with status 1, after the close sequence,
// so that a service manager's restart on failure acts.
void endWhenAStartFails(ServerLifecycle &lifecycle)
{
    QObject::connect(&lifecycle, &ServerLifecycle::startEnded, &lifecycle,
                     [](bool listening, const QString &problem) {
                         if (listening)
                             return;
                         // Queued: a start during start-up comes before the
                         // event loop runs, and a quit before it is lost.
                         QMetaObject::invokeMethod(
                             QCoreApplication::instance(),
                             [problem] {
                                 printToStandardError(
                                     QStringLiteral("ending with exit status 1: the server cannot "
                                                    "listen (%1)")
                                         .arg(problem));
                                 QCoreApplication::exit(1);
                             },
                             Qt::QueuedConnection);
                     });
}

// The start-up summary once the start, if any, has come to its end: a start
// whose names are being looked up has not listened yet, nor failed.
void summarizeStartUp(Program &program)
{
    const auto summarize = [&program] {
        printToStandardError(
            startUpSummary(servingFacts(program.models(), installedOrSourceLabPage())));
    };
    if (program.lifecycle().isStarting())
        QObject::connect(&program.lifecycle(), &ServerLifecycle::startEnded, &program.lifecycle(),
                         summarize, Qt::SingleShotConnection);
    else
        summarize();
}

int runHeadless(int argc, char *argv[], const OpenFileLimit &files)
{
    QCoreApplication app(argc, argv);
    setUpApplication();
    const CommandLine line = parseCommandLine(QCoreApplication::arguments());
    printToStandardError(files.description());

    Program program(createDriver(line));
    HeadlessFrontEnd frontEnd(program.log(), program.notices());
    FrontEndHooks hooks; // no window: the stored position is only kept
    const SettingsLocation where = chooseSettings(line);
    SettingsFile settings(program.models(), program.texts(), program.notices(), hooks, where.path,
                          where.createFolder);
    CloseSequence close(program.models().cards(), program.driver(), settings);

    // A service stop or Ctrl+C closes as the window would: settings saved, outputs cleared.
    platform::StopSignals stopSignals;
    QObject::connect(&stopSignals, &platform::StopSignals::stopRequested, &app, [&close] {
        close.run();
        QCoreApplication::quit();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&close] { close.run(); });

    endWhenAStartFails(program.lifecycle());
    FormCreate(program, hooks, settings, line);
    summarizeStartUp(program);
    const auto mqtt = startMqttBridge(program, line, settings);
    publishFinalStatesOnClose(close, mqtt.get());
    return execReportingStalls(app, line.reportStalls, nullptr);
}

const char NoDisplayAdvice[] = "Run with --headless to serve without a window.";

QtMessageHandler qtMessageHandler = nullptr;

// Qt ends the program when no display can be reached; say what to do instead.
void reportUnreachableDisplay(QtMsgType type, const QMessageLogContext &context,
                              const QString &message)
{
    if (type == QtFatalMsg && message.contains(QLatin1String("platform plugin"))) {
        std::fprintf(stderr,
                     "k8055-dorix: cannot open the window: no display could be reached.\n%s\n",
                     NoDisplayAdvice);
        std::_Exit(2);
    }
    qtMessageHandler(type, context, message);
}

int runWindow(int argc, char *argv[])
{
    qtMessageHandler = qInstallMessageHandler(reportUnreachableDisplay);
    QApplication app(argc, argv);
    qInstallMessageHandler(qtMessageHandler);
    setUpApplication();
    const CommandLine line = parseCommandLine(QCoreApplication::arguments());

    Program program(createDriver(line));
    WindowFrontEnd frontEnd(program);
    WindowHooks hooks(frontEnd.window());
    const SettingsLocation where = chooseSettings(line);
    SettingsFile settings(program.models(), program.texts(), program.notices(), hooks, where.path,
                          where.createFolder);
    CloseSequence close(program.models().cards(), program.driver(), settings);
    QObject::connect(&frontEnd.window(), &Form1::saveSettingsRequested, &app,
                     [&settings] { settings.save(); });
    platform::StopSignals stopSignals;
    QObject::connect(&stopSignals, &platform::StopSignals::stopRequested, &frontEnd.window(),
                     &QWidget::close);
    // Closing the window (also while it sits in the tray, hidden) saves, clears
    // the outputs and ends the program.
    QObject::connect(&frontEnd.window(), &Form1::closing, &app, [&close] {
        close.run();
        QCoreApplication::quit();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&close] { close.run(); });
    // Notices go to the terminal too, where the operator may be looking.
    QObject::connect(&program.notices(), &OperatorNotices::noticeReported, &app,
                     &printToStandardError);

    frontEnd.window().holdErrorsUntilShown();
    FormCreate(program, hooks, settings, line);
    const auto mqtt = startMqttBridge(program, line, settings);
    publishFinalStatesOnClose(close, mqtt.get());
    frontEnd.window().showAfterStartUp();
    return execReportingStalls(app, line.reportStalls, frontEnd.window().logView().viewport());
}

} // namespace

int main(int argc, char *argv[])
{
    // Before anything opens a descriptor or the server sizes its waiting room.
    const OpenFileLimit files = raiseOpenFileLimit();
    if (wantsNoWindow(argc, argv)) {
        platform::attachParentConsole();
        return runHeadless(argc, argv, files);
    }
    if (!platform::canShowWindows()) {
        std::fprintf(stderr,
                     "k8055-dorix: no display to open the window on (DISPLAY is not set).\n%s\n",
                     NoDisplayAdvice);
        return 2;
    }
    return runWindow(argc, argv);
}
