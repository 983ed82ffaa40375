#include "app/MqttStartup.h"

#include "core/Core.h"
#include "mqtt/MqttBridge.h"
#include "mqtt/MqttConfig.h"
#include "server/CommandServer.h"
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

std::unique_ptr<MqttBridge> startMqttBridge(Core &core, const CommandLine &line,
                                            const SettingsFile &settings)
{
    MqttConfigSources sources;
    sources.settings = &settings.document();
    sources.urlOption = line.mqtt;
    if (qEnvironmentVariableIsSet(MqttPasswordVariable))
        sources.passwordVariable = qEnvironmentVariable(MqttPasswordVariable);
    sources.hostname = QSysInfo::machineHostName();

    const MqttConfigResult result = readMqttConfig(sources);
    for (const QString &warning : result.warnings)
        core.reportNotice(warning);
    if (!result.config) {
        if (!result.error.isEmpty())
            core.reportError(result.error);
        return nullptr;
    }
    const QString &settingsPath = settings.path();
    if (result.passwordInSettings && readableByOthers(settingsPath))
        core.reportNotice(QStringLiteral("MQTT: the settings file \"%1\" holds the broker "
                                         "password and other users may read it; make it "
                                         "readable by its owner only (chmod 600)")
                              .arg(settingsPath));

    auto bridge = std::make_unique<MqttBridge>(
        *result.config, core.commandServer().requestHandler(), core.stateSampler(), core.log(),
        [&core](const QString &text) { core.reportError(text); });
    bridge->start();
    return bridge;
}
