#include "jobrunner.h"

#include <utility>

#include <QThread>

JobQuestions::~JobQuestions() = default;

// --- JobContext: the worker's side --------------------------------------------------------------

bool JobContext::Shared::fulfil(const JobAnswer &answer)
{
    const std::lock_guard lock(mutex);
    if (!pending) {
        return false;
    }
    pending->addResult(answer);
    pending->finish();
    pending.reset();
    return true;
}

void JobContext::report(const JobProgress &progress)
{
    JobRunner *runner = &m_runner;
    QMetaObject::invokeMethod(
        runner,
        [runner, shared = m_shared, progress] {
            runner->deliverProgress(shared, progress);
        },
        Qt::QueuedConnection);
}

QFuture<JobAnswer> JobContext::ask(const JobQuestion &question)
{
    QPromise<JobAnswer> promise;
    QFuture<JobAnswer> future = promise.future();
    promise.start();
    {
        // cancel() raises the flag before it takes the lock, so a question is either refused
        // here or found pending by cancel(): never left waiting.
        const std::lock_guard lock(m_shared->mutex);
        if (m_shared->cancelled.load() || m_shared->pending) {
            promise.addResult(JobAnswer::cancel());
            promise.finish();
            return future;
        }
        m_shared->pending.emplace(std::move(promise));
    }
    JobRunner *runner = &m_runner;
    QMetaObject::invokeMethod(
        runner,
        [runner, shared = m_shared, question] {
            runner->showQuestion(shared, question);
        },
        Qt::QueuedConnection);
    return future;
}

JobAnswer JobContext::askAndWait(const JobQuestion &question)
{
    QFuture<JobAnswer> future = ask(question);
    future.waitForFinished();
    return future.resultCount() > 0 ? future.result() : JobAnswer::cancel();
}

void JobContext::toWindow(std::function<void()> call)
{
    JobRunner *runner = &m_runner;
    QMetaObject::invokeMethod(
        runner,
        [runner, shared = m_shared, call = std::move(call)] {
            if (shared == runner->m_shared && call) {
                call();
            }
        },
        Qt::QueuedConnection);
}

// --- JobRunner: the window thread's side ---------------------------------------------------------

JobRunner::JobRunner(QObject *parent)
    : QObject(parent)
{}

JobRunner::~JobRunner()
{
    shutDown();
}

bool JobRunner::start(Job job)
{
    if (m_shutDown || isBusy()) {
        Q_EMIT busyRefused();
        return false;
    }
    m_job = std::move(job);
    m_running = true;
    m_shared = std::make_shared<JobContext::Shared>();
    m_context.reset(new JobContext(*this, m_shared));
    m_worker = QThread::create([body = m_job.body, context = m_context.get()] {
        if (body) {
            body(*context);
        }
    });
    connect(m_worker, &QThread::finished, this, &JobRunner::workerEnded);
    Q_EMIT busyChanged(true);
    m_worker->start();
    return true;
}

void JobRunner::cancel()
{
    if (!m_running || !m_shared) {
        return;
    }
    m_shared->cancelled.store(true);
    if (m_asking && m_questions) {
        m_questions->withdraw();
    }
    m_shared->fulfil(JobAnswer::cancel());
    setAsking(false);
}

void JobRunner::shutDown()
{
    m_shutDown = true;
    m_waiting.clear();
    cancel();
    stopWorker();
    m_running = false;
    m_job = Job();
    m_context.reset();
    m_shared.reset();
}

void JobRunner::stopWorker()
{
    if (!m_worker) {
        return;
    }
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
}

void JobRunner::deliverProgress(const std::shared_ptr<JobContext::Shared> &shared,
                                const JobProgress &progress)
{
    if (shared != m_shared) {
        return;
    }
    if (m_job.progressed) {
        m_job.progressed(progress);
    }
    Q_EMIT progressed(progress);
}

void JobRunner::showQuestion(const std::shared_ptr<JobContext::Shared> &shared,
                             const JobQuestion &question)
{
    if (shared != m_shared || shared->cancelled.load()) {
        // cancel() has answered it already.
        return;
    }
    if (!m_questions) {
        shared->fulfil(JobAnswer::cancel());
        return;
    }
    setAsking(true);
    m_questions->show(question, [this, shared](const JobAnswer &answer) {
        shared->fulfil(answer);
        if (shared == m_shared) {
            setAsking(false);
        }
    });
}

void JobRunner::workerEnded()
{
    if (!m_worker) {
        return;
    }
    stopWorker();
    const JobEnd end = m_shared->cancelled.load() ? JobEnd::Cancelled : JobEnd::Completed;
    // The worker is gone: nothing can ask any more.
    setAsking(false);
    // The finished step runs while the runner is still busy: its closing message belongs to the
    // job, and a card inserted meanwhile waits for it.
    const std::function<void(JobEnd)> finished = std::move(m_job.finished);
    if (finished) {
        finished(end);
    }
    if (m_shutDown) {
        return;
    }
    m_running = false;
    m_job = Job();
    m_context.reset();
    m_shared.reset();
    Q_EMIT busyChanged(isBusy());
    scheduleRun();
}

void JobRunner::setAsking(bool asking)
{
    if (m_asking == asking) {
        return;
    }
    m_asking = asking;
    Q_EMIT askingChanged(asking);
    if (!asking) {
        scheduleRun();
    }
}

void JobRunner::whenFree(QObject *context, std::function<void()> call)
{
    if (m_shutDown || !call) {
        return;
    }
    if (isFree() && m_waiting.isEmpty()) {
        call();
        return;
    }
    m_waiting.append(Waiting{context, context != nullptr, std::move(call)});
    scheduleRun();
}

void JobRunner::scheduleRun()
{
    if (m_runScheduled || m_waiting.isEmpty() || !isFree()) {
        return;
    }
    m_runScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            runWaiting();
        },
        Qt::QueuedConnection);
}

void JobRunner::runWaiting()
{
    m_runScheduled = false;
    while (isFree() && !m_waiting.isEmpty()) {
        const Waiting waiting = m_waiting.takeFirst();
        if (waiting.hasContext && !waiting.context) {
            continue;
        }
        waiting.call();
    }
}

void JobRunner::holdBusy()
{
    const bool was = isBusy();
    ++m_holds;
    if (!was) {
        Q_EMIT busyChanged(true);
    }
}

void JobRunner::releaseBusy()
{
    if (m_holds == 0) {
        return;
    }
    --m_holds;
    if (!isBusy()) {
        Q_EMIT busyChanged(false);
    }
    scheduleRun();
}

void JobRunner::holdQuestion()
{
    ++m_questionHolds;
}

void JobRunner::releaseQuestion()
{
    if (m_questionHolds > 0) {
        --m_questionHolds;
    }
    scheduleRun();
}
