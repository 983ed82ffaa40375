/*
 * Forwards what start-up, settings and language code ask of the front end to the main window. It
 * keeps no state besides the window reference, so the window must outlive it.
 */
#include "app/window/WindowHooks.h"

#include "app/window/Form1.h"

int WindowHooks::windowLeft() const
{
    return m_window.x();
}

int WindowHooks::windowTop() const
{
    return m_window.y();
}

// Keeps the current top, so left and top can be set in either order without undoing each other.
void WindowHooks::setWindowLeft(int left)
{
    m_window.move(left, m_window.y());
}

void WindowHooks::setWindowTop(int top)
{
    m_window.move(m_window.x(), top);
}

void WindowHooks::setCaption(const QString &name, const QString &text)
{
    m_window.setCaptionOf(name, text);
}

void WindowHooks::setHint(const QString &name, const QString &text)
{
    m_window.setHintOf(name, text);
}

void WindowHooks::setTrayBalloonText(const QString &text)
{
    m_window.trayBalloonText = text;
}

void WindowHooks::setTrayHint(const QString &text)
{
    m_window.setTrayHint(text);
}

void WindowHooks::showMakersNotice(const QString &text)
{
    m_window.setMakersNotice(text);
}

void WindowHooks::setWindowCaption(const QString &text)
{
    m_window.setWindowTitle(text);
}

void WindowHooks::rememberWindowState()
{
    m_window.rememberWindowState();
}
