#pragma once

#include "app/CommandLine.h"

#include <memory>

class Core;
class MqttBridge;

// The MQTT bridge, running, when --mqtt or the settings file's [MQTT] URL
// asks for one; nullptr when neither does, or when the configuration is
// wrong (then reported to the operator).
std::unique_ptr<MqttBridge> startMqttBridge(Core &core, const CommandLine &line,
                                            const QString &settingsPath);
