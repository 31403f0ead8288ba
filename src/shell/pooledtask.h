#pragma once

#include <functional>

class QThreadPool;

/// Work handed to a QThreadPool reaches its thread through Qt's own locks, which the thread
/// checker used in our test builds cannot see: every read of the task's closure on the pool's
/// thread, and every read of its results after waitForDone, would be reported as a race. Tasks
/// started here pass one std::mutex on their way in and out, and waitPooled passes it after the
/// pool is done, so the hand-over is one the checker sees. It costs one lock per task.
void startPooled(QThreadPool &pool, std::function<void()> task);

/// Waits until every task of the pool has ended; what they wrote may be read afterwards.
void waitPooled(QThreadPool &pool);

/// Lets the calling thread yield to the window thread when the processor is short: long work
/// (a job's worker, the decoders it starts) runs a few steps below the window thread, so the
/// user's clicks and repaints come first. It changes nothing when the processor is free.
void yieldToWindowThread();
