#pragma once

#include "settings/FrontEndHooks.h"

class Form1;

// What the start-up, the settings file and the language file reach in the
// window: its position, the captions of controls that have no model, the
// hints, the tray texts, the status bar notice and the remembered window state.
class WindowHooks : public FrontEndHooks
{
public:
    explicit WindowHooks(Form1 &window) : m_window(window) {}

    int windowLeft() const override;
    int windowTop() const override;
    void setWindowLeft(int left) override;
    void setWindowTop(int top) override;
    void setCaption(const QString &name, const QString &text) override;
    void setHint(const QString &name, const QString &text) override;
    void setTrayBalloonText(const QString &text) override;
    void setTrayHint(const QString &text) override;
    void showMakersNotice(const QString &text) override;
    void setWindowCaption(const QString &text) override;
    void rememberWindowState() override;

private:
    Form1 &m_window;
};
