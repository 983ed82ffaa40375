// The operator's notice in the window: it never takes the keyboard focus,
// lists what arrives until it is dismissed (several refused origins in one
// notice), and while the window is hidden in the tray the tray tells instead.
#include "app/window/Form1.h"
#include "app/window/NoticeBox.h"
#include "app/window/WindowFrontEnd.h"
#include "support/LoopbackClient.h"
#include "support/Suites.h"
#include "support/TestProgram.h"
#include "support/Waits.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

namespace
{

QByteArray requestFrom(const QByteArray &origin)
{
    return "GET /DORIX-COMMAND/CARD0/readstatus() HTTP/1.1\r\nOrigin: " + origin + "\r\n\r\n";
}

} // namespace

class WindowNoticesTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_rig = std::make_unique<TestProgram>(QList<int>{0});
        m_frontEnd = std::make_unique<WindowFrontEnd>(*m_rig->program);
        window().show();
        window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window()));
    }
    void cleanup()
    {
        m_frontEnd.reset();
        m_rig.reset();
    }

    // The operator types into "Live (ms)" while a page is refused: the keys
    // stay with the edit, Return does not close the notice unread.
    void theNoticeNeverTakesTheFocus()
    {
        window().findChild<QTabWidget *>("CardsPanel")->setCurrentIndex(1);
        auto *live = window().findChild<QSpinBox *>("SamplePeriodSE");
        live->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(live->hasFocus(), WaitMs);
        QWidget *focused = QApplication::focusWidget();

        m_rig->program->notices().reportNotice("No answer to a request");
        NoticeBox *notice = window().errorNotice();
        QVERIFY(notice && notice->isVisible());
        QVERIFY(notice->testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(notice->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        QCoreApplication::processEvents();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &window(), WaitMs);
        QCOMPARE(QApplication::focusWidget(), focused);

        live->selectAll();
        QTest::keyClicks(QApplication::focusWidget(), "200");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(live->value(), 200);
        QVERIFY(notice->isVisible());
    }

    // Refusals of several origins at once, through the running server: one
    // notice lists them all, newest last.
    void severalRefusedOriginsInOneNotice()
    {
        m_rig->search();
        m_rig->program->card(0).openBox.setChecked(true);
        const quint16 port = freeLoopbackPort();
        m_rig->program->server().portEdit.setText(QString::number(port));
        m_rig->program->server().allowOriginEdit.setText("http://lab.example");
        window().findChild<QPushButton *>("WEBServerBT")->click();
        QVERIFY(m_rig->program->server().isRunning());

        for (const QByteArray origin : {"http://one.example", "http://two.example",
                                        "http://three.example", "http://one.example"})
            exchange(port, requestFrom(origin));
        QCOMPARE(window().findChildren<QMessageBox *>().size(), 1);
        NoticeBox *notice = window().errorNotice();
        QVERIFY(notice && notice->isVisible());
        const QString text = notice->text();
        const qsizetype one = text.indexOf("http://one.example");
        const qsizetype two = text.indexOf("http://two.example");
        const qsizetype three = text.indexOf("http://three.example");
        QVERIFY2(one >= 0 && one < two && two < three, qPrintable(text));
        QCOMPARE(text.count("http://one.example"), 1);
        QCOMPARE(notice->texts().size(), 3);
        window().findChild<QPushButton *>("WEBServerBT")->click();
    }

    // Once read and dismissed, the notice starts afresh; it never grows
    // without end while it stays up.
    void dismissedTheNoticeStartsAfresh()
    {
        OperatorNotices &notices = m_rig->program->notices();
        notices.reportError("first");
        notices.reportError("second");
        notices.reportError("first"); // listed once
        NoticeBox *notice = window().errorNotice();
        QCOMPARE(notice->text(), QStringLiteral("first\n\nsecond"));
        notice->button(QMessageBox::Ok)->click();
        QVERIFY(!notice->isVisible());
        notices.reportError("third");
        QCOMPARE(notice->text(), QStringLiteral("third"));
        QVERIFY(notice->isVisible());

        for (int i = 0; i < 3 * NoticeBox::MaxShown; ++i)
            notices.reportError(QStringLiteral("error %1").arg(i));
        QCOMPARE(notice->texts().size(), NoticeBox::MaxShown);
        QCOMPARE(notice->texts().last(),
                 QStringLiteral("error %1").arg(3 * NoticeBox::MaxShown - 1));
    }

    // Hidden in the tray, the window shows no box mid-desktop: the tray icon
    // tells, and the notice waits for the window's return.
    void inTheTrayTheTrayTells()
    {
        window().trayAvailable = [] { return true; };
        window().rememberWindowState();
        window().setWindowState(Qt::WindowMinimized);
        QTRY_VERIFY_WITH_TIMEOUT(!window().isVisible(), WaitMs);

        m_rig->program->notices().reportNotice("refused while away");
        NoticeBox *notice = window().errorNotice();
        QVERIFY(notice);
        QVERIFY(!notice->isVisible());

        window().TrayIcon1Click();
        QVERIFY(window().isVisible());
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(), QStringLiteral("refused while away"));
    }

private:
    Form1 &window() { return m_frontEnd->window(); }

    std::unique_ptr<TestProgram> m_rig;
    std::unique_ptr<WindowFrontEnd> m_frontEnd;
};

DORIX_TEST_SUITE(WindowNoticesTest, "window_notices_test")
#include "window_notices_test.moc"
