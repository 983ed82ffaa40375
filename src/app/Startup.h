#pragma once

#include "app/CommandLine.h"

class Core;

// The start-up sequence shared by both front ends: version lines, the search
// for boards, the command line's presets, re-opening cards and the automatic
// start.
void runStartup(Core &core, const CommandLine &line);
