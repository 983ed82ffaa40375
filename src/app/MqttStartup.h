#pragma once

#include "app/CommandLine.h"

#include <memory>

class CloseSequence;
class MqttBridge;
class Program;
class SettingsFile;

// The MQTT bridge, running, when --mqtt or the settings file's [MQTT] URL
// asks for one; nullptr when neither does, or when the configuration is
// wrong (then reported to the operator).
// The settings are the ones loaded at start-up.
std::unique_ptr<MqttBridge> startMqttBridge(Program &program, const CommandLine &line,
                                            const SettingsFile &settings);

// A clean stop publishes each open card's state once its outputs are
// cleared, before the bridge says "offline". The bridge (when there is one)
// must outlive every run of the close sequence.
void publishFinalStatesOnClose(CloseSequence &close, MqttBridge *bridge);
