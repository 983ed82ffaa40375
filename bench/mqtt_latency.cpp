// Latency of the MQTT path next to the HTTP path, on the real program with a
// simulated board and a Mosquitto broker of its own on loopback:
// - command: publish of writealldigital(k) on card 0's command topic until
//   its answer arrives (the board is written before the answer is sent),
//   against the same command as an HTTP request until its response ended;
// - state: from the answer of a write that changes the inputs (the simulated
//   rig wires outputs back to inputs) until the state message showing the
//   new inputs arrives. Commands start at a random moment within the
//   sampling period, as a user's would.
// Prints p50/p99 in milliseconds for each.
//
// Usage: mqtt_latency [COUNT]   (default 300 of each)
#include "support/LoopbackClient.h"
#include "support/MqttBroker.h"
#include "support/MqttTestClient.h"
#include "support/ProgramProcess.h"
#include "support/RequestMix.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

const QString Prefix = QStringLiteral("bench/lab");

void print(const char *what, const std::vector<double> &ms)
{
    std::printf("%-34s n=%-4zu p50_ms=%.2f p99_ms=%.2f\n", what, ms.size(), percentile(ms, 0.5, -1),
                percentile(ms, 0.99, -1));
}

int inputs(const QByteArray &state)
{
    return QJsonDocument::fromJson(state).object().value("IN").toObject().value("DIGITAL").toInt(
        -1);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;

    MqttBroker broker;
    if (!broker.start()) {
        std::fprintf(stderr, "the broker did not start: %s\n", qPrintable(broker.output()));
        return 1;
    }
    ProgramProcess program(
        {"--simulate=0", "--open=0", "--origin=*", "--mqtt=" + broker.url(Prefix)});
    if (!program.start() || !program.waitForLogLine("MQTT: connected")) {
        std::fprintf(stderr, "the program did not start: %s\n", qPrintable(program.output()));
        return 1;
    }
    MqttTestClient client(broker.port());
    client.subscribe(Prefix + "/card0/answer");
    client.subscribe(Prefix + "/card0/state");
    client.drain(200);

    std::vector<double> command, state, http;
    QElapsedTimer clock;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        client.turn(int(QRandomGenerator::global()->bounded(50)));
        client.drain();
        value = value % 31 + 1; // the five inputs, never the same twice running
        clock.start();
        client.publish(Prefix + "/card0/command",
                       "writealldigital(" + QByteArray::number(value) + ")");
        if (!client.waitFor(Prefix + "/card0/answer")) {
            std::fprintf(stderr, "no answer\n");
            return 1;
        }
        const qint64 answered = clock.nsecsElapsed();
        command.push_back(double(answered) / 1e6);
        const int expected = value;
        if (!client.waitFor(Prefix + "/card0/state",
                            [expected](auto &m) { return inputs(m.payload) == expected; })) {
            std::fprintf(stderr, "no state with inputs %d\n", value);
            return 1;
        }
        state.push_back(double(clock.nsecsElapsed() - answered) / 1e6);
    }
    for (int i = 0; i < count; ++i) {
        value = value % 31 + 1;
        const QByteArray request = RequestMix::plainGet("DORIX-COMMAND/CARD0/writealldigital(" +
                                                        QByteArray::number(value) + ")");
        clock.start();
        const QByteArray response = exchange(program.port(), request);
        http.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (!response.startsWith("HTTP/1.1 200")) {
            std::fprintf(stderr, "no HTTP answer\n");
            return 1;
        }
    }
    print("mqtt command -> answer", command);
    print("http request -> response", http);
    print("mqtt answer -> state with new inputs", state);
    std::printf("(state sampled every 50 ms: expected about 25 ms at p50, 50 ms at p99)\n");
    program.stop();
    return 0;
}
