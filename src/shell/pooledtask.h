#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

/// Work handed to a QThreadPool reaches its thread through Qt's own locks, which the thread
/// checker used in our test builds cannot see: every read of the task's closure on the pool's
/// thread, and every read of its results after waitForDone, would be reported as a race. Tasks
/// started here pass one std::mutex on their way in and out, and waitPooled passes it after the
/// pool is done, so the hand-over is one the checker sees. It costs one lock per task.
void startPooled(QThreadPool &pool, std::function<void()> task, int priority = 0);

/// Waits until every task of the pool has ended; what they wrote may be read afterwards.
void waitPooled(QThreadPool &pool);

/// Runs work on the program's shared pool (startPooled) and, once it has ended, then(result) on
/// the window thread, while context lives (dropped when it went meanwhile). For work whose
/// result a window waits for without waiting itself (a page's pictures, an album's sync). The
/// result is handed over under a lock of ours, so the thread checker sees that too.
template <typename R>
void runPooledThen(QObject *context, std::function<R()> work, std::function<void(R)> then)
{
    struct HandOver
    {
        std::mutex mutex;
        std::optional<R> result;
    };
    auto handOver = std::make_shared<HandOver>();
    const QPointer<QObject> target(context);
    startPooled(*QThreadPool::globalInstance(),
                [handOver, target, work = std::move(work), then = std::move(then)]() mutable {
                    R result = work();
                    {
                        const std::lock_guard lock(handOver->mutex);
                        handOver->result.emplace(std::move(result));
                    }
                    // Queued to the application, which outlives every window; the target is
                    // looked at there, on its own thread.
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(),
                        [handOver, target, then = std::move(then)] {
                            std::optional<R> taken;
                            {
                                const std::lock_guard lock(handOver->mutex);
                                taken.swap(handOver->result);
                            }
                            if (target && taken) {
                                then(std::move(*taken));
                            }
                        },
                        Qt::QueuedConnection);
                });
}

/// Lets the calling thread yield to the window thread when the processor is short: long work
/// (a job's worker, the decoders it starts) runs a few steps below the window thread, so the
/// user's clicks and repaints come first. It changes nothing when the processor is free.
void yieldToWindowThread();
