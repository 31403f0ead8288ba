#include "pause.h"

#include <QEventLoop>
#include <QTimer>

Ticker::~Ticker() = default;

namespace {

class TimerTicker : public Ticker
{
public:
    void start(int intervalMs, std::function<void()> onTick) override
    {
        m_timer.stop();
        QObject::disconnect(&m_timer, nullptr, nullptr, nullptr);
        if (intervalMs <= 0) {
            return;
        }
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(onTick));
        m_timer.start(intervalMs);
    }
    void stop() override { m_timer.stop(); }

private:
    QTimer m_timer;
};

} // namespace

std::unique_ptr<Ticker> makeTimerTicker()
{
    return std::make_unique<TimerTicker>();
}

void PauseBreak::end()
{
    const std::lock_guard lock(m_mutex);
    m_ended = true;
    if (m_loop) {
        // Posted to the loop's own thread; the pause takes its loop back under this lock before
        // the loop goes, so the call never outlives it.
        QMetaObject::invokeMethod(m_loop, &QEventLoop::quit, Qt::QueuedConnection);
    }
}

bool PauseBreak::hasEnded() const
{
    const std::lock_guard lock(m_mutex);
    return m_ended;
}

bool PauseBreak::attach(QEventLoop *loop)
{
    const std::lock_guard lock(m_mutex);
    if (m_ended) {
        return false;
    }
    m_loop = loop;
    return true;
}

void PauseBreak::detach()
{
    const std::lock_guard lock(m_mutex);
    m_loop = nullptr;
}

Pauses::Pauses(TickerFactory factory, ErrorLog log)
    : m_factory(factory ? std::move(factory) : TickerFactory(makeTimerTicker))
    , m_log(std::move(log))
{}

Pauses::Pauses(Pauses &&other) noexcept
{
    *this = std::move(other);
}

Pauses &Pauses::operator=(Pauses &&other) noexcept
{
    if (this != &other) {
        const std::scoped_lock lock(m_mutex, other.m_mutex);
        m_factory = std::move(other.m_factory);
        m_log = std::move(other.m_log);
        m_requested = std::move(other.m_requested);
        m_enabled = other.m_enabled.load();
        m_waiting = 0;
    }
    return *this;
}

QList<int> Pauses::requested() const
{
    const std::lock_guard lock(m_mutex);
    return m_requested;
}

void Pauses::pause(int intervalMs, PauseBreak *pauseBreak)
{
    {
        const std::lock_guard lock(m_mutex);
        m_requested.append(intervalMs);
    }
    if (!m_enabled || intervalMs <= 0) {
        return;
    }
    std::unique_ptr<Ticker> ticker = m_factory();
    if (!ticker) {
        m_log.ftpError(u"tmrPrint_Timer", Failures::invalidProcedureCall());
        return;
    }
    // This pause's own loop, quit by its own clock alone: another pause waiting further up the
    // stack has its own loop and clock. A loop quit while a newer one runs returns as soon as
    // the newer one has returned.
    QEventLoop loop;
    if (pauseBreak && !pauseBreak->attach(&loop)) {
        return;
    }
    Ticker *raw = ticker.get();
    ticker->start(intervalMs, [&loop, raw] {
        raw->stop();
        loop.quit();
    });
    ++m_waiting;
    loop.exec();
    --m_waiting;
    ticker->stop();
    if (pauseBreak) {
        pauseBreak->detach();
    }
}
