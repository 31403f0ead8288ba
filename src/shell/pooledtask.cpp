#include "pooledtask.h"

#include <mutex>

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

void startPooled(QThreadPool &pool, std::function<void()> task)
{
    // The closure is moved into the pool's wrapper while the gate is held, so the task's first
    // pass of the gate comes after every write that built it.
    const std::lock_guard lock(gate());
    pool.start([task = std::move(task)] {
        passGate();
        task();
        passGate();
    });
}

void waitPooled(QThreadPool &pool)
{
    pool.waitForDone();
    passGate();
}
