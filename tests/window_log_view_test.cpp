// The protocol log on screen while the operator reads it: new lines are
// followed only while the view is at the end; anywhere else it stays put,
// also after a click into it, and Ctrl+End / Ctrl+Home go to the ends.
#include "app/window/LogView.h"
#include "support/Suites.h"

#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

namespace
{

// The first line the operator sees.
QString topLine(LogView &view)
{
    return view.cursorForPosition(QPoint(2, 2)).block().text();
}

// The last line the operator sees.
QString bottomLine(LogView &view)
{
    return view.cursorForPosition(QPoint(2, view.viewport()->height() - 3)).block().text();
}

void appendLines(LogView &view, int from, int count)
{
    for (int i = from; i < from + count; ++i)
        view.appendLine(QStringLiteral("line %1").arg(i));
    view.flush();
}

} // namespace

class WindowLogViewTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_view = std::make_unique<LogView>();
        m_view->resize(456, 212);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        appendLines(*m_view, 1, 300);
    }
    void cleanup() { m_view.reset(); }

    void followsNewLinesAtTheEnd()
    {
        QScrollBar *bar = m_view->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        appendLines(*m_view, 301, 50);
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(bottomLine(*m_view), QStringLiteral("line 350"));
        QVERIFY(m_view->isFollowing());
    }

    // Scrolled up by the operator (the scroll bar, the wheel, a click into
    // the text), the view keeps the same lines in view while new ones arrive.
    void staysWhereTheOperatorPutIt_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("scroll bar") << "bar";
        QTest::newRow("scroll bar, then a click into the text") << "click";
        QTest::newRow("Page Up") << "page up";
    }
    void staysWhereTheOperatorPutIt()
    {
        QFETCH(QString, how);
        QScrollBar *bar = m_view->verticalScrollBar();
        if (how == "page up") {
            QTest::keyClick(m_view.get(), Qt::Key_PageUp);
            QTest::keyClick(m_view.get(), Qt::Key_PageUp);
        } else {
            bar->setValue(100);
        }
        if (how == "click")
            QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, QPoint(30, 60));
        QVERIFY(bar->value() < bar->maximum());
        const int value = bar->value();
        const QString top = topLine(*m_view);
        QVERIFY(!m_view->isFollowing());

        appendLines(*m_view, 301, 200);
        QCOMPARE(bar->value(), value);
        QCOMPARE(topLine(*m_view), top);
        // Still there after the view gets the focus or is laid out anew.
        m_view->setFocus();
        m_view->resize(456, 213);
        QCoreApplication::processEvents();
        QCOMPARE(topLine(*m_view), top);
    }

    void backAtTheEndItFollowsAgain()
    {
        QScrollBar *bar = m_view->verticalScrollBar();
        bar->setValue(10);
        bar->setValue(bar->maximum());
        appendLines(*m_view, 301, 50);
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(bottomLine(*m_view), QStringLiteral("line 350"));
    }

    void controlEndAndControlHome()
    {
        QScrollBar *bar = m_view->verticalScrollBar();
        bar->setValue(100);
        QTest::keyClick(m_view.get(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(bar->value(), bar->maximum());
        appendLines(*m_view, 301, 50);
        QCOMPARE(bar->value(), bar->maximum());

        QTest::keyClick(m_view.get(), Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(topLine(*m_view), QStringLiteral("line 1"));
        appendLines(*m_view, 351, 50);
        QCOMPARE(topLine(*m_view), QStringLiteral("line 1"));
    }

    // Emptied (the operator's button, or the log's line limit), the view
    // starts over at the top and follows the new lines.
    void clearingFollowsAgain()
    {
        m_view->verticalScrollBar()->setValue(10);
        m_view->clearLines();
        appendLines(*m_view, 1, 300);
        QScrollBar *bar = m_view->verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum());
    }

private:
    std::unique_ptr<LogView> m_view;
};

DORIX_TEST_SUITE(WindowLogViewTest, "window_log_view_test")
#include "window_log_view_test.moc"
