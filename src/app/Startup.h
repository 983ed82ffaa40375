#pragma once

#include "app/CommandLine.h"

#include "core/Cards.h"

#include <functional>

class BoardDriver;
class FrontEndHooks;
class Program;
class SettingsFile;

// The main window's creation work, shared by both front ends: texts, run-time
// state, the search for boards, the stored settings, re-opening cards and the
// automatic start. The window's own steps go through the hooks. The command
// line's --port, --listen and --origin act right after the settings are read (so they
// apply to the automatic start too), --open and --start after start-up.
void FormCreate(Program &program, FrontEndHooks &frontEnd, SettingsFile &settings,
                const CommandLine &line);

// Told of each board once its outputs are cleared, before it is closed (the
// MQTT bridge publishes the card's final state then).
using CardCleared = std::function<void(int card)>;

// The close work: save the settings, then clear the outputs of every board
// found by the last search and close it, card 0 first.
void FormClose(const CardModels &cards, BoardDriver &driver, SettingsFile &settings,
               const CardCleared &cleared = {});

// Runs FormClose once, whichever asks first: the window closing, SIGINT or
// SIGTERM, or the application quitting.
class CloseSequence
{
public:
    CloseSequence(const CardModels &cards, BoardDriver &driver, SettingsFile &settings)
        : m_cards(cards), m_driver(driver), m_settings(settings)
    {
    }
    void setCardCleared(CardCleared cleared) { m_cleared = std::move(cleared); }
    void run();
    bool hasRun() const { return m_done; }

private:
    CardModels m_cards;
    BoardDriver &m_driver;
    SettingsFile &m_settings;
    CardCleared m_cleared;
    bool m_done = false;
};
