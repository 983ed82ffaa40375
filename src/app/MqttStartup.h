#pragma once

#include "app/CommandLine.h"

#include <memory>

class MqttBridge;
class Program;
class SettingsFile;

// The MQTT bridge, running, when --mqtt or the settings file's [MQTT] URL
// asks for one; nullptr when neither does, or when the configuration is
// wrong (then reported to the operator).
// The settings are the ones loaded at start-up.
std::unique_ptr<MqttBridge> startMqttBridge(Program &program, const CommandLine &line,
                                            const SettingsFile &settings);
