#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class BoolControl;
class Control;
class IntControl;
struct MessageTexts;
class QWidget;
class TextControl;

// Binds the models of the controls to the widgets of the same object name,
// both ways and without feedback: a model change is shown at once (with the
// widget's own signals blocked), and an operator's change sets the model,
// whose change handlers then run as they do for a remote command. Buttons call
// operations. Failures of what the operator started are reported, never
// thrown into the event loop.
class ModelBinder : public QObject
{
    Q_OBJECT
public:
    using ErrorSink = std::function<void(const QString &)>;
    using Action = std::function<void()>;

    // A failure that names no cause is reported with the texts' own words.
    ModelBinder(QWidget &view, ErrorSink reportError, const MessageTexts &texts,
                QObject *parent = nullptr);

    // Binds every Control below root to its widget (once, however often it
    // is reached).
    void bindModels(const QObject &root);
    // A click on the button of that name runs the operation.
    void bindOperation(const QString &buttonName, std::function<void()> operation);

    QWidget *widget(const QString &name) const { return m_widgets.value(name); }
    // Names of widgets bound to a model or an operation.
    bool isBound(const QString &widgetName) const { return m_bound.contains(widgetName); }
    // Models found no widget of their name and kind for.
    const QStringList &unmatchedModels() const { return m_unmatched; }

private:
    bool bindValue(Control &model, QWidget &widget);
    bool bindBool(BoolControl &model, QWidget &widget);
    bool bindInt(IntControl &model, QWidget &widget);
    bool bindText(TextControl &model, QWidget &widget);
    void bindEnabled(Control &model, QWidget &widget);

    QWidget &m_view;
    // Runs an action, reporting what it throws.
    std::function<void(const Action &)> m_guarded;
    QHash<QString, QWidget *> m_widgets;
    QSet<QString> m_bound;
    QSet<const Control *> m_models;
    QStringList m_unmatched;
};
