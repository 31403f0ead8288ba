/*
 * Runs each FTP command on the worker's own thread and hands the reply back to the thread that
 * asked. perform posts the operation, tagged with the current generation, to the worker as a
 * queued call, then waits on a shared Handover until the worker marks it done. Cancel and the
 * destructor raise the shared generation counter; the worker compares it with the tag it was
 * given, so it drops the running command and any already queued. The last reply's utf8Names
 * answers namesAreUtf8.
 */
#include "inettransfer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <QMetaObject>

#include "filename.h"
#include "inetworker.h"

QString InetOperation::text() const
{
    switch (kind) {
    case Kind::Pwd:
        return QStringLiteral("PWD");
    case Kind::Cd:
        return QStringLiteral("CD ") + first;
    case Kind::CdUp:
        return QStringLiteral("CDUP");
    case Kind::Dir:
        return QStringLiteral("DIR");
    case Kind::Get:
        return QStringLiteral("GET ") + first + QLatin1Char(' ') + second;
    case Kind::Put:
        return QStringLiteral("PUT ") + first + QLatin1Char(' ') + second;
    case Kind::Close:
        return QStringLiteral("CLOSE");
    case Kind::Quit:
        return QStringLiteral("QUIT");
    }
    return {};
}

const InetStep *InetReply::error() const
{
    for (const InetStep &step : steps) {
        // State 11 is the error step; the first one found is the one returned.
        if (step.state == 11) {
            return &step;
        }
    }
    return nullptr;
}

InetTransfer::InetTransfer(QObject *parent)
    : QObject(parent)
    , m_generation(std::make_shared<std::atomic<quint64>>(1))
{
    m_worker = new InetWorker(m_generation);
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

InetTransfer::~InetTransfer()
{
    ++*m_generation; // stops a running transfer at its next progress call
    // The thread is stopped before the worker is deleted, so no queued call can run on a freed
    // worker.
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

void InetTransfer::setSettings(const InetSettings &settings)
{
    // Queued, so the settings change on the worker's thread, between commands rather than in the
    // middle of one.
    QMetaObject::invokeMethod(
        m_worker,
        [w = m_worker, settings] {
            w->setSettings(settings);
        },
        Qt::QueuedConnection);
}

namespace {

/// A command handed to the transfer's thread and its end, as the waiting thread sees it.
struct Handover
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    InetReply reply;
};

} // namespace

InetReply InetTransfer::perform(const InetOperation &op,
                                const std::function<bool()> &stop,
                                const CertificateQuestion &question,
                                const StepHeard &step)
{
    Q_ASSERT(QThread::currentThread() != &m_thread);
    ++m_running;
    // Read before handing over, so a Cancel from here on makes the worker treat this command as
    // stale.
    const quint64 generation = *m_generation;
    // Shared, because the worker still calls notify_all after setting done, when the caller may
    // already have returned.
    const auto handover = std::make_shared<Handover>();
    QMetaObject::invokeMethod(
        m_worker,
        [w = m_worker, generation, op, question, step, handover] {
            InetReply reply = w->run(generation, op, question, step);
            {
                const std::lock_guard lock(handover->mutex);
                handover->reply = std::move(reply);
                handover->done = true;
            }
            handover->ended.notify_all();
        },
        Qt::QueuedConnection);
    bool stopped = false;
    std::unique_lock lock(handover->mutex);
    while (!handover->done) {
        // The timed wait lets stop be polled every 20 ms even when no notification comes; stopped
        // keeps Cancel to a single call.
        handover->ended.wait_for(lock, std::chrono::milliseconds(20));
        if (!handover->done && !stopped && stop && stop()) {
            stopped = true;
            Cancel();
        }
    }
    InetReply reply = std::move(handover->reply);
    lock.unlock();
    m_utf8Names = reply.utf8Names;
    --m_running;
    return reply;
}

void InetTransfer::Cancel()
{
    ++*m_generation;
}
