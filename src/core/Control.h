#pragma once

#include <QObject>
#include <QString>

// Models of the operator's controls. Each carries the control's name as its
// object name, so the widget layer, the settings file and the language file
// find it by name. A setter clamps like its control would and emits its change
// signal only on a real change; handlers connected directly run inside the
// setter, exactly as a control's change handler runs inside the code that
// changed it.
class Control : public QObject
{
    Q_OBJECT
public:
    explicit Control(const QString &name, QObject *parent = nullptr);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

signals:
    void enabledChanged(bool enabled);

private:
    bool m_enabled = true;
};

// A check box.
class BoolControl : public Control
{
    Q_OBJECT
public:
    explicit BoolControl(const QString &name, QObject *parent = nullptr);

    bool isChecked() const { return m_checked; }
    void setChecked(bool checked);

signals:
    void changed(bool checked);

private:
    bool m_checked = false;
};

// A spin edit or scroll bar: a whole number kept within its range.
class IntControl : public Control
{
    Q_OBJECT
public:
    IntControl(const QString &name, int minimum, int maximum, int value, QObject *parent = nullptr);

    int value() const { return m_value; }
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    // Clamps to the range, as the control does.
    void setValue(int value);

signals:
    void changed(int value);

private:
    int m_minimum;
    int m_maximum;
    int m_value;
};

// A one-line edit, a caption or a label text.
class TextControl : public Control
{
    Q_OBJECT
public:
    TextControl(const QString &name, const QString &text, int maxLength = -1,
                QObject *parent = nullptr);

    QString text() const { return m_text; }
    // What the operator may type; text set from code (settings file) is kept whole.
    int maxLength() const { return m_maxLength; }
    void setText(const QString &text);

signals:
    void changed(const QString &text);

private:
    QString m_text;
    int m_maxLength;
};
