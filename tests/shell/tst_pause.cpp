// The pause service: each pause waits for its own clock while the event loop runs.

#include <atomic>

#include <QTest>
#include <QThread>
#include <QTimer>

#include "driventicker.h"
#include "pause.h"

class TestPause : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void waitsOneIntervalServingEvents();
    void aPauseInsideAnotherEndsOnItsOwnClock();
    void switchedOffReturnsAtOnce();
    void aBreakEndsAPauseOnAnotherThread();
};

void TestPause::waitsOneIntervalServingEvents()
{
    QList<int> intervals;
    Pauses pauses(DrivenTicker::factory(&intervals));
    bool served = false;
    QTimer::singleShot(0, this, [&served] {
        served = true;
    });
    pauses.pause(Pauses::kPrintPauseMs);
    QVERIFY(served);
    QCOMPARE(intervals, QList<int>{8000});
    QCOMPARE(pauses.requested(), QList<int>{8000});
    QCOMPARE(pauses.waiting(), 0);
}

void TestPause::aPauseInsideAnotherEndsOnItsOwnClock()
{
    // Clocks that tick only when told, handed out in order: outer first, inner second.
    QList<DrivenTicker *> clocks;
    Pauses pauses([&clocks] {
        auto ticker = std::make_unique<DrivenTicker>(false);
        clocks.append(ticker.get());
        return ticker;
    });
    QStringList events;
    QTimer::singleShot(0, this, [&] {
        // Started while the outer pause waits (a note saved during an album print's pause).
        QTimer::singleShot(0, this, [&] {
            // The outer clock elapses first: the inner pause must keep waiting.
            clocks[0]->tick();
            events.append(QStringLiteral("outer elapsed"));
            QTimer::singleShot(0, this, [&] {
                QCOMPARE(pauses.waiting(), 2);
                clocks[1]->tick();
                events.append(QStringLiteral("inner elapsed"));
            });
        });
        pauses.pause(Pauses::kNotesPauseMs);
        events.append(QStringLiteral("inner returned"));
    });
    pauses.pause(Pauses::kPrintPauseMs);
    events.append(QStringLiteral("outer returned"));
    QCOMPARE(events,
             QStringList({QStringLiteral("outer elapsed"),
                          QStringLiteral("inner elapsed"),
                          QStringLiteral("inner returned"),
                          QStringLiteral("outer returned")}));
    QCOMPARE(pauses.requested(), QList<int>({8000, 2000}));
}

void TestPause::switchedOffReturnsAtOnce()
{
    bool madeClock = false;
    Pauses pauses([&madeClock] {
        madeClock = true;
        return std::make_unique<DrivenTicker>(false);
    });
    pauses.setEnabled(false);
    pauses.pause(Pauses::kPrintPauseMs);
    QVERIFY(!madeClock);
    QCOMPARE(pauses.requested(), QList<int>{8000});
}

void TestPause::aBreakEndsAPauseOnAnotherThread()
{
    // A clock that never ticks: only the break ends the pause, which waits on a worker.
    Pauses pauses([] {
        return std::make_unique<DrivenTicker>(false);
    });
    PauseBreak pauseBreak;
    std::atomic<bool> returned{false};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        pauses.pause(Pauses::kPrintPauseMs, &pauseBreak);
        returned = true;
    }));
    worker->start();
    QTRY_COMPARE(pauses.waiting(), 1);
    QVERIFY(!returned);

    pauseBreak.end();
    QVERIFY(worker->wait(QDeadlineTimer(60000)));
    QVERIFY(returned);
    QCOMPARE(pauses.waiting(), 0);

    // Once ended, a pause on the same break does not wait; it is still recorded.
    pauses.pause(Pauses::kPrintPauseMs, &pauseBreak);
    QCOMPARE(pauses.requested(), QList<int>({8000, 8000}));
}

QTEST_GUILESS_MAIN(TestPause)
#include "tst_pause.moc"
