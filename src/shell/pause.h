#pragma once

#include <functional>
#include <memory>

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

/// The program's one pause mechanism: waits one interval in an event loop of its own that its
/// timer ends (nothing polls), so the windows stay live. Each pause has its own timer and its
/// own loop, so a pause started while another one waits (a note saved during an album print's
/// pause) ends on its own time and never ends the other one early. A pause on a job's worker
/// thread waits there, on a timer of that thread.
class Pauses
{
public:
    /// With no factory the real clock is used. The log receives the timer's failures in the
    /// shape "Error occurred in tmrPrint_Timer : ...".
    explicit Pauses(TickerFactory factory = {}, ErrorLog log = {});

    /// Waits intervalMs while serving events; returns when that interval has elapsed.
    /// When switched off (setEnabled(false)) it returns at once; the request is still recorded.
    void pause(int intervalMs);

    void setEnabled(bool on) { m_enabled = on; }
    bool isEnabled() const { return m_enabled; }
    /// Every interval asked for since construction, in order (switched off or not).
    const QList<int> &requested() const { return m_requested; }
    /// Pauses waiting right now.
    int waiting() const { return m_waiting; }

    /// The print pause: 8 seconds. The note writer's pause: 2 seconds.
    static constexpr int kPrintPauseMs = 8000;
    static constexpr int kNotesPauseMs = 2000;

private:
    TickerFactory m_factory;
    ErrorLog m_log;
    QList<int> m_requested;
    bool m_enabled = true;
    int m_waiting = 0;
};
