/*
 * Setters that store a new value and then announce it. Each returns early when nothing changes, so
 * two controls whose handlers set each other can settle instead of calling back and forth.
 */
#include "core/Control.h"

#include <algorithm>

Control::Control(const QString &name, QObject *parent) : QObject(parent)
{
    setObjectName(name);
}

void Control::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    // Stored before the signal, so a directly connected handler already reads the new state.
    m_enabled = enabled;
    emit enabledChanged(enabled);
}

BoolControl::BoolControl(const QString &name, QObject *parent) : Control(name, parent) {}

void BoolControl::setChecked(bool checked)
{
    if (m_checked == checked)
        return;
    m_checked = checked;
    emit changed(checked);
}

IntControl::IntControl(const QString &name, int minimum, int maximum, int value, QObject *parent)
    : Control(name, parent), m_minimum(minimum), m_maximum(maximum),
      m_value(std::clamp(value, minimum, maximum))
{
}

void IntControl::setValue(int value)
{
    // Clamped before the comparison: at 255 in a range of 0 to 255, setting 300 emits nothing.
    value = std::clamp(value, m_minimum, m_maximum);
    if (m_value == value)
        return;
    m_value = value;
    emit changed(value);
}

TextControl::TextControl(const QString &name, const QString &text, int maxLength, QObject *parent)
    : Control(name, parent), m_text(text), m_maxLength(maxLength)
{
}

void TextControl::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    emit changed(text);
}
