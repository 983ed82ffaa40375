#include "supervision/TimeOutWatchdog.h"

#include "core/Core.h"

TimeOutWatchdog::TimeOutWatchdog(Core &core) : m_core(core) {}

// The time-out settings arrive with card supervision; until then nothing is armed.
void TimeOutWatchdog::RestartTimeOut(int) {}
