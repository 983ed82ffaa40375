#pragma once

// Normally on; code that moves the manual output controls itself turns it off
// for the duration, so that their change handlers do not write to the board.
class ManualWriteFlag
{
public:
    bool isOn() const { return m_on; }
    void setOn(bool on) { m_on = on; }

private:
    bool m_on = true;
};

// Turns the manual-write flag off for its lifetime, so that code can move the
// manual output controls without their handlers writing to the board. The flag
// is restored however the scope is left (it is set outside any such scope).
class ManualWriteGuard
{
public:
    explicit ManualWriteGuard(ManualWriteFlag &flag) : m_flag(flag), m_previous(flag.isOn())
    {
        m_flag.setOn(false);
    }
    ~ManualWriteGuard() { m_flag.setOn(m_previous); }
    ManualWriteGuard(const ManualWriteGuard &) = delete;
    ManualWriteGuard &operator=(const ManualWriteGuard &) = delete;

private:
    ManualWriteFlag &m_flag;
    bool m_previous;
};
