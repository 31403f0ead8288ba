#pragma once

#include <condition_variable>
#include <mutex>

#include "picturecodec.h"

namespace PictureCodec {

// The memory the decodes running at one time hold, shared by every thread. A decode takes its
// share before it allocates and gives it back when done; one needing the whole budget waits
// until it runs alone.
class DecodeBudget
{
public:
    class Share
    {
    public:
        Share(DecodeBudget &budget, qint64 bytes)
            : m_budget(budget)
            , m_bytes(qBound<qint64>(0, bytes, kDecodeBudgetBytes))
        {
            std::unique_lock lock(m_budget.m_mutex);
            m_budget.m_freed.wait(lock, [this] {
                return m_budget.m_used + m_bytes <= kDecodeBudgetBytes;
            });
            m_budget.m_used += m_bytes;
        }
        ~Share()
        {
            {
                std::lock_guard lock(m_budget.m_mutex);
                m_budget.m_used -= m_bytes;
            }
            m_budget.m_freed.notify_all();
        }
        Share(const Share &) = delete;
        Share &operator=(const Share &) = delete;

    private:
        DecodeBudget &m_budget;
        qint64 m_bytes;
    };

    /// The one budget of the process.
    static DecodeBudget &instance();

private:
    std::mutex m_mutex;
    std::condition_variable m_freed;
    qint64 m_used = 0;
};

} // namespace PictureCodec
