#pragma once

#include "board/BoardDriver.h"
#include "core/CardModel.h"
#include "core/IntervalTimer.h"
#include "core/MessageTexts.h"
#include "core/ProtocolLog.h"
#include "core/ServerModel.h"

#include <QObject>
#include <array>
#include <memory>

class DeviceSearch;
class ReturningBoards;
class ReadCommands;
class CommandTable;
class CommandServer;
class ServerLifecycle;
class TimeOutWatchdog;
class ChannelConfiguration;
class ManualControl;
class OutputCommands;
class Generators;
class CardStateSampler;
class NoticeThrottle;

// Everything the program is, without a front end: the board driver, the models
// of the operator's controls, the protocol log and the subsystems that act on
// them. Both front ends (window and headless) own one Core and only wire their
// view of it. All of it lives on the one event-loop thread.
class Core : public QObject
{
    Q_OBJECT
public:
    static constexpr int CardCount = 4;
    static constexpr const char *ServerVersion = "2.72b-KRT3.0";

    explicit Core(std::unique_ptr<BoardDriver> driver, QObject *parent = nullptr);
    // With other timers for the time-outs and generators (tests run them on a
    // clock of their own).
    Core(std::unique_ptr<BoardDriver> driver, std::unique_ptr<TimerSource> timers,
         QObject *parent = nullptr);
    ~Core() override;

    BoardDriver &driver() { return *m_driver; }
    CardModel &card(int index) { return *m_cards.at(index); }
    ServerModel &server() { return m_server; }
    ProtocolLog &log() { return m_log; }
    MessageTexts &texts() { return m_texts; }
    // NextStartCB: re-open the cards and restart the server at the next start.
    BoolControl &nextStartBox() { return m_nextStart; }

    // Normally true; code that moves the manual output controls itself clears
    // it for the duration so their change handlers do not write to the board.
    bool manualWrite() const { return m_manualWrite; }
    void setManualWrite(bool on) { m_manualWrite = on; }

    DeviceSearch &deviceSearch() { return *m_deviceSearch; }
    ReadCommands &readCommands() { return *m_readCommands; }
    CommandTable &commandTable() { return *m_commandTable; }
    CommandServer &commandServer() { return *m_commandServer; }
    ServerLifecycle &lifecycle() { return *m_lifecycle; }
    TimeOutWatchdog &watchdog() { return *m_watchdog; }
    ChannelConfiguration &channelConfiguration() { return *m_channelConfiguration; }
    ManualControl &manualControl() { return *m_manualControl; }
    OutputCommands &outputCommands() { return *m_outputCommands; }
    Generators &generators() { return *m_generators; }
    CardStateSampler &stateSampler() { return *m_stateSampler; }
    TimerSource &timers() { return *m_timers; }

    // A failure the operator must see (a bad number in a request or in the
    // port edit). Never a modal dialog: the front end shows it without blocking.
    void reportError(const QString &text) { emit errorReported(text); }
    // Something the operator should know that is not a failure of the
    // program (why a page got no answer): standard error and, in the window,
    // a notice that does not block.
    void reportNotice(const QString &text) { emit noticeReported(text); }

signals:
    void errorReported(const QString &text);
    void noticeReported(const QString &text);

private:
    std::unique_ptr<BoardDriver> m_driver;
    std::array<CardModel *, CardCount> m_cards{};
    ServerModel m_server;
    ProtocolLog m_log;
    MessageTexts m_texts;
    BoolControl m_nextStart{QStringLiteral("NextStartCB"), this};
    bool m_manualWrite = true;
    std::unique_ptr<TimerSource> m_timers;

    std::unique_ptr<ChannelConfiguration> m_channelConfiguration;
    std::unique_ptr<ManualControl> m_manualControl;
    std::unique_ptr<OutputCommands> m_outputCommands;
    std::unique_ptr<Generators> m_generators;
    std::unique_ptr<TimeOutWatchdog> m_watchdog;
    std::unique_ptr<DeviceSearch> m_deviceSearch;
    std::unique_ptr<ReturningBoards> m_returningBoards;
    std::unique_ptr<ReadCommands> m_readCommands;
    std::unique_ptr<CardStateSampler> m_stateSampler;
    std::unique_ptr<CommandTable> m_commandTable;
    std::unique_ptr<ServerLifecycle> m_lifecycle;
    std::unique_ptr<CommandServer> m_commandServer;
    std::unique_ptr<NoticeThrottle> m_refusalNotices;
};
