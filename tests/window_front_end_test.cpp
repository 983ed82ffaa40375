// The window bound to a program on simulated boards: models and widgets follow
// each other, the protocol log view, the server indicator, the error notice,
// the save button and hiding into the tray.
#include "app/Startup.h"
#include "app/window/Form1.h"
#include "app/window/LogView.h"
#include "app/window/ModelBinder.h"
#include "app/window/NoticeBox.h"
#include "app/window/StatusIndicator.h"
#include "app/window/WindowFrontEnd.h"
#include "app/window/WindowHooks.h"
#include "settings/SettingsFile.h"
#include "support/LoopbackClient.h"
#include "support/Suites.h"
#include "support/TestProgram.h"
#include "support/Waits.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

// Runs the whole main window over a rig with boards at addresses 0 and 2 and checks what the
// operator sees and does there. Tests act on a widget, on a model or on the program's services,
// and read the result on the other side. No board is searched for in init(), so the cards start
// locked and a test has to unlock them by a search or through the models. The log view fills in
// batches and window states can change late, so such checks wait up to WaitMs. The two start-up
// tests build a second program and window of their own.
class WindowFrontEndTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_rig = std::make_unique<TestProgram>(QList<int>{0, 2});
        // Written before the window exists; the log view has to pick it up when it is made, and
        // several tests count it as the first line.
        m_rig->program->log().append("first line before the window");
        m_frontEnd = std::make_unique<WindowFrontEnd>(*m_rig->program);
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
    }
    void cleanup()
    {
        // The front end refers to the rig's program, so it is taken down first.
        m_frontEnd.reset();
        m_rig.reset();
    }

    void everyModelOfTheCoreHasItsWidget()
    {
        QCOMPARE(m_frontEnd->binder().unmatchedModels(), QStringList());
        for (const char *model :
             {"PortE", "AllowOriginE", "WEBServerBT", "Card3EnbCB", "CardEnbGB2", "DivT1TS",
              "ConD0TS", "CKeyLA", "AnalogIN2CB3", "DigitIN5CB1"})
            QVERIFY2(m_frontEnd->binder().isBound(model), model);
        for (const char *button : {"SearchDevBT", "WEBServerBT", "ClearProtocolBT", "SaveToINI"})
            QVERIFY2(m_frontEnd->binder().isBound(button), button);
    }

    void startStatesComeFromTheModels()
    {
        QCOMPARE(widget<QLineEdit>("PortE")->text(), QStringLiteral("8080"));
        QCOMPARE(widget<QLineEdit>("AllowOriginE")->text(), QStringLiteral("*"));
        QCOMPARE(widget<QPushButton>("WEBServerBT")->text(), QStringLiteral("START Server"));
        QCOMPARE(indicator()->fillColour(), QColor(255, 0, 0));
        // A start text and no search result: the rig has no board at address 3.
        QCOMPARE(widget<QLabel>("CKeyLA3")->text(), QStringLiteral("K8055 - Addr. 3 found"));
        // The cards with a board, 0 and 2, are locked as well, since nothing has searched for them
        // yet.
        for (int n = 0; n < 4; ++n)
            for (const QString &name :
                 {QStringLiteral("Card%1EnbCB").arg(n), QStringLiteral("CardEnbGB%1").arg(n),
                  QStringLiteral("DivT%1TS").arg(n), QStringLiteral("ConD%1TS").arg(n)})
                QVERIFY2(!widget<QWidget>(name)->isEnabled(), qPrintable(name));
    }

    void modelChangesMoveTheWidgets()
    {
        Program &program = *m_rig->program;
        program.server().portEdit.setText("9090");
        // The lists count from 0 and the widget names from 1: index 1 is AnalogIN2, index 4 is
        // DigitIN5.
        program.card(2).analogReadDisabled[1]->setChecked(true);
        program.card(3).digitalReadDisabled[4]->setChecked(true);
        // No board sits at address 1. The models are set by hand, so this looks at the binding
        // alone and not at the rules that lock and unlock a card.
        program.card(1).openBox.setEnabled(true);
        program.card(1).groupBox.setEnabled(true);
        program.card(1).configPage.setEnabled(true);
        program.card(1).timeOutPage.setEnabled(true);
        program.card(1).openBox.setChecked(true);
        QCOMPARE(widget<QLineEdit>("PortE")->text(), QStringLiteral("9090"));
        QVERIFY(widget<QCheckBox>("AnalogIN2CB2")->isChecked());
        QVERIFY(widget<QCheckBox>("DigitIN5CB3")->isChecked());
        QVERIFY(widget<QCheckBox>("Card1EnbCB")->isChecked());
        for (const char *name : {"Card1EnbCB", "CardEnbGB1", "ConD1TS", "DivT1TS"})
            QVERIFY2(widget<QWidget>(name)->isEnabled(), name);
        // Card 2 was not unlocked, so a change to card 1 must not spill over to its page.
        QVERIFY(!widget<QWidget>("ConD2TS")->isEnabled());
    }

    void operatorChangesReachTheModels()
    {
        Program &program = *m_rig->program;
        // Unlocked through the models in place of a search. A click on a disabled box, or on one
        // inside a disabled parent, would do nothing.
        program.card(0).configPage.setEnabled(true);
        program.card(0).groupBox.setEnabled(true);
        program.card(0).openBox.setEnabled(true);
        widget<QCheckBox>("DigitIN3CB0")->click();
        QVERIFY(program.card(0).digitalReadDisabled[2]->isChecked());
        widget<QCheckBox>("Card0EnbCB")->click();
        QVERIFY(program.card(0).isOpen());

        QLineEdit *port = widget<QLineEdit>("PortE");
        // The typed digits replace 8080; without the selection the edit would be full already and
        // take none of them. Of the five digits the first four fit.
        port->selectAll();
        QTest::keyClicks(port, "12345");
        QCOMPARE(program.server().portEdit.text(), QStringLiteral("1234"));
        // Nothing is selected here, so the letter goes in at the cursor, behind the "*".
        QTest::keyClicks(widget<QLineEdit>("AllowOriginE"), "x");
        QCOMPARE(program.server().allowOriginEdit.text(), QStringLiteral("*x"));
    }

    void enabledStatesFollowSearchOpenAndClose()
    {
        // isEnabled() is also false when a parent is disabled, so inner controls report the lock
        // of the page they are on.
        auto enabled = [this](const QString &name) { return widget<QWidget>(name)->isEnabled(); };
        widget<QPushButton>("SearchDevBT")->click();
        QVERIFY(m_rig->recorder->calls.contains("SearchDevices()"));
        for (const char *name :
             {"CardEnbGB0", "Card0EnbCB", "DivT0TS", "CardEnbGB2", "Card2EnbCB", "DivT2TS"})
            QVERIFY2(enabled(name), name);
        // The search unlocks the card box and the DivT page of the cards it finds; the ConD page
        // has to wait until the card is open.
        for (const char *name :
             {"ConD0TS", "ConD2TS", "CardEnbGB1", "Card1EnbCB", "DivT1TS", "CardEnbGB3", "ConD3TS"})
            QVERIFY2(!enabled(name), name);

        QCheckBox *open = widget<QCheckBox>("Card2EnbCB");
        QTest::mouseClick(open, Qt::LeftButton, {}, QPoint(5, open->height() / 2));
        QVERIFY(m_rig->program->card(2).isOpen());
        QVERIFY(enabled("ConD2TS"));
        QVERIFY(enabled("AnalogIN1CB2")); // the inner pages follow their card page

        open->click(); // closed: still available, its pages locked
        QVERIFY(!m_rig->program->card(2).isOpen());
        QVERIFY(enabled("Card2EnbCB"));
        QVERIFY(!enabled("ConD2TS"));
        // The search alone had unlocked this page, yet closing the card locks it together with the
        // other.
        QVERIFY(!enabled("DivT2TS"));

        // Opened again so that the board disappears from an open card; the next search then has to
        // untick the box as well as lock the card.
        open->click();
        m_rig->board->setPresent(2, false);
        widget<QPushButton>("SearchDevBT")->click(); // the board is gone
        QVERIFY(!open->isChecked());
        for (const char *name : {"CardEnbGB2", "Card2EnbCB", "DivT2TS", "ConD2TS"})
            QVERIFY2(!enabled(name), name);
        // The lines of the search reach the view with the next batch, so their end is waited for.
        // With the board at 2 gone, card 0 is the last one found.
        QTRY_VERIFY_WITH_TIMEOUT(window().logView().toPlainText().endsWith(
                                     "K8055 Card Addr. 0 found\nStatus checked - O.K."),
                                 WaitMs);
    }

    void operatorStartsAndStopsTheServer()
    {
        widget<QPushButton>("SearchDevBT")->click();
        // Card 0 is opened because the request further down reads one of its channels.
        widget<QCheckBox>("Card0EnbCB")->click();
        // A free port has five digits, more than the edit lets one type: it
        // comes as from the settings file.
        const quint16 free = freeLoopbackPort();
        m_rig->program->server().portEdit.setText(QString::number(free));
        QCOMPARE(widget<QLineEdit>("PortE")->text(), QString::number(free));
        QPushButton *button = widget<QPushButton>("WEBServerBT");
        button->click();
        QCOMPARE(button->text(), QStringLiteral("STOP Server"));
        QCOMPARE(indicator()->fillColour(), QColor(0, 128, 0));

        // A real request over the loopback connection; the blank line at its end closes the
        // header. The path holds the card and the command, and both come back in the log line
        // awaited below.
        const QByteArray answer =
            exchange(free, "GET /DORIX-COMMAND/CARD0/readanalogchannel(1) HTTP/1.1\r\n\r\n");
        QVERIFY2(answer.startsWith("HTTP/1.1 200 OK"), answer.constData());
        QTRY_VERIFY_WITH_TIMEOUT(
            window().logView().toPlainText().contains("CARD: 0 - COM: readanalogchannel(1)"),
            WaitMs);

        button->click();
        QCOMPARE(button->text(), QStringLiteral("START Server"));
        QCOMPARE(indicator()->fillColour(), QColor(255, 0, 0));
        // Button and indicator change at once, while the last log line comes with a batch and is
        // waited for.
        QTRY_VERIFY_WITH_TIMEOUT(window().logView().toPlainText().endsWith("Server stopped"),
                                 WaitMs);
    }

    void aBadPortIsReportedInTheNotice()
    {
        widget<QPushButton>("SearchDevBT")->click();
        widget<QCheckBox>("Card0EnbCB")->click();
        QLineEdit *port = widget<QLineEdit>("PortE");
        port->selectAll();
        // The edit takes letters as well as digits, and three characters fit its limit of four.
        // The text is turned into a number when the server is started, and that is where it fails.
        QTest::keyClicks(port, "80a");
        widget<QPushButton>("WEBServerBT")->click();
        // There is no notice before the first error, so the pointer is tested before it is used.
        QVERIFY(window().errorNotice() && window().errorNotice()->isVisible());
        QCOMPARE(window().errorNotice()->text(), QStringLiteral("\"80a\" is an invalid integer"));
        // The failed start must leave everything as it was: the indicator red and the server not
        // running.
        QCOMPARE(indicator()->fillColour(), QColor(255, 0, 0));
        QVERIFY(!m_rig->program->server().isRunning());
    }

    void serverButtonAndIndicatorFollowTheServerModel()
    {
        ServerModel &server = m_rig->program->server();
        // Indicator and button text are two separate settings of the model. No server is started,
        // so this shows just that the widgets follow them.
        server.setIndicatorGreen(true);
        server.serverButton.setText("STOP Server");
        QCOMPARE(indicator()->fillColour(), QColor(0, 128, 0));
        QCOMPARE(widget<QPushButton>("WEBServerBT")->text(), QStringLiteral("STOP Server"));
        server.setIndicatorGreen(false);
        QCOMPARE(indicator()->fillColour(), QColor(255, 0, 0));
    }

    void logViewShowsLinesInBatchesAndFollowsTheNewest()
    {
        LogView &view = window().logView();
        // The line from before the window is there at once, without waiting for a batch.
        QCOMPARE(view.toPlainText(), QStringLiteral("first line before the window"));
        ProtocolLog &log = m_rig->program->log();
        const int blocksBefore = view.document()->blockCount();
        // Appending does not return to the event loop, so the view has no chance to take in a
        // batch until the wait below.
        for (int i = 1; i <= 5000; ++i)
            log.append(QStringLiteral("request line %1").arg(i));
        // Nothing is laid out per line: the lines wait for the next batch.
        QCOMPARE(view.document()->blockCount(), blocksBefore);
        QCOMPARE(view.pendingLineCount(), 5000);
        // One line from init() and 5000 new ones make 5001 blocks, one block per line.
        QTRY_COMPARE_WITH_TIMEOUT(view.document()->blockCount(), 5001, WaitMs);
        QCOMPARE(view.document()->lastBlock().text(), QStringLiteral("request line 5000"));
        QScrollBar *bar = view.verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum());
        // Without this, a bar that cannot scroll at all would pass the check above with 0 on both
        // sides.
        QVERIFY(bar->maximum() > 0);
    }

    // A remote client chooses much of a request line; it cannot forge lines.
    void aLogLineStaysOneLineOnScreen()
    {
        LogView &view = window().logView();
        m_rig->program->log().append(QString::fromUtf8("a\x1b[2Jb\nforged\u2029also forged"));
        // Two blocks: the line from init() and this one.
        QTRY_COMPARE_WITH_TIMEOUT(view.document()->blockCount(), 2, WaitMs);
        QCOMPARE(view.document()->lastBlock().text(),
                 QStringLiteral("a\\x1b[2Jb\\x0aforged\\u2029also forged"));
    }

    void clearingTheLogEmptiesTheViewAndDropsWaitingLines()
    {
        LogView &view = window().logView();
        ProtocolLog &log = m_rig->program->log();
        log.append("waiting");
        // The first line is in the view by now and "waiting" is still in the queue. Clearing has
        // to drop both, or the queued line would turn up with the next batch.
        log.clear();
        QCOMPARE(view.toPlainText(), QString());
        log.append("after clearing");
        QTRY_COMPARE_WITH_TIMEOUT(view.toPlainText(), QStringLiteral("after clearing"), WaitMs);
        // An empty document already has one block. The new line has to go into it and not behind
        // it, or an empty line would stay on top.
        QCOMPARE(view.document()->blockCount(), 1);
    }

    void errorsShowInOneNonModalNotice()
    {
        Program &program = *m_rig->program;
        program.notices().reportError("\"80a\" is an invalid integer");
        // The box is a child of the window, and later errors go into the same one.
        QMessageBox *notice = window().errorNotice();
        QVERIFY(notice);
        QVERIFY(notice->isVisible());
        QVERIFY(!notice->isModal());
        QCOMPARE(notice->windowModality(), Qt::NonModal);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(notice->text(), QStringLiteral("\"80a\" is an invalid integer"));

        program.notices().reportError("second error");
        QCOMPARE(window().errorNotice(), notice);
        // The second message is added below the first after a blank line, so an error not yet read
        // is not lost.
        QCOMPARE(notice->text(), QStringLiteral("\"80a\" is an invalid integer\n\nsecond error"));
        QCOMPARE(window().findChildren<QMessageBox *>().size(), 1);
        // The window stays usable while the notice is up.
        QVERIFY(window().isEnabled());
        QTest::keyClicks(widget<QLineEdit>("AllowOriginE"), "y");
        QCOMPARE(program.server().allowOriginEdit.text(), QStringLiteral("*y"));
    }

    // Problems found while starting (a bad settings value, --open of a card
    // that is not there) are shown above the window, modal, once it is open;
    // the window itself opens as it would without them.
    void startUpProblemsShowAboveTheWindowUntilDismissed()
    {
        // A program and window of its own, since init() has already shown the other one and
        // start-up has to run while the window is hidden.
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.ini");
        {
            // The inner block ends before the settings are read, which closes the file and puts
            // its content on disk.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[General]\nLeft=12x\n");
        }
        TestProgram rig({0});
        // From here on the objects refer to those declared above them, so the order of the
        // declarations also gives the right order of destruction.
        WindowFrontEnd frontEnd(*rig.program);
        Form1 &shown = frontEnd.window();
        WindowHooks hooks(shown);
        SettingsFile settings(rig.program->models(), rig.program->texts(), rig.program->notices(),
                              hooks, path);
        CommandLine line;
        // Only address 0 has a board, so card 0 can be opened and card 3 adds the second problem
        // after the bad number in the settings.
        line.open = {0, 3};

        // Has to come before FormCreate, which meets both problems; otherwise they would go to the
        // ordinary notice while the window is still hidden.
        shown.holdErrorsUntilShown();
        FormCreate(*rig.program, hooks, settings, line);
        QVERIFY(!shown.isVisible());
        QCOMPARE(shown.errorNotice(), nullptr);
        QCOMPARE(shown.startUpReport(), nullptr);

        shown.showAfterStartUp();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        QMessageBox *report = shown.startUpReport();
        QVERIFY(report);
        QVERIFY(report->isVisible());
        QCOMPARE(report->parentWidget(), &shown); // a dialog of the window: kept above it
        QCOMPARE(report->windowModality(), Qt::ApplicationModal);
        QCOMPARE(QApplication::activeModalWidget(), report);
        // The window system activates a window some time after it is shown, so this is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), report, WaitMs);
        // Both problems stand in the one report, collected while the window was hidden.
        QVERIFY2(report->text().contains("\"12x\" is an invalid integer"),
                 qPrintable(report->text()));
        QVERIFY2(report->text().contains("Card 3 was not found"), qPrintable(report->text()));
        // The report quotes text from the settings file, which must not be read as markup.
        QCOMPARE(report->textFormat(), Qt::PlainText);
        // What could be done was done: --open=0 opened card 0.
        QVERIFY(rig.program->card(0).isOpen());

        report->button(QMessageBox::Ok)->click();
        // The pointer may be cleared only after the event loop has run, so the test waits for it.
        QTRY_COMPARE_WITH_TIMEOUT(shown.startUpReport(), nullptr, WaitMs);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(shown.isVisible());
        // Later errors take the ordinary notice, which does not block.
        rig.program->notices().reportError("later");
        QVERIFY(shown.errorNotice());
        QVERIFY(!shown.errorNotice()->isModal());
    }

    void aCleanStartShowsNoReport()
    {
        TestProgram rig({0});
        WindowFrontEnd frontEnd(*rig.program);
        frontEnd.window().holdErrorsUntilShown();
        // With nothing held back, this just shows the window.
        frontEnd.window().showAfterStartUp();
        QVERIFY(QTest::qWaitForWindowExposed(&frontEnd.window()));
        QCOMPARE(frontEnd.window().startUpReport(), nullptr);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    // Notices, such as why a page got no answer, take the same non-modal box.
    void noticesShowInTheNoticeAsPlainText()
    {
        m_rig->program->notices().reportNotice("No answer to <b>192.0.2.1</b>");
        QMessageBox *notice = window().errorNotice();
        QVERIFY(notice && notice->isVisible());
        QVERIFY(!notice->isModal());
        // By default a message box guesses the format and would take the tags for markup. text()
        // returns the string as it was set in either case, so the format has to be checked by
        // itself.
        QCOMPARE(notice->textFormat(), Qt::PlainText);
        QCOMPARE(notice->text(), QStringLiteral("No answer to <b>192.0.2.1</b>"));
    }

    void saveButtonAsksForTheSettingsToBeSaved()
    {
        // The window only has to ask for the saving, so the test counts the signal and looks at no
        // file.
        QSignalSpy requests(&window(), &Form1::saveSettingsRequested);
        widget<QPushButton>("SaveToINI")->click();
        QCOMPARE(requests.size(), 1);
    }

    void minimisingHidesIntoTheTrayAndAClickBringsTheWindowBack()
    {
        // The check for a tray is a function that can be replaced, so the result does not depend
        // on the desktop the test runs on.
        window().trayAvailable = [] { return true; };
        // Called while the window still has its ordinary state, before it is minimised.
        window().rememberWindowState();
        window().setWindowState(Qt::WindowMinimized);
        // The window does not have to be hidden by the time setWindowState() returns.
        QTRY_VERIFY_WITH_TIMEOUT(!window().isVisible(), WaitMs);
        QVERIFY(window().trayIcon().isVisible());

        // Called directly in place of a click on the icon, which belongs to the desktop.
        window().TrayIcon1Click();
        QVERIFY(window().isVisible());
        // The state is a set of flags, so the minimised one is tested by itself.
        QVERIFY(!(window().windowState() & Qt::WindowMinimized));
        QVERIFY(!window().trayIcon().isVisible());
    }

    // Without a tray, hiding the window would leave no way back to it.
    void withoutATrayMinimisingKeepsTheOrdinaryMinimisedWindow()
    {
        window().trayAvailable = [] { return false; };
        window().setWindowState(Qt::WindowMinimized);
        // Nothing is meant to happen here, so there is no condition to wait for; the pause gives a
        // mistaken hiding time to show.
        QTest::qWait(50);
        // To Qt a minimised window still counts as visible; only hiding it would make this false.
        QVERIFY(window().isVisible());
        QVERIFY(window().windowState() & Qt::WindowMinimized);
        QVERIFY(!window().trayIcon().isVisible());
    }

private:
    Form1 &window() { return m_frontEnd->window(); }
    template <typename W> W *widget(const QString &name)
    {
        W *found = window().findChild<W *>(name);
        // A misspelt name or a widget of another type stops the run here, with the name in the
        // message.
        if (!found)
            qFatal("no widget %s", qPrintable(name));
        return found;
    }
    StatusIndicator *indicator() { return widget<StatusIndicator>("NET_StatusIndicator"); }

    // Declared before the front end, which refers to the program inside it, and so destroyed after
    // it.
    std::unique_ptr<TestProgram> m_rig;
    std::unique_ptr<WindowFrontEnd> m_frontEnd;
};

DORIX_TEST_SUITE(WindowFrontEndTest, "window_front_end_test")
#include "window_front_end_test.moc"
