#pragma once

#include <QString>

// What only the main window has, for the start-up, the settings file and the
// language file to reach. Headless mode uses these defaults: no captions, and
// a window position that is only kept, so a save writes back what was read.
class FrontEndHooks
{
public:
    static constexpr int DefaultLeft = 444;
    static constexpr int DefaultTop = 333;

    virtual ~FrontEndHooks() = default;

    // The main window's position (settings General/Left and General/Top).
    virtual int windowLeft() const { return m_left; }
    virtual int windowTop() const { return m_top; }
    virtual void setWindowLeft(int left) { m_left = left; }
    virtual void setWindowTop(int top) { m_top = top; }

    // The text of the widget with this object name: a label's or button's
    // text, a group's title or a tab page's tab text.
    virtual void setCaption(const QString &name, const QString &text)
    {
        Q_UNUSED(name);
        Q_UNUSED(text);
    }
    // The tool tip of the widget with this object name.
    virtual void setHint(const QString &name, const QString &text)
    {
        Q_UNUSED(name);
        Q_UNUSED(text);
    }
    virtual void setTrayBalloonText(const QString &text) { Q_UNUSED(text); }
    virtual void setTrayHint(const QString &text) { Q_UNUSED(text); }

    // Start-up steps that only concern the window.
    virtual void fillControlTables() {}
    virtual void showMakersNotice(const QString &text) { Q_UNUSED(text); }
    virtual void setWindowCaption(const QString &text) { Q_UNUSED(text); }
    virtual void rememberWindowState() {}

private:
    int m_left = DefaultLeft;
    int m_top = DefaultTop;
};
