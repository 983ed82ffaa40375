// The binder between models and widgets, on a small view of its own: both
// directions, no feedback, chained handlers, failures, enabled states.
#include "app/window/ModelBinder.h"
#include "core/Control.h"
#include "core/IntegerConversion.h"
#include "core/MessageTexts.h"
#include "support/Suites.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace
{

// The names given here are what ties a widget to the control of the same name in Models. Two
// controls there find no partner: WrongKind is a label here but a BoolControl there, and no widget
// is called NoSuchWidget.
struct View : QWidget {
    View()
    {
        setObjectName("View");
        box = make<QCheckBox>("Box");
        low = make<QSpinBox>("Low");
        high = make<QSpinBox>("High");
        bar = make<QScrollBar>("Bar");
        edit = make<QLineEdit>("Edit");
        caption = make<QLabel>("Caption");
        group = make<QGroupBox>("Group");
        button = make<QPushButton>("Button");
        wrongKind = make<QLabel>("WrongKind");
        tabs = make<QTabWidget>("Tabs");
        // Made without a parent, unlike the others; addTab() below hands it to the tab widget,
        // which then owns it.
        page = new QWidget;
        page->setObjectName("Page");
        // This page comes first so that Page sits at index 1, the index the caption checks in
        // enabledFollowsTheModel use.
        tabs->addTab(new QWidget, "first");
        tabs->addTab(page, "second");
        bar->setOrientation(Qt::Horizontal);
    }
    // The parent given here deletes the widget, so the pointers kept as fields own nothing.
    template <typename W> W *make(const char *name)
    {
        auto *widget = new W(this);
        widget->setObjectName(name);
        return widget;
    }
    QCheckBox *box;
    QSpinBox *low, *high;
    QScrollBar *bar;
    QLineEdit *edit;
    QLabel *caption, *wrongKind;
    QGroupBox *group;
    QPushButton *button;
    QTabWidget *tabs;
    QWidget *page;
};

// The controls are members and are destroyed before the QObject base, so the base finds none of
// them left to delete as children.
struct Models : QObject {
    BoolControl box{"Box", this};
    IntControl low{"Low", 0, 255, 0, this};
    IntControl high{"High", 0, 255, 255, this};
    IntControl bar{"Bar", 0, 255, 0, this};
    // The 4 limits what the operator can type, not what code can set: "65535" set through the
    // model still shows whole.
    TextControl edit{"Edit", "8080", 4, this};
    TextControl caption{"Caption", "first caption", -1, this};
    Control group{"Group", this};
    Control page{"Page", this};
    BoolControl orphan{"NoSuchWidget", this};
    BoolControl wrongKind{"WrongKind", this};
};

} // namespace

// Each test starts from the new models, view and binder that init() makes, acts on one side and
// reads the other. Errors do not reach the test as exceptions: the binder hands their text to a
// callback that collects it in m_errors.
class WindowBinderTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_models = std::make_unique<Models>();
        m_view = std::make_unique<View>();
        m_errors.clear();
        m_texts = MessageTexts();
        // The binder goes on reading m_texts after construction, as the changed actionFailed text
        // shows later, so that object has to outlive it.
        m_binder = std::make_unique<ModelBinder>(
            *m_view, [this](const QString &text) { m_errors.append(text); }, m_texts);
        m_binder->bindModels(*m_models);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    void cleanup()
    {
        // The binder refers to both the view and the models, so it goes first, in the reverse of
        // the order in init().
        m_binder.reset();
        m_view.reset();
        m_models.reset();
    }

    void bindingShowsTheModelsStartValues()
    {
        QCOMPARE(m_view->edit->text(), QStringLiteral("8080"));
        // A spin box starts with the range 0 to 99, so the binder has to set the range before the
        // value; the other way round, 255 would be cut to 99.
        QCOMPARE(m_view->high->value(), 255);
        QCOMPARE(m_view->high->maximum(), 255);
        QCOMPARE(m_view->bar->maximum(), 255);
        QCOMPARE(m_view->caption->text(), QStringLiteral("first caption"));
    }

    void modelChangesShowAtOnceWithoutEchoingBack()
    {
        QSignalSpy boxChanges(&m_models->box, &BoolControl::changed);
        // A QCheckBox emits toggled whenever its state changes, so a count of 0 with the box
        // ticked shows that the binder keeps the widget's signals quiet while it shows a model's
        // value.
        QSignalSpy toggles(m_view->box, &QCheckBox::toggled);
        m_models->box.setChecked(true);
        m_models->high.setValue(99);
        m_models->bar.setValue(200);
        m_models->edit.setText("9090");
        m_models->caption.setText("second caption");
        QVERIFY(m_view->box->isChecked());
        QCOMPARE(m_view->high->value(), 99);
        QCOMPARE(m_view->bar->value(), 200);
        QCOMPARE(m_view->edit->text(), QStringLiteral("9090"));
        QCOMPARE(m_view->caption->text(), QStringLiteral("second caption"));
        QCOMPARE(boxChanges.size(), 1);
        QCOMPARE(toggles.size(), 0);
    }

    void operatorChangeRunsTheChainedHandlerOnce()
    {
        int runs = 0;
        // The handler changes a second model while the first is still announcing its change, so
        // the binder has to show low in the middle of handling box.
        connect(&m_models->box, &BoolControl::changed, this, [&](bool checked) {
            ++runs;
            m_models->low.setValue(checked ? 7 : 0);
        });
        // A check box reacts on its mark and caption, not on its whole width, so the click goes
        // near the left edge rather than to the centre.
        QTest::mouseClick(m_view->box, Qt::LeftButton, {}, QPoint(5, m_view->box->height() / 2));
        QVERIFY(m_models->box.isChecked());
        QCOMPARE(runs, 1);
        QCOMPARE(m_view->low->value(), 7); // the handler's change shows too
        QTest::mouseClick(m_view->box, Qt::LeftButton, {}, QPoint(5, m_view->box->height() / 2));
        QVERIFY(!m_models->box.isChecked());
        QCOMPARE(runs, 2);
        QCOMPARE(m_view->low->value(), 0);
    }

    // A handler that corrects the value the operator just set (a low limit
    // above the high one becomes the high one): the widget ends showing the
    // corrected value, not the one typed.
    void handlerCorrectingTheSameModelWins()
    {
        m_models->high.setValue(100);
        // With 200 typed and high at 100, the handler sets low to 100 from inside low's own
        // signal. That enters the handler again, where 100 > 100 is false, so it ends there.
        connect(&m_models->low, &IntControl::changed, this, [&] {
            if (m_models->low.value() > m_models->high.value())
                m_models->low.setValue(m_models->high.value());
        });
        m_view->low->setValue(200); // as the operator's typing does
        QCOMPARE(m_models->low.value(), 100);
        QCOMPARE(m_view->low->value(), 100);
    }

    void everyStepOfTheScrollBarReachesTheModel()
    {
        QSignalSpy changes(&m_models->bar, &IntControl::changed);
        for (int i = 0; i < 3; ++i)
            m_view->bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(changes.size(), 3);
        // Argument 0 of the third signal: single steps from 0 give 1, 2 and 3, and none of them
        // may be merged with the next.
        QCOMPARE(changes.at(2).at(0).toInt(), 3);
        QCOMPARE(m_models->bar.value(), 3);
    }

    void typingIsLimitedButTextFromCodeIsShownWhole()
    {
        m_view->edit->clear();
        // clear() counts as a change from code and does not emit textEdited, so the model is
        // emptied as well; both sides then start empty whichever signal the binder listens to.
        m_models->edit.setText("");
        QTest::keyClicks(m_view->edit, "123456");
        QCOMPARE(m_models->edit.text(), QStringLiteral("1234"));
        QCOMPARE(m_view->edit->text(), QStringLiteral("1234"));
        // QLineEdit cuts even setText() to its maximum length, so a plain limit of 4 would show
        // "6553" here.
        m_models->edit.setText("65535");
        QCOMPARE(m_view->edit->text(), QStringLiteral("65535"));
    }

    void failureOfTheOperatorsActionIsReportedNotThrown()
    {
        // The exception leaves the handler through the model's signal, and the binder has to stop
        // it before it gets into Qt's event handling, which does not support exceptions.
        connect(&m_models->box, &BoolControl::changed, this, [] { toInteger("80a"); });
        m_view->box->click();
        QCOMPARE(m_errors, QStringList{"\"80a\" is an invalid integer"});
        // After the failure it does not matter which state the box has, as long as the model and
        // the widget agree.
        QCOMPARE(m_view->box->isChecked(), m_models->box.isChecked());

        int calls = 0;
        m_binder->bindOperation("Button", [&] {
            ++calls;
            throw ConversionError("\"x\" is an invalid integer");
        });
        m_view->button->click();
        QCOMPARE(calls, 1);
        QCOMPARE(m_errors.size(), 2);
        // A throwing operation stays bound, so the operator can press the button again.
        QVERIFY(m_binder->isBound("Button"));

        // A failure without a cause: the texts' words as they are by then
        // (the language file is read after the window is built).
        m_texts.actionFailed = QStringLiteral("Unerwarteter Fehler");
        // An int is no std::exception and carries no message, so the wording has to come from the
        // texts.
        m_binder->bindOperation("Button", [] { throw 42; });
        m_view->button->click();
        QCOMPARE(m_errors.last(), QStringLiteral("Unerwarteter Fehler"));
    }

    void enabledFollowsTheModel()
    {
        m_models->box.setEnabled(false);
        m_models->group.setEnabled(false);
        QVERIFY(!m_view->box->isEnabled());
        QVERIFY(!m_view->group->isEnabled());
        m_models->group.setEnabled(true);
        QVERIFY(m_view->group->isEnabled());

        // A disabled page can still be looked at; its caption is greyed.
        const QColor normal = m_view->tabs->tabBar()->tabTextColor(1);
        m_models->page.setEnabled(false);
        QVERIFY(!m_view->page->isEnabled());
        // The binder disables the page widget and not the tab; a disabled tab could no longer be
        // selected.
        QVERIFY(m_view->tabs->isTabEnabled(1));
        QVERIFY(m_view->tabs->tabBar()->tabTextColor(1) != normal);
        m_models->page.setEnabled(true);
        QVERIFY(m_view->page->isEnabled());
        QCOMPARE(m_view->tabs->tabBar()->tabTextColor(1), normal);
    }

    void modelsWithoutAWidgetOfTheirKindAreListed()
    {
        QStringList unmatched = m_binder->unmatchedModels();
        // Sorted because the order of the list is not part of what is checked.
        unmatched.sort();
        QCOMPARE(unmatched, (QStringList{"NoSuchWidget", "WrongKind"}));
        QVERIFY(m_binder->isBound("Box"));
        QVERIFY(!m_binder->isBound("WrongKind"));
    }

private:
    std::unique_ptr<Models> m_models;
    std::unique_ptr<View> m_view;
    // Declared before m_binder, so it is destroyed after it.
    MessageTexts m_texts;
    std::unique_ptr<ModelBinder> m_binder;
    QStringList m_errors;
};

DORIX_TEST_SUITE(WindowBinderTest, "window_binder_test")
#include "window_binder_test.moc"
