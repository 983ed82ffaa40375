#include "core/Core.h"

#include "board/CardStateSampler.h"
#include "board/DeviceSearch.h"
#include "board/OutputCommands.h"
#include "board/ReadCommands.h"
#include "board/ReturningBoards.h"
#include "core/NoticeThrottle.h"
#include "server/CommandServer.h"
#include "server/CommandTable.h"
#include "server/RefusalNotice.h"
#include "server/ServerLifecycle.h"
#include "supervision/ChannelConfiguration.h"
#include "supervision/Generators.h"
#include "supervision/ManualControl.h"
#include "supervision/TimeOutWatchdog.h"

#include <chrono>

Core::Core(std::unique_ptr<BoardDriver> driver, QObject *parent)
    : Core(std::move(driver), std::make_unique<PreciseTimerSource>(), parent)
{
}

Core::Core(std::unique_ptr<BoardDriver> driver, std::unique_ptr<TimerSource> timers,
           QObject *parent)
    : QObject(parent), m_driver(std::move(driver)), m_timers(std::move(timers))
{
    // Every control model is a descendant of the core, so it can be found by name.
    m_server.setParent(this);
    for (int i = 0; i < CardCount; ++i)
        m_cards[i] = new CardModel(i, this);
    m_server.serverButton.setText(m_texts.startServer);

    // The handlers that the cards' controls chain to, connected before
    // anything (settings, operator, commands) can change a control.
    m_channelConfiguration = std::make_unique<ChannelConfiguration>(*this);
    m_manualControl = std::make_unique<ManualControl>(*this);
    m_outputCommands = std::make_unique<OutputCommands>(*this);
    m_generators = std::make_unique<Generators>(*this);
    m_watchdog = std::make_unique<TimeOutWatchdog>(*this);
    m_deviceSearch = std::make_unique<DeviceSearch>(*this);
    m_returningBoards = std::make_unique<ReturningBoards>(
        *m_driver,
        std::array<const CardModel *, CardCount>{m_cards[0], m_cards[1], m_cards[2], m_cards[3]},
        m_log);
    m_readCommands = std::make_unique<ReadCommands>(*this);
    m_stateSampler = std::make_unique<CardStateSampler>(*m_readCommands, m_cards, *m_timers);
    connect(&m_server.samplePeriod, &IntControl::changed, m_stateSampler.get(),
            &CardStateSampler::setPeriod);
    m_lifecycle = std::make_unique<ServerLifecycle>(*this);
    m_commandServer = std::make_unique<CommandServer>(*this);
    m_commandTable = std::make_unique<CommandTable>(*this);

    // Refused requests stay out of the protocol log and get no answer; the
    // operator still learns why, once a minute per origin.
    m_refusalNotices = std::make_unique<NoticeThrottle>([] {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    });
    connect(m_commandServer.get(), &CommandServer::requestRefused, this,
            [this](const RequestRefusal &refusal) {
                if (m_refusalNotices->admit(refusalKey(refusal)))
                    reportNotice(refusalNotice(refusal));
            });
}

Core::~Core() = default;
