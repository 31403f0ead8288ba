#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include <QList>

#include "errorlog.h"

/// A timer the logic is driven by: the slide show's clock and the print pause. Tests and
/// benchmarks hand in their own so nothing waits on the wall clock.
class Ticker
{
public:
    virtual ~Ticker();
    /// Starts (or restarts) ticking every intervalMs; onTick runs on the owner's thread at each
    /// tick until stop(). An interval of 0 or less never ticks.
    virtual void start(int intervalMs, std::function<void()> onTick) = 0;
    virtual void stop() = 0;
};

/// Makes a fresh ticker for each use (each pause gets its own).
using TickerFactory = std::function<std::unique_ptr<Ticker>()>;

/// A ticker on a Qt timer (the real clock).
std::unique_ptr<Ticker> makeTimerTicker();

class QEventLoop;

/// Ends pauses early from any thread: a job's cancel ends the pause its worker waits in, so the
/// worker (and whoever waits for it, the program's shutdown included) never waits out the clock.
class PauseBreak
{
public:
    /// Ends the pause waiting on this break now, and makes every later pause on it return at
    /// once. Safe from any thread; never waits for the pause to return.
    void end();
    bool hasEnded() const;

private:
    friend class Pauses;
    /// The pause waiting on this break registers its loop here while it runs; false when the
    /// break has ended already (the pause must not wait).
    bool attach(QEventLoop *loop);
    void detach();

    mutable std::mutex m_mutex;
    bool m_ended = false;
    QEventLoop *m_loop = nullptr;
};

/// The program's one pause mechanism: waits one interval in an event loop of its own that its
/// timer ends (nothing polls), so the windows stay live. Each pause has its own timer and its
/// own loop, so a pause started while another one waits (a note saved during an album print's
/// pause) ends on its own time and never ends the other one early. A pause on a job's worker
/// thread waits there, on a timer of that thread, and a PauseBreak ends it early. Pauses may
/// run on the window thread and on a worker at the same time.
class Pauses
{
public:
    /// With no factory the real clock is used. The log receives the timer's failures in the
    /// shape "Error occurred in tmrPrint_Timer : ...".
    explicit Pauses(TickerFactory factory = {}, ErrorLog log = {});
    /// Taken over whole (a test hands the program a clock of its own); never while a pause
    /// waits.
    Pauses(Pauses &&other) noexcept;
    Pauses &operator=(Pauses &&other) noexcept;

    /// Waits intervalMs while serving the calling thread's events; returns when that interval
    /// has elapsed, or as soon as pauseBreak (when given) has ended, whichever comes first.
    /// When switched off (setEnabled(false)) it returns at once; the request is still recorded.
    void pause(int intervalMs, PauseBreak *pauseBreak = nullptr);

    void setEnabled(bool on) { m_enabled = on; }
    bool isEnabled() const { return m_enabled; }
    /// Every interval asked for since construction, in order (switched off or not).
    QList<int> requested() const;
    /// Pauses waiting right now.
    int waiting() const { return m_waiting; }

    /// The print pause: 8 seconds. The note writer's pause: 2 seconds.
    static constexpr int kPrintPauseMs = 8000;
    static constexpr int kNotesPauseMs = 2000;

private:
    TickerFactory m_factory;
    ErrorLog m_log;
    mutable std::mutex m_mutex;
    QList<int> m_requested;
    std::atomic<bool> m_enabled{true};
    std::atomic<int> m_waiting{0};
};
