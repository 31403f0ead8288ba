#include "jobrunner.h"

#include <utility>

#include <QThread>

#include "pooledtask.h"

JobQuestions::~JobQuestions() = default;

// --- JobContext: the worker's side --------------------------------------------------------------

bool JobContext::Shared::fulfil(const JobAnswer &given)
{
    {
        const std::lock_guard lock(mutex);
        if (!pending) {
            return false;
        }
        pending->addResult(given);
        pending->finish();
        pending.reset();
        answer = given;
    }
    answered.notify_all();
    return true;
}

void JobContext::hand(Outgoing item)
{
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->outbox.push_back(std::move(item));
    }
    Q_EMIT m_runner.workWaiting(JobRunner::QPrivateSignal());
}

void JobContext::report(const JobProgress &progress)
{
    Outgoing item;
    item.kind = Outgoing::Kind::Progress;
    item.progress = progress;
    hand(std::move(item));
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
            m_shared->answer = JobAnswer::cancel();
            return future;
        }
        m_shared->pending.emplace(std::move(promise));
        m_shared->answer.reset();
        Outgoing item;
        item.kind = Outgoing::Kind::Question;
        item.question = question;
        m_shared->outbox.push_back(std::move(item));
    }
    Q_EMIT m_runner.workWaiting(JobRunner::QPrivateSignal());
    return future;
}

JobAnswer JobContext::askAndWait(const JobQuestion &question)
{
    (void)ask(question);
    std::unique_lock lock(m_shared->mutex);
    m_shared->answered.wait(lock, [this] {
        return m_shared->answer.has_value();
    });
    const JobAnswer given = *m_shared->answer;
    m_shared->answer.reset();
    return given;
}

void JobContext::toWindow(std::function<void()> call)
{
    Outgoing item;
    item.kind = Outgoing::Kind::Call;
    item.call = std::move(call);
    hand(std::move(item));
}

void JobContext::whenCancelled(std::function<void()> call)
{
    {
        // cancel() raises the flag before it takes the hook under the lock: either it finds
        // this one, or the flag is seen here.
        const std::lock_guard lock(m_shared->mutex);
        if (!m_shared->cancelled.load()) {
            m_shared->onCancel = std::move(call);
            return;
        }
    }
    if (call) {
        call();
    }
}

// --- JobRunner: the window thread's side ---------------------------------------------------------

JobRunner::JobRunner(QObject *parent)
    : QObject(parent)
{
    // The worker only wakes the window thread; what it hands over waits in the job's outbox.
    connect(this, &JobRunner::workWaiting, this, &JobRunner::takeWork, Qt::QueuedConnection);
}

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
        yieldToWindowThread();
        if (body) {
            body(*context);
        }
        JobContext::Outgoing ended;
        ended.kind = JobContext::Outgoing::Kind::Ended;
        context->hand(std::move(ended));
    });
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
    std::function<void()> onCancel;
    {
        const std::lock_guard lock(m_shared->mutex);
        onCancel = std::exchange(m_shared->onCancel, nullptr);
    }
    if (onCancel) {
        onCancel();
    }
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
    if (m_shared) {
        // The worker's last step was a hand-over under this lock: taking it once orders all it
        // wrote before whatever the window thread reads next.
        const std::lock_guard lock(m_shared->mutex);
    }
}

void JobRunner::takeWork()
{
    // Taken one at a time: a step may open a nested event loop (a closing message), and the
    // next wake-up takes what is left.
    while (m_shared) {
        const std::shared_ptr<JobContext::Shared> shared = m_shared;
        JobContext::Outgoing item;
        {
            const std::lock_guard lock(shared->mutex);
            if (shared->outbox.empty()) {
                return;
            }
            item = std::move(shared->outbox.front());
            shared->outbox.pop_front();
        }
        switch (item.kind) {
        case JobContext::Outgoing::Kind::Progress:
            if (m_job.progressed) {
                m_job.progressed(item.progress);
            }
            Q_EMIT progressed(item.progress);
            break;
        case JobContext::Outgoing::Kind::Question:
            showQuestion(shared, item.question);
            break;
        case JobContext::Outgoing::Kind::Call:
            if (item.call) {
                item.call();
            }
            break;
        case JobContext::Outgoing::Kind::Ended:
            workerEnded();
            return;
        }
    }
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
    const QPointer<JobRunner> self(this);
    if (finished) {
        finished(end);
    }
    if (!self || m_shutDown) {
        // The program went while the closing step showed its message.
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
