#include "app/MqttStartup.h"

#include "app/Startup.h"

#include "core/NoticeThrottle.h"
#include "core/OperatorNotices.h"
#include "mqtt/MqttBridge.h"
#include "mqtt/MqttConfig.h"
#include "program/Program.h"
#include "settings/SettingsFile.h"

#include <QFile>
#include <QSysInfo>

namespace
{

bool readableByOthers(const QString &path)
{
    return QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther);
}

} // namespace

std::unique_ptr<MqttBridge> startMqttBridge(Program &program, const CommandLine &line,
                                            const SettingsFile &settings)
{
    MqttConfigSources sources;
    sources.settings = &settings.document();
    sources.urlOption = line.mqtt;
    if (qEnvironmentVariableIsSet(MqttPasswordVariable))
        sources.passwordVariable = qEnvironmentVariable(MqttPasswordVariable);
    sources.hostname = QSysInfo::machineHostName();

    OperatorNotices &notices = program.notices();
    const MqttConfigResult result = readMqttConfig(sources);
    for (const QString &warning : result.warnings)
        notices.reportNotice(warning);
    if (!result.config) {
        if (!result.error.isEmpty())
            notices.reportError(result.error);
        return nullptr;
    }
    const QString &settingsPath = settings.path();
    if (result.passwordInSettings && readableByOthers(settingsPath))
        notices.reportNotice(program.texts().mqttPasswordReadable.arg(settingsPath));

    // Any client of the broker can send commands that fail: the same report
    // goes to the operator once a minute, and the throttle's bounded table
    // keeps a flood of different ones to a few hundred a minute.
    auto repeats = std::make_shared<NoticeThrottle>(&NoticeThrottle::steadyNowMs);
    auto bridge = std::make_unique<MqttBridge>(
        *result.config, program.requestHandler(), program.stateSampler(), program.log(),
        program.texts(), [&notices, repeats](const QString &text) {
            if (repeats->admit(text))
                notices.reportError(text);
        });
    bridge->start();
    return bridge;
}

void publishFinalStatesOnClose(CloseSequence &close, MqttBridge *bridge)
{
    if (bridge)
        close.setCardCleared([bridge](int card) { bridge->publishFinalState(card); });
}
