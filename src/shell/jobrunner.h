#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QObject>
#include <QPointer>

#include "job.h"

class QThread;

/// Runs the program's long work, one job at a time, each on a worker thread of its own. Lives on
/// the window thread; the job's progress, questions and end come back to it as queued calls.
///
/// The runner is busy while a job runs (its finished step included) and while a hold is taken
/// (long work of the older kind that runs in a window's handler: BusyToken). It is free when it
/// is not busy and no question is open; work that must wait for that (a card inserted during a
/// job or a question) is queued with whenFree() and run once, in order, when it is free.
class JobRunner : public QObject
{
    Q_OBJECT

public:
    explicit JobRunner(QObject *parent = nullptr);
    /// Cancels a running job, wakes a worker waiting for an answer with "cancel" and waits for
    /// the worker to end. The job's finished step is not called.
    ~JobRunner() override;

    /// Starts job when the runner is not busy and returns true; otherwise the job is not run,
    /// busyRefused() is emitted (the program shows its busy notice, which never blocks the
    /// running job) and false is returned.
    bool start(Job job);
    /// Asks the running job to stop: isCancelled() turns true and a question waiting for an
    /// answer is closed and answered "cancel". Its finished step still follows (JobEnd::Cancelled).
    void cancel();
    /// cancel() and wait for the worker to end, without running the job's finished step or
    /// anything queued; the runner refuses every job afterwards. For the program's shutdown.
    void shutDown();

    /// A job runs (or a hold is taken).
    bool isBusy() const { return m_running || m_holds > 0; }
    /// A job runs.
    bool isRunning() const { return m_running; }
    /// Not busy and no question is open.
    bool isFree() const { return !isBusy() && !isAsking() && m_questionHolds == 0; }
    /// A job's question is open.
    bool isAsking() const { return m_asking; }
    /// The name of the running job, or "".
    QString runningJob() const { return m_running ? m_job.name : QString(); }

    /// Runs call now when the runner is free; otherwise queues it and runs it once when the
    /// runner is next free, calls queued earlier first. A call whose context was destroyed
    /// meanwhile is dropped. A call that makes the runner busy again (it started a job) leaves
    /// the rest queued for the next time.
    void whenFree(QObject *context, std::function<void()> call);
    /// Calls waiting for the runner.
    int waitingCalls() const { return int(m_waiting.size()); }

    /// How questions are shown (set by the window layer); without it a question is answered
    /// "cancel" at once.
    void setQuestions(JobQuestions *questions) { m_questions = questions; }

    /// Long work that runs outside the runner (in a window's handler) marks the runner busy
    /// while it lasts; every holdBusy() is matched by one releaseBusy().
    void holdBusy();
    void releaseBusy();
    /// A question shown outside a job (a modal question of a window's handler) keeps the runner
    /// from being free while it is open.
    void holdQuestion();
    void releaseQuestion();

Q_SIGNALS:
    /// A job was refused because another one runs.
    void busyRefused();
    /// A job started or ended, or a hold was taken or released.
    void busyChanged(bool busy);
    /// A job's progress, on the window thread (after the job's own progressed step).
    void progressed(const JobProgress &progress);
    /// A job's question is shown (asking true) or was answered or withdrawn.
    void askingChanged(bool asking);
    /// The worker handed something over (emitted on the worker; taken on the window thread).
    void workWaiting(QPrivateSignal);

private:
    friend class JobContext;
    struct Waiting
    {
        QPointer<QObject> context;
        bool hasContext = false;
        std::function<void()> call;
    };

    /// On the window thread: takes what the worker handed over, in order.
    void takeWork();
    /// On the window thread: the job asks.
    void showQuestion(const std::shared_ptr<JobContext::Shared> &shared,
                      const JobQuestion &question);
    /// On the window thread: the worker ended.
    void workerEnded();
    void setAsking(bool asking);
    void stopWorker();
    /// Runs queued calls while the runner is free (queued, never inside the caller's step).
    void scheduleRun();
    void runWaiting();

    Job m_job;
    bool m_running = false;
    bool m_asking = false;
    bool m_shutDown = false;
    bool m_runScheduled = false;
    int m_holds = 0;
    int m_questionHolds = 0;
    QThread *m_worker = nullptr;
    std::shared_ptr<JobContext::Shared> m_shared;
    std::unique_ptr<JobContext> m_context;
    JobQuestions *m_questions = nullptr;
    QList<Waiting> m_waiting;
};
