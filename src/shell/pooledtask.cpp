#include "pooledtask.h"

#include <mutex>
#include <sys/resource.h>
#include <unistd.h>

#include <QThreadPool>

namespace {

std::mutex &gate()
{
    static std::mutex mutex;
    return mutex;
}

void passGate()
{
    const std::lock_guard lock(gate());
}

} // namespace

void startPooled(QThreadPool &pool, std::function<void()> task, int priority)
{
    // The closure is moved into the pool's wrapper while the gate is held, so the task's first
    // pass of the gate comes after every write that built it.
    const std::lock_guard lock(gate());
    pool.start(
        [task = std::move(task)] {
            yieldToWindowThread();
            passGate();
            task();
            passGate();
        },
        priority);
}

void yieldToWindowThread()
{
    // On Linux the nice value belongs to the thread: this one alone is lowered. A thread
    // lowered once stays so (pool threads serve long work only): it is asked once.
    thread_local bool lowered = false;
    if (lowered) {
        return;
    }
    lowered = true;
    static constexpr int kBelowWindow = 5;
    const auto self = static_cast<id_t>(gettid());
    const int now = getpriority(PRIO_PROCESS, self);
    if (now < kBelowWindow) {
        (void)setpriority(PRIO_PROCESS, self, kBelowWindow);
    }
}

void waitPooled(QThreadPool &pool)
{
    pool.waitForDone();
    passGate();
}
