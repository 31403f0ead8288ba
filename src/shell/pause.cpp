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

Pauses::Pauses(TickerFactory factory, ErrorLog log)
    : m_factory(factory ? std::move(factory) : TickerFactory(makeTimerTicker))
    , m_log(std::move(log))
{}

void Pauses::pause(int intervalMs)
{
    m_requested.append(intervalMs);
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
    Ticker *raw = ticker.get();
    ticker->start(intervalMs, [&loop, raw] {
        raw->stop();
        loop.quit();
    });
    ++m_waiting;
    loop.exec();
    --m_waiting;
}
