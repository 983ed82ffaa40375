#pragma once

#include "core/ControlModels.h"
#include "core/IntervalTimer.h"
#include "core/ManualWriteGuard.h"
#include "core/MessageTexts.h"
#include "core/OperatorNotices.h"
#include "core/ProtocolLog.h"

#include <QObject>

#include <memory>

class BoardDriver;
class CardStateSampler;
class ChannelConfiguration;
class CommandServer;
class CommandTable;
class DeviceSearch;
class Generators;
class ManualControl;
class NoticeThrottle;
class OutputCommands;
class ReadCommands;
class RequestHandler;
class InputOutages;
class ReturningBoards;
class ServerLifecycle;
class TimeOutWatchdog;

// The composition root: everything the program is, without a front end. It
// builds and owns the board driver, the models, the shared services and every
// subsystem, hands each only what it uses, and wires the reactions between
// them. It is the one place that knows them all; both front ends (window and
// headless) own one Program and only wire their view of it. All of it lives
// on the one event-loop thread.
class Program : public QObject
{
    Q_OBJECT
public:
    explicit Program(std::unique_ptr<BoardDriver> driver, QObject *parent = nullptr);
    // With other timers for the time-outs, generators and samples (tests run
    // them on a clock of their own).
    Program(std::unique_ptr<BoardDriver> driver, std::unique_ptr<TimerSource> timers,
            QObject *parent = nullptr);
    ~Program() override;

    // The models and shared services.
    BoardDriver &driver() { return *m_driver; }
    ControlModels &models() { return m_models; }
    CardModel &card(int index) { return m_models.card(index); }
    ServerModel &server() { return m_models.server(); }
    ProtocolLog &log() { return m_log; }
    MessageTexts &texts() { return m_texts; }
    OperatorNotices &notices() { return m_notices; }
    ManualWriteFlag &manualWrite() { return m_manualWrite; }
    TimerSource &timers() { return *m_timers; }

    // The subsystems.
    ChannelConfiguration &channelConfiguration() { return *m_channelConfiguration; }
    ManualControl &manualControl() { return *m_manualControl; }
    OutputCommands &outputCommands() { return *m_outputCommands; }
    Generators &generators() { return *m_generators; }
    TimeOutWatchdog &watchdog() { return *m_watchdog; }
    DeviceSearch &deviceSearch() { return *m_deviceSearch; }
    ReadCommands &readCommands() { return *m_readCommands; }
    CardStateSampler &stateSampler() { return *m_stateSampler; }
    CommandTable &commandTable() { return *m_commandTable; }
    RequestHandler &requestHandler() { return *m_requestHandler; }
    CommandServer &commandServer() { return *m_commandServer; }
    ServerLifecycle &lifecycle() { return *m_lifecycle; }

private:
    void wireReactions();

    std::unique_ptr<BoardDriver> m_driver;
    std::unique_ptr<TimerSource> m_timers;
    ControlModels m_models;
    ProtocolLog m_log;
    MessageTexts m_texts;
    OperatorNotices m_notices;
    ManualWriteFlag m_manualWrite;

    std::unique_ptr<ChannelConfiguration> m_channelConfiguration;
    std::unique_ptr<ManualControl> m_manualControl;
    std::unique_ptr<OutputCommands> m_outputCommands;
    std::unique_ptr<Generators> m_generators;
    std::unique_ptr<TimeOutWatchdog> m_watchdog;
    std::unique_ptr<DeviceSearch> m_deviceSearch;
    std::unique_ptr<ReturningBoards> m_returningBoards;
    std::unique_ptr<InputOutages> m_inputOutages;
    std::unique_ptr<ReadCommands> m_readCommands;
    std::unique_ptr<CardStateSampler> m_stateSampler;
    std::unique_ptr<CommandTable> m_commandTable;
    std::unique_ptr<RequestHandler> m_requestHandler;
    std::unique_ptr<CommandServer> m_commandServer;
    std::unique_ptr<ServerLifecycle> m_lifecycle;
    std::unique_ptr<NoticeThrottle> m_refusalNotices;
    std::unique_ptr<NoticeThrottle> m_abandonNotices;
};
