#pragma once

#include "app/CommandLine.h"

#include <memory>

class Core;
class MqttBridge;
class SettingsFile;

// The MQTT bridge, running, when --mqtt or the settings file's [MQTT] URL
// asks for one; nullptr when neither does, or when the configuration is
// wrong (then reported to the operator).
// The settings are the ones loaded at start-up.
std::unique_ptr<MqttBridge> startMqttBridge(Core &core, const CommandLine &line,
                                            const SettingsFile &settings);
