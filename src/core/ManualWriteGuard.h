#pragma once

#include "core/Core.h"

// Clears the manual-write flag for its lifetime, so that code can move the
// manual output controls without their handlers writing to the board. The flag
// is restored however the scope is left (it is set outside any such scope).
class ManualWriteGuard
{
public:
    explicit ManualWriteGuard(Core &core) : m_core(core), m_previous(core.manualWrite())
    {
        m_core.setManualWrite(false);
    }
    ~ManualWriteGuard() { m_core.setManualWrite(m_previous); }
    ManualWriteGuard(const ManualWriteGuard &) = delete;
    ManualWriteGuard &operator=(const ManualWriteGuard &) = delete;

private:
    Core &m_core;
    bool m_previous;
};
