#include "app/CommandLine.h"

#include "core/SamplePeriod.h"
#include "mqtt/BrokerUrl.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace
{

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "k8055-dorix: %s\nTry 'k8055-dorix --help'.\n", qPrintable(message));
    std::exit(2);
}

QList<int> parseAddresses(const QString &option, const QString &text)
{
    QList<int> addresses;
    for (const QString &item : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int address = item.trimmed().toInt(&ok);
        if (!ok || address < 0 || address > 3)
            fail(QStringLiteral("--%1: '%2' is not a card address 0..3").arg(option, item));
        if (!addresses.contains(address))
            addresses.append(address);
    }
    return addresses;
}

} // namespace

QString commandLineDescription()
{
    return QStringLiteral("Network control server for up to four K8055 USB interface boards.\n"
                          "Web pages send GET /DORIX-COMMAND/CARD{n}/{command}({arguments}).");
}

QList<QCommandLineOption> commandLineOptions()
{
    return {
        {QStringLiteral("headless"),
         QStringLiteral("Run without a window; the protocol log goes to standard output.")},
        {QStringLiteral("simulate"),
         QStringLiteral("Use simulated boards at the listed addresses (default 0) instead of "
                        "USB, e.g. --simulate=0,2."),
         QStringLiteral("list")},
        {QStringLiteral("port"), QStringLiteral("Port to listen on (sets the port edit)."),
         QStringLiteral("n")},
        {QStringLiteral("listen"),
         QStringLiteral("Listen on these addresses only, IPv4 or IPv6, or host names that "
                        "resolve, e.g. --listen=127.0.0.1,::1 or --listen=localhost (default: "
                        "every IPv4 address, 0.0.0.0; :: is every IPv6 address)."),
         QStringLiteral("addresses")},
        {QStringLiteral("origin"),
         QStringLiteral("The one allowed origin of requests, or * for any (sets the origin edit)."),
         QStringLiteral("text")},
        {QStringLiteral("open"),
         QStringLiteral("Open these found cards after start-up, e.g. --open=0,2."),
         QStringLiteral("list")},
        {QStringLiteral("start"),
         QStringLiteral("Start the server after start-up unless it is already running.")},
        {QStringLiteral("settings"),
         QStringLiteral("Read and save the settings in this file instead of the program's path "
                        "with \".ini\" (or, where the program's folder is not writable, "
                        "$XDG_CONFIG_HOME/k8055-dorix/k8055-dorix.ini)."),
         QStringLiteral("file")},
        {QStringLiteral("trace-board"),
         QStringLiteral("Write every board driver call to standard error.")},
        {QStringLiteral("report-stalls"),
         QStringLiteral("At the end, print the longest time the event loop did not turn "
                        "(for benchmarks).")},
        {QStringLiteral("sample-period"),
         QStringLiteral("Read a watched card's state for live pages every ms milliseconds "
                        "(%1..%2, default %3).")
             .arg(SamplePeriod::MinMs)
             .arg(SamplePeriod::MaxMs)
             .arg(SamplePeriod::DefaultMs),
         QStringLiteral("ms")},
        {QStringLiteral("mqtt"),
         QStringLiteral("Publish the cards on this MQTT broker and take commands from it, e.g. "
                        "mqtt://user@host:1883/lab/room1 (the path is the topic prefix; the "
                        "password comes from the settings file or K8055_MQTT_PASSWORD; options "
                        "?discovery=on|off&discovery_prefix=...&response_prefix=...)."),
         QStringLiteral("url")},
    };
}

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(commandLineDescription());
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions(commandLineOptions());

    // "--simulate" alone means address 0; QCommandLineParser wants a value, so
    // give it one before parsing.
    QStringList args = arguments;
    for (QString &arg : args)
        if (arg == QLatin1String("--simulate") || arg == QLatin1String("-simulate"))
            arg = QStringLiteral("--simulate=0");

    if (!parser.parse(args))
        fail(parser.errorText());
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    if (!parser.positionalArguments().isEmpty())
        fail(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

    CommandLine line;
    line.headless = parser.isSet(QStringLiteral("headless"));
    if (parser.isSet(QStringLiteral("simulate")))
        line.simulate =
            parseAddresses(QStringLiteral("simulate"), parser.value(QStringLiteral("simulate")));
    if (parser.isSet(QStringLiteral("port")))
        line.port = parser.value(QStringLiteral("port"));
    if (parser.isSet(QStringLiteral("listen"))) {
        line.listen = parser.value(QStringLiteral("listen")).trimmed();
        if (line.listen->split(u',', Qt::SkipEmptyParts).isEmpty())
            fail(QStringLiteral("--listen needs an address"));
    }
    if (parser.isSet(QStringLiteral("origin")))
        line.origin = parser.value(QStringLiteral("origin"));
    if (parser.isSet(QStringLiteral("open")))
        line.open = parseAddresses(QStringLiteral("open"), parser.value(QStringLiteral("open")));
    line.start = parser.isSet(QStringLiteral("start"));
    line.reportStalls = parser.isSet(QStringLiteral("report-stalls"));
    if (parser.isSet(QStringLiteral("settings"))) {
        line.settingsFile = parser.value(QStringLiteral("settings"));
        if (line.settingsFile->isEmpty())
            fail(QStringLiteral("--settings needs a file name"));
    }
    line.traceBoard = parser.isSet(QStringLiteral("trace-board"));
    if (parser.isSet(QStringLiteral("sample-period"))) {
        const QString text = parser.value(QStringLiteral("sample-period"));
        bool ok = false;
        const int ms = text.trimmed().toInt(&ok);
        if (!ok || ms < SamplePeriod::MinMs || ms > SamplePeriod::MaxMs)
            fail(QStringLiteral("--sample-period: '%1' is not a period of %2..%3 ms")
                     .arg(text)
                     .arg(SamplePeriod::MinMs)
                     .arg(SamplePeriod::MaxMs));
        line.samplePeriod = ms;
    }
    if (parser.isSet(QStringLiteral("mqtt"))) {
        const QString url = parser.value(QStringLiteral("mqtt"));
        QString error;
        if (!parseBrokerUrl(url, error))
            fail(QStringLiteral("--mqtt: %1").arg(error));
        line.mqtt = url;
    }
    return line;
}
