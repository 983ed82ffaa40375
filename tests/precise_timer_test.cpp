#include "core/IntervalTimer.h"
#include "support/Suites.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

namespace
{

// Handles what is pending now, without waiting for anything new.
void handlePendingEvents(int passes)
{
    for (int i = 0; i < passes; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class PreciseTimerTest : public QObject
{
    Q_OBJECT
private slots:
    void stopInsideTheHandlerFiresOnce()
    {
        PreciseTimer timer;
        int fired = 0;
        connect(&timer, &IntervalTimer::timeout, this, [&] {
            ++fired;
            timer.stop();
        });
        timer.start(1);
        QTRY_COMPARE_WITH_TIMEOUT(fired, 1, WaitMs);
        QTest::qWait(20);
        QCOMPARE(fired, 1);
        QVERIFY(!timer.isActive());
    }

    void restartInsideTheHandlerTakesTheNewInterval()
    {
        PreciseTimer timer;
        int fired = 0;
        connect(&timer, &IntervalTimer::timeout, this, [&] {
            if (++fired == 1)
                timer.start(2);
            else
                timer.stop();
        });
        timer.start(1);
        QTRY_COMPARE_WITH_TIMEOUT(fired, 2, WaitMs);
        QCOMPARE(timer.interval(), 2);
        QVERIFY(!timer.isActive());
    }

    // The ticks that fell due while the event loop was blocked follow one
    // another at once, so the count of ticks keeps up with the time passed.
    void lateTicksCatchUp()
    {
        PreciseTimer timer;
        int fired = 0;
        connect(&timer, &IntervalTimer::timeout, this, [&] { ++fired; });
        timer.start(5);
        QThread::msleep(200); // 40 periods, with the loop blocked
        handlePendingEvents(100);
        // A timer that restarts its period from "now" would have fired once.
        QVERIFY2(fired >= 39, qPrintable(QString::number(fired)));
        timer.stop();
    }

    // Beyond a stall of a second the backlog is dropped, not fired.
    void longStallStartsAfresh()
    {
        PreciseTimer timer;
        int fired = 0;
        connect(&timer, &IntervalTimer::timeout, this, [&] { ++fired; });
        timer.start(5);
        QThread::msleep(PreciseTimer::MaxCatchUp.count() + 300);
        handlePendingEvents(100);
        QVERIFY2(fired < 40, qPrintable(QString::number(fired)));
        QVERIFY(fired >= 1);
        QVERIFY(timer.isActive());
    }
};

DORIX_TEST_SUITE(PreciseTimerTest, "precise_timer_test")
#include "precise_timer_test.moc"
