// The card pages of the window over a program on simulated boards: every control
// has a model or an operation, an operator's action reaches the board, and a
// remote command or a generator moves the widgets.
#include "app/window/Form1.h"
#include "app/window/ModelBinder.h"
#include "app/window/WindowFrontEnd.h"
#include "server/CommandTable.h"
#include "support/Suites.h"
#include "support/TestProgram.h"
#include "support/Waits.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

// Drives the main window's card pages over a rig with boards at addresses 0, 1 and 2. Before each
// test init() searches for the boards and opens the three cards, so that actions on them reach the
// board. The tests find widgets by object name, act on a widget, a command or the rig's clock, and
// then compare the recorded board calls or the other widgets. Many control names end in the card
// number: channel1SB2 is output 1 of card 2.
class WindowCardPagesTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_rig = std::make_unique<TestProgram>(QList<int>{0, 1, 2});
        m_frontEnd = std::make_unique<WindowFrontEnd>(*m_rig->program);
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        // The search has to come before the card boxes are clicked: they are disabled until their
        // board is found, and click() does nothing on a disabled button.
        widget<QPushButton>("SearchDevBT")->click();
        for (const char *open : {"Card0EnbCB", "Card1EnbCB", "Card2EnbCB"})
            widget<QCheckBox>(open)->click();
        // Searching and opening have left calls in the recorder; without this, the tests that
        // compare the whole list would find them in front of their own.
        m_rig->recorder->calls.clear();
    }
    void cleanup()
    {
        // The front end works on the rig's program, so it has to go before the rig does.
        m_frontEnd.reset();
        m_rig.reset();
    }

    // Whatever the operator can change or press is bound; labels, pictures,
    // group boxes and page controls are pure layout.
    void everyControlHasAModelOrAnOperation()
    {
        const ModelBinder &binder = m_frontEnd->binder();
        // This covers the way from the models to the widgets; the loop below covers the way back,
        // from the widgets to the binder.
        QCOMPARE(binder.unmatchedModels(), QStringList());
        int interactive = 0;
        for (QWidget *w : window().findChildren<QWidget *>()) {
            // Qt's own inner widgets turn up in the search too, such as the line edit inside a
            // spin box or the scroll arrows of a tab bar. They have no name, or one starting with
            // "qt_" or "Scroll", so the names of the window's own operable controls must not start
            // that way.
            const QString name = w->objectName();
            if (name.isEmpty() || name.startsWith("qt_") || name.startsWith("Scroll"))
                continue;
            // Base classes cover the kinds in use: check boxes and push buttons are abstract
            // buttons, scroll bars are abstract sliders.
            const bool operable =
                qobject_cast<QAbstractButton *>(w) || qobject_cast<QAbstractSpinBox *>(w) ||
                qobject_cast<QAbstractSlider *>(w) || qobject_cast<QLineEdit *>(w);
            if (operable) {
                ++interactive;
                QVERIFY2(binder.isBound(name), qPrintable(name + " is bound to nothing"));
            }
        }
        // Eight on the window and the tabs (the live state period included), 64 per card.
        QCOMPARE(interactive, 8 + 4 * 64);
        // State the window shows besides: card groups, pages and found labels.
        for (int n = 0; n < 4; ++n)
            for (const QString &name :
                 {QStringLiteral("CardEnbGB%1").arg(n), QStringLiteral("DivT%1TS").arg(n),
                  QStringLiteral("ConD%1TS").arg(n)})
                QVERIFY2(binder.isBound(name), qPrintable(name));
        for (const char *label : {"CKeyLA", "CKeyLA1", "CKeyLA2", "CKeyLA3"})
            QVERIFY2(binder.isBound(label), label);
    }

    void scrollBarWritesItsCardAndShowsTheValue()
    {
        QScrollBar *bar = widget<QScrollBar>("channel1SB2");
        bar->setValue(200); // as a drag reports it
        // The card is selected before the output is written, and one move of the bar gives just
        // these two calls.
        QCOMPARE(m_rig->recorder->calls,
                 (QStringList{"SetCurrentDevice(2)", "OutputAnalogChannel(1,200)"}));
        QCOMPARE(widget<QLineEdit>("channel1ED2")->text(), QStringLiteral("200"));
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(m_rig->recorder->calls.last(), QStringLiteral("OutputAnalogChannel(1,201)"));
    }

    // Tab reaches a scroll bar; arrows, Page keys, Home and End move it like
    // any slider, and each key that moves it writes once.
    void scrollBarsAnswerTheKeyboardWritingOncePerKey()
    {
        // Tab passes over widgets that are not visible, so the three nested tab widgets are first
        // turned to the page that holds the bar.
        window().cardsPanel().setCurrentIndex(2);               // "K8055 Configuration"
        widget<QTabWidget>("PageControl1")->setCurrentIndex(1); // "Device 1"
        QTabWidget *pages = widget<QTabWidget>("CardsConfig1");
        pages->setCurrentIndex(pages->count() - 1); // "Manual Control"
        // QApplication::focusWidget() reports a widget only while one of the program's windows is
        // active.
        window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window()));
        QScrollBar *bar = widget<QScrollBar>("channel2SB1");
        // Taken before the bar gets the focus, to compare with its look afterwards.
        const QImage unfocused = bar->grab().toImage();
        QLineEdit *edit = widget<QLineEdit>("channel2ED1");
        // The edit comes just before the bar in the tab order, so one Tab from here has to land on
        // the bar.
        edit->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), edit, WaitMs);
        QTest::keyClick(edit, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), bar);
        // The focus shows, or a keyboard user cannot tell where the keys go.
        QVERIFY(bar->grab().toImage() != unfocused);

        // The steps build on each other from 0: Right 1, Up 2, Page Up 12, and so on, with 1 for
        // an arrow and 10 for a page. At either end a key leaves the value alone, as the second
        // Page Down at 0 or Page Up at 255 does. Inserting or moving a step changes the values
        // expected after it.
        const struct {
            Qt::Key key;
            int value;
        } steps[] = {
            {Qt::Key_Right, 1},    {Qt::Key_Up, 2},    {Qt::Key_PageUp, 12},
            {Qt::Key_Left, 11},    {Qt::Key_Down, 10}, {Qt::Key_PageDown, 0},
            {Qt::Key_PageDown, 0}, {Qt::Key_End, 255}, {Qt::Key_PageUp, 255},
            {Qt::Key_Right, 255},  {Qt::Key_Home, 0},  {Qt::Key_PageUp, 10},
        };
        int before = 0;
        for (const auto &step : steps) {
            m_rig->recorder->calls.clear();
            QTest::keyClick(bar, step.key);
            const QString key = QKeySequence(step.key).toString();
            QVERIFY2(bar->value() == step.value,
                     qPrintable(key + ": " + QString::number(bar->value())));
            // A key that does not move the bar must not write to the board at all; one that does
            // selects card 1 and writes output 2 once.
            const QStringList expected =
                step.value == before
                    ? QStringList()
                    : QStringList{"SetCurrentDevice(1)",
                                  QStringLiteral("OutputAnalogChannel(2,%1)").arg(step.value)};
            QVERIFY2(m_rig->recorder->calls == expected,
                     qPrintable(key + ": " + m_rig->recorder->calls.join(", ")));
            QCOMPARE(widget<QLineEdit>("channel2ED1")->text(), QString::number(step.value));
            before = step.value;
        }
    }

    void digitBoxesWriteAllEightOutputsAndClearAllWritesOnce()
    {
        widget<QCheckBox>("digit1CB0")->click();
        widget<QCheckBox>("digit8CB0")->click();
        // Output k stands for bit k - 1, so boxes 1 and 8 give 1 + 128 = 129. The state of the
        // eight outputs goes out as one number.
        QCOMPARE(m_rig->recorder->calls.last(), QStringLiteral("WriteAllDigital(129)"));
        m_rig->recorder->calls.clear();
        widget<QPushButton>("ClearAllDigitalBT0")->click();
        // The button unticks the boxes from code, and that must not write to the board again; a
        // WriteAllDigital for each box would show up in this list.
        QCOMPARE(m_rig->recorder->calls, (QStringList{"SetCurrentDevice(0)", "ClearAllDigital()"}));
        QVERIFY(!widget<QCheckBox>("digit1CB0")->isChecked());
        QVERIFY(!widget<QCheckBox>("digit8CB0")->isChecked());
    }

    void remoteCommandsMoveTheManualWidgets()
    {
        const CommandTable &table = m_rig->program->commandTable();
        // The table is searched by the lower-case name; run() takes the card number and two
        // parameters as text, with an empty second one where the command needs just one.
        QCOMPARE(table.find("outputanalogchannel")->run(1, {"2", "77"}), QStringLiteral("OK"));
        QCOMPARE(widget<QScrollBar>("channel2SB1")->value(), 77);
        QCOMPARE(widget<QLineEdit>("channel2ED1")->text(), QStringLiteral("77"));
        QCOMPARE(table.find("setdigitalchannel")->run(1, {"3", ""}), QStringLiteral("OK"));
        QVERIFY(widget<QCheckBox>("digit3CB1")->isChecked());
    }

    void aRunningGeneratorMovesTheScrollBar()
    {
        const CommandTable &table = m_rig->program->commandTable();
        QCOMPARE(table.find("generatorstart")->run(0, {"1", ""}), QStringLiteral("OK"));
        QScrollBar *bar = widget<QScrollBar>("channel1SB0");
        QSet<int> positions;
        for (int i = 0; i < 20; ++i) {
            // The generator follows the rig's clock, which moves only when the test advances it,
            // so the result does not depend on how fast the machine is.
            m_rig->clock->advance(10);
            positions.insert(bar->value());
            QCOMPARE(widget<QLineEdit>("channel1ED0")->text(), QString::number(bar->value()));
        }
        // The 20 samples may repeat a position, so the test asks for more than five different ones
        // and does not fix the curve.
        QVERIFY(positions.size() > 5);
    }

    void filterButtonsAndLimitsOfOneCard()
    {
        widget<QPushButton>("SetAnalogFilterBT1")->click();
        for (const char *box : {"DA11CB1", "DA21CB1"})
            QVERIFY2(widget<QCheckBox>(box)->isChecked(), box);
        // With the filters set, the limits span the whole range from 0 to 255.
        QCOMPARE(widget<QSpinBox>("DAL14")->value(), 0);
        QCOMPARE(widget<QSpinBox>("DAH24")->value(), 255);
        QVERIFY(!widget<QCheckBox>("DA11CB0")->isChecked()); // other cards untouched

        // Editing a limit unticks its filter; a low limit above the high one
        // becomes the high one, on screen too.
        widget<QSpinBox>("DAH14")->setValue(100);
        QVERIFY(!widget<QCheckBox>("DA11CB1")->isChecked());
        widget<QSpinBox>("DAL14")->setValue(150);
        // The low limit of 150 exceeds the 100 set just before and is pulled down to it.
        QCOMPARE(widget<QSpinBox>("DAL14")->value(), 100);
        // Output 2 kept its ticked filter over 0 to 255, so 0 is blocked. Output 1 lost its tick
        // when the limit was edited, so even 100, the value of both its limits, passes.
        QVERIFY(m_rig->program->card(1).outputFilters.isBlocked(2, 0)); // output 2 still blocked
        QVERIFY(!m_rig->program->card(1).outputFilters.isBlocked(1, 100));

        // The 5 is not a card number: this button ticks the eight boxes of card 2.
        widget<QPushButton>("SetDigitalFilterBT5")->click();
        for (int k = 1; k <= 8; ++k)
            QVERIFY(widget<QCheckBox>(QStringLiteral("DD%1CB2").arg(k))->isChecked());
        widget<QPushButton>("DisableAllDigitINBT2")->click();
        QVERIFY(widget<QCheckBox>("DigitIN5CB2")->isChecked());
        widget<QPushButton>("EnableAllDigitINBT2")->click();
        QVERIFY(!widget<QCheckBox>("DigitIN5CB2")->isChecked());
    }

    void timeOutControlsBecomeEditableByTheirBoxes()
    {
        auto enabled = [this](const char *name) { return widget<QWidget>(name)->isEnabled(); };
        QVERIFY(!enabled("TimeOutSE1"));
        widget<QCheckBox>("EnableTimeOutCB1")->click();
        QVERIFY(enabled("TimeOutSE1"));
        // The first box unlocks its own time and the second box; the second time stays locked
        // until that second box is ticked too.
        QVERIFY(enabled("EnableTimeOutAO2CB1"));
        QVERIFY(!enabled("AO2TimeOutSE1"));
        widget<QCheckBox>("EnableTimeOutAO2CB1")->click();
        QVERIFY(enabled("AO2TimeOutSE1"));
        // Unticking the first box locks both levels again, although the second box had been
        // ticked.
        widget<QCheckBox>("EnableTimeOutCB1")->click();
        for (const char *name : {"TimeOutSE1", "EnableTimeOutAO2CB1", "AO2TimeOutSE1"})
            QVERIFY2(!enabled(name), name);
    }

private:
    Form1 &window() { return m_frontEnd->window(); }
    template <typename W> W *widget(const QString &name)
    {
        W *found = window().findChild<W *>(name);
        // A wrong name ends the test program with the name in the message, instead of a null
        // pointer being used later. A widget of another type under that name counts as missing
        // too.
        if (!found)
            qFatal("no widget %s", qPrintable(name));
        return found;
    }

    // Declared before the front end, so it is destroyed after it even without cleanup().
    std::unique_ptr<TestProgram> m_rig;
    std::unique_ptr<WindowFrontEnd> m_frontEnd;
};

DORIX_TEST_SUITE(WindowCardPagesTest, "window_card_pages_test")
#include "window_card_pages_test.moc"
