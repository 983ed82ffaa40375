#pragma once

#include "app/CommandLine.h"

class Core;
class FrontEndHooks;
class SettingsFile;

// The main window's creation work, shared by both front ends: texts, run-time
// state, the search for boards, the stored settings, re-opening cards and the
// automatic start. The window's own steps go through the hooks. The command
// line's --port and --origin act right after the settings are read (so they
// apply to the automatic start too), --open and --start after start-up.
void FormCreate(Core &core, FrontEndHooks &frontEnd, SettingsFile &settings,
                const CommandLine &line);

// The close work: save the settings, then clear the outputs of every board
// found by the last search and close it, card 0 first.
void FormClose(Core &core, SettingsFile &settings);

// Runs FormClose once, whichever asks first: the window closing, SIGINT or
// SIGTERM, or the application quitting.
class CloseSequence
{
public:
    CloseSequence(Core &core, SettingsFile &settings) : m_core(core), m_settings(settings) {}
    void run();
    bool hasRun() const { return m_done; }

private:
    Core &m_core;
    SettingsFile &m_settings;
    bool m_done = false;
};
