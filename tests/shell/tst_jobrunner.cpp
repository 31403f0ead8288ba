// The job runner: one job at a time on a worker, questions answered from the event loop, work
// queued until the runner is free, cancellation and shutdown waking a waiting worker.

#include <atomic>
#include <future>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "jobrunner.h"

using namespace Qt::StringLiterals;

namespace {

/// Questions as the window layer shows them: recorded, and answered from the event loop when
/// an answer is scripted (else left open).
class TestQuestions : public JobQuestions
{
public:
    // show records each question as "mode:text" and keeps its reply. When a scripted answer is
    // queued, it posts that answer through a zero-delay timer, so the reply reaches the runner
    // from the event loop and not from inside show. With no scripted answer, the question stays
    // open until answerNow or withdraw.
    void show(const JobQuestion &question, std::function<void(const JobAnswer &)> reply) override
    {
        asked.append(question.mode + u':' + question.text);
        m_reply = std::move(reply);
        if (answers.isEmpty()) {
            return;
        }
        const JobAnswer answer = answers.takeFirst();
        // The timer is tied to m_context, so Qt drops the queued answer if this TestQuestions is
        // destroyed before the event loop gets to it.
        QTimer::singleShot(0, &m_context, [this, answer] {
            if (m_reply) {
                // std::exchange clears the stored reply before calling it. A question withdrawn
                // before the timer fires is then never answered, and no reply runs twice.
                std::exchange(m_reply, nullptr)(answer);
            }
        });
    }
    // withdraw drops the pending reply without answering it. withdrawn counts these closings, and
    // the cancel and destruction tests expect 0 or 1.
    void withdraw() override
    {
        m_reply = nullptr;
        ++withdrawn;
    }
    bool isOpen() const { return bool(m_reply); }
    // Call this only while isOpen() is true: calling an empty std::function throws
    // std::bad_function_call.
    void answerNow(const JobAnswer &answer) { std::exchange(m_reply, nullptr)(answer); }

    QStringList asked;
    // Scripted answers are taken one per shown question, in order.
    QList<JobAnswer> answers;
    int withdrawn = 0;

private:
    QObject m_context;
    std::function<void(const JobAnswer &)> m_reply;
};

JobQuestion question(const QString &mode, const QString &text)
{
    JobQuestion asked;
    asked.mode = mode;
    asked.text = text;
    return asked;
}

// Builds an accepted answer; the cancelled flag keeps its default.
JobAnswer yes(const QString &entry = {})
{
    JobAnswer answer;
    answer.ok = true;
    answer.entry = entry;
    return answer;
}

/// A gate the worker waits at until the test opens it.
struct Gate
{
    std::promise<void> open;
    // A shared_future can be copied into a body lambda, so the worker waits on its own copy while
    // the test keeps the promise. set_value may be called only once per Gate.
    std::shared_future<void> opened = open.get_future().share();
};

} // namespace

class TestJobRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void questionWhileAJobRuns();
    void secondJobRefusedWhileTheFirstRuns();
    void waitingCallRunsOnceWhenFree_data();
    void waitingCallRunsOnceWhenFree();
    void cancelWakesAWaitingWorker();
    void cancelRunsTheBodysWakeUp_data();
    void cancelRunsTheBodysWakeUp();
    void destroyedWithAJobRunning_data();
    void destroyedWithAJobRunning();
};

void TestJobRunner::questionWhileAJobRuns()
{
    JobRunner runner;
    TestQuestions questions;
    questions.answers = {yes(u"Trip"_s)};
    runner.setQuestions(&questions);

    std::atomic<bool> askingSeen{false};
    QList<int> values;
    QList<JobEnd> ends;
    JobAnswer got;
    Job job;
    job.name = u"ask"_s;
    // Progress reaches progressed as 1, then 2 and 3, with the question in between; the scripted
    // answer "Trip" must come back through askAndWait.
    job.body = [&got](JobContext &context) {
        context.report({u"before"_s, {}, 1, 3});
        got = context.askAndWait(question(u"categorize"_s, u"Categorise?"_s));
        context.report({{}, {}, 2, -1});
        context.report({{}, {}, 3, -1});
    };
    job.progressed = [&values](const JobProgress &progress) {
        values.append(progress.value);
    };
    // A failing QVERIFY returns from this lambda before askingSeen is set, so the later check on
    // askingSeen turns a failure inside the callback into a test failure.
    job.finished = [&ends, &runner, &askingSeen](JobEnd end) {
        // Still busy in its closing step; the question is closed.
        QVERIFY(runner.isBusy() && !runner.isAsking());
        askingSeen = true;
        ends.append(end);
    };
    // Two changes are expected: one when the question opens and one when it closes.
    QSignalSpy asking(&runner, &JobRunner::askingChanged);
    QVERIFY(runner.start(std::move(job)));
    QVERIFY(runner.isBusy());
    QCOMPARE(runner.runningJob(), u"ask"_s);

    // QTRY spins the event loop, which both delivers the scripted answer and lets finished be
    // called.
    QTRY_COMPARE(ends.size(), 1);
    QCOMPARE(ends.first(), JobEnd::Completed);
    QVERIFY(askingSeen);
    QCOMPARE(questions.asked, QStringList{u"categorize:Categorise?"_s});
    QVERIFY(got.ok && !got.cancelled);
    QCOMPARE(got.entry, u"Trip"_s);
    QCOMPARE(values, (QList<int>{1, 2, 3}));
    QCOMPARE(asking.size(), 2);
    QVERIFY(!runner.isBusy() && runner.isFree());
}

void TestJobRunner::secondJobRefusedWhileTheFirstRuns()
{
    JobRunner runner;
    QSignalSpy refused(&runner, &JobRunner::busyRefused);
    Gate gate;
    std::atomic<int> steps{0};
    bool firstEnded = false;
    Job first;
    // The body captures the shared_future by value, so it does not depend on the Gate's storage.
    first.body = [opened = gate.opened, &steps](JobContext &) {
        opened.wait();
        ++steps;
    };
    first.finished = [&firstEnded](JobEnd) {
        firstEnded = true;
    };
    QVERIFY(runner.start(std::move(first)));

    bool secondRan = false;
    Job second;
    second.body = [&secondRan](JobContext &) {
        secondRan = true;
    };
    // The first job is still held at the gate, so this start fails and busyRefused is emitted
    // once.
    QVERIFY(!runner.start(std::move(second)));
    QCOMPARE(refused.size(), 1);
    // The refusal never stopped the first: it finishes once let go.
    gate.open.set_value();
    QTRY_VERIFY(firstEnded);
    QCOMPARE(steps.load(), 1);
    QVERIFY(!secondRan);

    // Long work held outside the runner excludes a job the same way.
    runner.holdBusy();
    QVERIFY(!runner.start(Job{u"held"_s, [](JobContext &) {}, {}, {}}));
    QCOMPARE(refused.size(), 2);
    runner.releaseBusy();
    QVERIFY(runner.start(Job{u"after"_s, [](JobContext &) {}, {}, {}}));
    QTRY_VERIFY(!runner.isBusy());
}

void TestJobRunner::waitingCallRunsOnceWhenFree_data()
{
    QTest::addColumn<QString>("during");
    QTest::newRow("a job") << u"job"_s;
    QTest::newRow("a job's question") << u"question"_s;
    QTest::newRow("a question outside a job") << u"outside question"_s;
    QTest::newRow("long work in a handler") << u"hold"_s;
}

void TestJobRunner::waitingCallRunsOnceWhenFree()
{
    QFETCH(QString, during);
    JobRunner runner;
    TestQuestions questions;
    runner.setQuestions(&questions);
    Gate gate;
    bool ended = false;

    // Four ways of not being free: a job waiting at the gate, a job waiting on its question, a
    // question held outside any job, and holdBusy.
    if (during == u"job" || during == u"question") {
        Job job;
        const bool asks = during == u"question";
        job.body = [opened = gate.opened, asks](JobContext &context) {
            if (asks) {
                context.askAndWait(question(u"certificate"_s, u"Trust?"_s));
            } else {
                opened.wait();
            }
        };
        job.finished = [&ended](JobEnd) {
            ended = true;
        };
        QVERIFY(runner.start(std::move(job)));
        if (asks) {
            // The question is shown asynchronously from the worker, so the test waits until it is
            // open before it checks isAsking.
            QTRY_VERIFY(questions.isOpen());
            QVERIFY(runner.isAsking());
        }
    } else if (during == u"hold") {
        runner.holdBusy();
    } else {
        runner.holdQuestion();
    }
    QVERIFY(!runner.isFree());

    QStringList ran;
    QObject gone;
    auto *dropped = new QObject;
    runner.whenFree(&gone, [&ran] {
        ran << u"card"_s;
    });
    runner.whenFree(dropped, [&ran] {
        ran << u"dropped"_s;
    });
    runner.whenFree(&gone, [&ran] {
        ran << u"second card"_s;
    });
    delete dropped;
    // Deleting dropped does not shrink the count: three calls are still counted as waiting, yet
    // the one tied to the deleted object is skipped when they run.
    QCOMPARE(runner.waitingCalls(), 3);
    // This gives a call that would run too early the chance to do so before the check.
    QTest::qWait(20);
    QVERIFY(ran.isEmpty());

    if (during == u"job") {
        gate.open.set_value();
        QTRY_VERIFY(ended);
    } else if (during == u"question") {
        questions.answerNow(yes());
        QTRY_VERIFY(ended);
    } else if (during == u"hold") {
        runner.releaseBusy();
    } else {
        runner.releaseQuestion();
    }
    // Calls run after the runner becomes free, in the order they were queued, and without the
    // dropped one.
    QTRY_COMPARE(ran, (QStringList{u"card"_s, u"second card"_s}));
    QCOMPARE(runner.waitingCalls(), 0);
    // Once only.
    QTest::qWait(20);
    QCOMPARE(ran.size(), 2);
    // When free, a call runs at once.
    runner.whenFree(&gone, [&ran] {
        ran << u"now"_s;
    });
    QCOMPARE(ran.constLast(), u"now"_s);
}

void TestJobRunner::cancelWakesAWaitingWorker()
{
    JobRunner runner;
    TestQuestions questions;
    runner.setQuestions(&questions);
    // got starts as an accepted answer, so finding it cancelled and not ok proves the worker
    // received the answer that cancel produced.
    JobAnswer got = yes();
    std::atomic<bool> cancelledSeen{false};
    QList<JobEnd> ends;
    Job job;
    job.body = [&got, &cancelledSeen](JobContext &context) {
        got = context.askAndWait(question(u"delete"_s, u"Delete the photos from the card?"_s));
        cancelledSeen = context.isCancelled();
        // A question after the cancel is answered "cancel" at once.
        if (!context.askAndWait(question(u"again"_s, {})).cancelled) {
            cancelledSeen = false;
        }
    };
    job.finished = [&ends](JobEnd end) {
        ends.append(end);
    };
    QVERIFY(runner.start(std::move(job)));
    QTRY_VERIFY(questions.isOpen());

    runner.cancel();
    // This is checked right after cancel with no event loop run, so the question is withdrawn
    // within cancel itself.
    QCOMPARE(questions.withdrawn, 1);
    QVERIFY(!runner.isAsking());
    QTRY_COMPARE(ends, QList<JobEnd>{JobEnd::Cancelled});
    QVERIFY(got.cancelled && !got.ok);
    QVERIFY(cancelledSeen);
    // Only one question is recorded: the question asked after the cancel got its cancelled answer
    // without being shown.
    QCOMPARE(questions.asked.size(), 1);
}

void TestJobRunner::cancelRunsTheBodysWakeUp_data()
{
    QTest::addColumn<bool>("destroyed");
    QTest::newRow("cancelled") << false;
    QTest::newRow("runner destroyed") << true;
}

void TestJobRunner::cancelRunsTheBodysWakeUp()
{
    QFETCH(bool, destroyed);
    auto runner = std::make_unique<JobRunner>();
    // The worker waits on something only its wake-up call ends (as a pause on its own clock).
    auto wake = std::make_shared<std::promise<void>>();
    std::shared_future<void> woken = wake->get_future().share();
    auto waiting = std::make_shared<Gate>();
    auto wakeUps = std::make_shared<std::atomic<int>>(0);
    auto lateCalls = std::make_shared<std::atomic<int>>(0);
    QList<JobEnd> ends;
    Job job;
    job.body = [wake, woken, waiting, wakeUps, lateCalls](JobContext &context) {
        context.whenCancelled([wake, wakeUps] {
            ++*wakeUps;
            wake->set_value();
        });
        // This signals the test only after the wake-up is registered, so cancel or destruction
        // reaches a registered callback and not the path where a late registration is called at
        // once.
        waiting->open.set_value();
        woken.wait();
        // Asked for after the cancel: called at once, here.
        context.whenCancelled([lateCalls] {
            ++*lateCalls;
        });
    };
    job.finished = [&ends](JobEnd end) {
        ends.append(end);
    };
    QVERIFY(runner->start(std::move(job)));
    waiting->opened.wait();

    if (destroyed) {
        // The checks that follow do not wait, so the runner's destruction must return only after
        // the wake-up and the body's late whenCancelled have both run.
        runner.reset();
    } else {
        runner->cancel();
        QTRY_COMPARE(ends, QList<JobEnd>{JobEnd::Cancelled});
        // A second cancel after the job has ended must not run the wake-up again; the count stays
        // at 1.
        runner->cancel();
    }
    QCOMPARE(wakeUps->load(), 1);
    QCOMPARE(lateCalls->load(), 1);
}

void TestJobRunner::destroyedWithAJobRunning_data()
{
    QTest::addColumn<bool>("asking");
    QTest::newRow("waiting for an answer") << true;
    QTest::newRow("working") << false;
}

void TestJobRunner::destroyedWithAJobRunning()
{
    QFETCH(bool, asking);
    TestQuestions questions;
    auto runner = std::make_unique<JobRunner>();
    runner->setQuestions(&questions);
    // The body writes these from the worker; shared ownership keeps them valid no matter where the
    // body runs when it stops.
    auto got = std::make_shared<JobAnswer>();
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    bool finished = false;
    Job job;
    job.body = [got, stopped, asking](JobContext &context) {
        if (asking) {
            *got = context.askAndWait(question(u"overwrite"_s, u"Replace?"_s));
        }
        // Only cancellation ends this loop, so the job stops only because the runner's destruction
        // cancels it.
        while (!context.isCancelled()) {
            context.report({u"working"_s, {}, 1, 1});
            QThread::msleep(1);
        }
        *stopped = true;
    };
    job.finished = [&finished](JobEnd) {
        finished = true;
    };
    QVERIFY(runner->start(std::move(job)));
    if (asking) {
        QTRY_VERIFY(questions.isOpen());
    } else {
        // This gives the worker time to enter its loop before the runner is destroyed.
        QTest::qWait(10);
    }
    bool called = false;
    // The runner is busy, so this call is queued; it must be discarded with the runner.
    runner->whenFree(this, [&called] {
        called = true;
    });

    runner.reset();

    // No QTRY here: the body has already finished by the time reset returns, and in the asking
    // case its answer was cancelled.
    QVERIFY(*stopped);
    QCOMPARE(got->cancelled, asking);
    QCOMPARE(questions.withdrawn, asking ? 1 : 0);
    // Nothing of the job or of the queue runs after the runner went.
    QTest::qWait(20);
    QVERIFY(!finished && !called);
}

QTEST_GUILESS_MAIN(TestJobRunner)
#include "tst_jobrunner.moc"
