#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the command line asks for. Everything here only presets what the
// operator could do in the window.
struct CommandLine {
    bool headless = false;
    // Simulated boards at these addresses instead of USB.
    std::optional<QList<int>> simulate;
    std::optional<QString> port;
    // "ADDRESS[,ADDRESS...]" to listen on; resolved at each start.
    std::optional<QString> listen;
    std::optional<QString> origin;
    QList<int> open;
    bool start = false;
    // At the end, print the longest event-loop stall (for the benchmark).
    bool reportStalls = false;
    // The settings file instead of the program's path with ".ini".
    std::optional<QString> settingsFile;
    // Every board driver call to standard error.
    bool traceBoard = false;
    // How often a watched card's state is read, in ms (10..1000).
    std::optional<int> samplePeriod;
    // The MQTT broker's URL (checked); wins over the settings file's.
    std::optional<QString> mqtt;
};

// What --help shows: the program's description and its options besides
// --help and --version. The manual page is made from the same texts.
QString commandLineDescription();
QList<QCommandLineOption> commandLineOptions();

// Parses the arguments; on a bad argument prints the reason to standard error
// and exits with status 2 (--help and --version exit with 0).
CommandLine parseCommandLine(const QStringList &arguments);
