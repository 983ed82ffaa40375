/*
 * Keeps Control models and widgets in step by matching their object names, and wires buttons to
 * operations. The constructor maps the view's widgets once, so they must exist before the binder
 * is made. bindModels looks each model up in that map, picks the value binding by the model's type
 * and then binds the enabled state. For editable widgets a show function copies model to widget;
 * the widget's signal runs the model's setter through m_guarded and then calls show again, so the
 * widget ends on what the model really holds.
 */
#include "app/window/ModelBinder.h"

#include "app/window/WindowLook.h"
#include "core/Control.h"
#include "core/MessageTexts.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QValidator>

#include <exception>

namespace
{

// Limits what the operator may type; text set from code is shown whole
// (a settings file may hold a longer port than the edit lets one type).
class MaxLengthValidator : public QValidator
{
public:
    MaxLengthValidator(int maxLength, QObject *parent) : QValidator(parent), m_max(maxLength) {}
    // Invalid makes the line edit refuse the keystroke: with a limit of 5, a sixth character does
    // not get in.
    State validate(QString &input, int &) const override
    {
        return input.size() <= m_max ? Acceptable : Invalid;
    }

private:
    int m_max;
};

// Qt names some parts of its own widgets (the scroll buttons of every tab bar).
bool isQtInternal(const QString &name)
{
    // Such names repeat: each QSpinBox holds a qt_spinbox_lineedit, so without this filter the map
    // would warn of duplicates that nobody binds. Unnamed widgets cannot be looked up at all.
    return name.isEmpty() || name.startsWith(QLatin1String("qt_")) ||
           name == QLatin1String("ScrollLeftButton") || name == QLatin1String("ScrollRightButton");
}

// Runs what the operator started; an error becomes a notice instead of
// crossing into the event loop.
void runGuarded(const ModelBinder::ErrorSink &reportError, const MessageTexts &texts,
                const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::exception &error) {
        reportError(QString::fromUtf8(error.what()));
    } catch (...) {
        reportError(texts.actionFailed);
    }
}

} // namespace

// The guard and its copies hold texts by reference, so texts must outlive the connections made
// here, not just the binder.
ModelBinder::ModelBinder(QWidget &view, ErrorSink reportError, const MessageTexts &texts,
                         QObject *parent)
    : QObject(parent), m_view(view),
      // A copy in every connection: the models outlive the binder.
      m_guarded([reportError = std::move(reportError), &texts](const Action &action) {
          runGuarded(reportError, texts, action);
      })
{
    // findChildren leaves out the view itself, so it is added by hand.
    m_widgets.insert(view.objectName(), &view);
    for (QWidget *widget : view.findChildren<QWidget *>()) {
        const QString name = widget->objectName();
        if (isQtInternal(name))
            continue;
        // A later duplicate replaces the earlier one in the map, so only the last widget found
        // under a name can be bound.
        if (m_widgets.contains(name))
            qWarning("Two widgets are named %s", qPrintable(name));
        m_widgets.insert(name, widget);
    }
}

void ModelBinder::bindModels(const QObject &root)
{
    for (Control *model : root.findChildren<Control *>()) {
        if (m_models.contains(model))
            continue; // reached through two roots
        m_models.insert(model);
        QWidget *target = widget(model->objectName());
        // A missing widget and one of the wrong kind both count as unmatched, and the enabled
        // state is then not bound either.
        if (!target || !bindValue(*model, *target)) {
            m_unmatched.append(model->objectName());
            continue;
        }
        bindEnabled(*model, *target);
        m_bound.insert(model->objectName());
    }
}

void ModelBinder::bindOperation(const QString &buttonName, std::function<void()> operation)
{
    auto *button = qobject_cast<QAbstractButton *>(widget(buttonName));
    if (!button) {
        qWarning("No button named %s", qPrintable(buttonName));
        return;
    }
    // The binder is the context object, so clicks no longer reach the operation once the binder is
    // gone. A second operation bound to the same button is added, and both run.
    connect(button, &QAbstractButton::clicked, this,
            [guarded = m_guarded, operation = std::move(operation)] { guarded(operation); });
    m_bound.insert(buttonName);
}

bool ModelBinder::bindValue(Control &model, QWidget &widget)
{
    if (auto *boolModel = qobject_cast<BoolControl *>(&model))
        return bindBool(*boolModel, widget);
    if (auto *intModel = qobject_cast<IntControl *>(&model))
        return bindInt(*intModel, widget);
    if (auto *textModel = qobject_cast<TextControl *>(&model))
        return bindText(*textModel, widget);
    return true; // only an enabled state
}

bool ModelBinder::bindBool(BoolControl &model, QWidget &widget)
{
    auto *button = qobject_cast<QAbstractButton *>(&widget);
    if (!button || !button->isCheckable())
        return false;
    auto show = [&model, button] {
        if (button->isChecked() != model.isChecked()) {
            const QSignalBlocker blocker(button);
            button->setChecked(model.isChecked());
        }
    };
    show();
    connect(&model, &BoolControl::changed, button, show);
    // The button has already changed when this runs. If setChecked throws and the model stays
    // unticked, show unticks the button again, with its signals blocked so that the model is not
    // called a second time.
    connect(button, &QAbstractButton::toggled, &model,
            [guarded = m_guarded, &model, show](bool checked) {
                guarded([&] { model.setChecked(checked); });
                show();
            });
    return true;
}

bool ModelBinder::bindInt(IntControl &model, QWidget &widget)
{
    // Spin edits and scroll bars alike: a value within a range.
    if (auto *spin = qobject_cast<QSpinBox *>(&widget)) {
        // The range is set before valueChanged is connected, so a value that Qt cuts to fit the
        // new range is not written to the model.
        spin->setRange(model.minimum(), model.maximum());
        auto show = [&model, spin] {
            if (spin->value() != model.value()) {
                const QSignalBlocker blocker(spin);
                spin->setValue(model.value());
            }
        };
        show();
        connect(&model, &IntControl::changed, spin, show);
        connect(spin, &QSpinBox::valueChanged, &model,
                [guarded = m_guarded, &model, show](int value) {
                    guarded([&] { model.setValue(value); });
                    show();
                });
        return true;
    }
    if (auto *slider = qobject_cast<QAbstractSlider *>(&widget)) {
        // Must come before show: a new QScrollBar has the range 0..99, in which a model value of
        // 200 would appear as 99.
        slider->setRange(model.minimum(), model.maximum());
        auto show = [&model, slider] {
            if (slider->value() != model.value()) {
                const QSignalBlocker blocker(slider);
                slider->setValue(model.value());
            }
        };
        show();
        connect(&model, &IntControl::changed, slider, show);
        connect(slider, &QAbstractSlider::valueChanged, &model,
                [guarded = m_guarded, &model, show](int value) {
                    guarded([&] { model.setValue(value); });
                    show();
                });
        return true;
    }
    return false;
}

bool ModelBinder::bindText(TextControl &model, QWidget &widget)
{
    if (auto *edit = qobject_cast<QLineEdit *>(&widget)) {
        // A negative maxLength means no limit. The edit is the validator's parent and deletes it,
        // since setValidator takes no ownership.
        if (model.maxLength() >= 0)
            edit->setValidator(new MaxLengthValidator(model.maxLength(), edit));
        auto show = [&model, edit] {
            // setText moves the cursor to the end, so equal text is left alone and typing in the
            // middle of it goes on undisturbed.
            if (edit->text() != model.text()) {
                const QSignalBlocker blocker(edit);
                edit->setText(model.text());
            }
        };
        show();
        connect(&model, &TextControl::changed, edit, show);
        connect(edit, &QLineEdit::textEdited, &model,
                [guarded = m_guarded, &model, show](const QString &text) {
                    guarded([&] { model.setText(text); });
                    show();
                });
        return true;
    }

    // Captions: shown only, the operator does not type them.
    if (!setCaption(widget, model.text()))
        return false;
    connect(&model, &TextControl::changed, &widget,
            [&model, &widget] { setCaption(widget, model.text()); });
    return true;
}

void ModelBinder::bindEnabled(Control &model, QWidget &widget)
{
    auto show = [&model, &widget] {
        widget.setEnabled(model.isEnabled());
        // A tab of a disabled page stays selectable, so its settings can be
        // looked at, but its caption is greyed like the controls on it.
        int index = -1;
        // pageControlOf supplies the index when the widget is a page of a tab widget. An invalid
        // QColor gives the caption back the tab bar's own colour.
        if (QTabWidget *tabs = pageControlOf(widget, index))
            tabs->tabBar()->setTabTextColor(
                index, model.isEnabled()
                           ? QColor()
                           : tabs->palette().color(QPalette::Disabled, QPalette::WindowText));
    };
    show();
    connect(&model, &Control::enabledChanged, &widget, show);
}
