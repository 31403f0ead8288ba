#include "viewerprefetch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QThreadPool>

#include "filename.h"
#include "pooledtask.h"
#include "viewerlogic.h"

namespace {

/// The file as it stood when it was decoded: a change since makes the picture stale.
struct Stamp
{
    qint64 size = -1;
    QDateTime modified;
    bool operator==(const Stamp &other) const
    {
        return size == other.size && modified == other.modified;
    }
};

Stamp stampOf(const QString &path)
{
    const std::optional<FileName::Status> info = FileName::status(path);
    return info && info->isFile ? Stamp{info->size, info->modified} : Stamp{};
}

/// What a decode hands back: values only.
struct Decode
{
    ImageMan picture;
    Stamp stamp;
    bool ok = false;
};

/// The prefetch's own workers, shared by every viewer: apart from the program's shared pool,
/// whose threads Qt also draws scaled pictures with, so that a step's drawing never waits for a
/// neighbour's decode. One worker: a step needs one new decode (the photo left is kept), and
/// the window's thread keeps the other processor.
QThreadPool *prefetchPool()
{
    if (!QCoreApplication::instance()) {
        return QThreadPool::globalInstance(); // no program to own a pool of its own
    }
    // Made with the program and ended with it.
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool(QCoreApplication::instance());
        made->setObjectName(QStringLiteral("viewer prefetch"));
        made->setMaxThreadCount(1);
        return made;
    }();
    return pool;
}

} // namespace

/// One decode on its way: its result handed over under its own lock, and its end, which the
/// prefetch's destructor waits for once it has started.
struct ViewerPrefetch::Running
{
    /// Set when the decode is no longer wanted: a decode that has not started does nothing.
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::condition_variable ended;
    bool started = false;
    bool done = false;
    std::optional<Decode> result;

    bool isDone()
    {
        const std::lock_guard lock(mutex);
        return done;
    }
};

struct ViewerPrefetch::Entry
{
    QString path;
    QSize hint;
    std::shared_ptr<Running> running;
    std::optional<ImageMan> picture;
    Stamp stamp;
    bool done = false;
};

ViewerPrefetch::ViewerPrefetch(QThreadPool *pool, QObject *parent)
    : QObject(parent)
    , m_pool(pool ? pool : prefetchPool())
{}

ViewerPrefetch::~ViewerPrefetch()
{
    clear();
    // The decodes running hold only values; they are waited for so that none outlives the
    // viewer that asked for it (each tells this object of its end while it lives).
    for (const std::shared_ptr<Running> &running : m_retired) {
        std::unique_lock lock(running->mutex);
        // One still queued behind a busy worker is given up: when it comes to run, it finds
        // itself cancelled and touches nothing of this object's.
        running->ended.wait(lock, [&running] {
            return !running->started || running->done;
        });
    }
}

void ViewerPrefetch::retire(std::unique_ptr<Entry> entry)
{
    if (entry->running) {
        entry->running->cancelled.store(true);
        if (!entry->done) {
            m_retired.push_back(entry->running);
        }
    }
    // Ended decodes are forgotten; the list only grows by decodes given up while running.
    m_retired.erase(std::remove_if(m_retired.begin(),
                                   m_retired.end(),
                                   [](const std::shared_ptr<Running> &running) {
                                       return running->isDone();
                                   }),
                    m_retired.end());
}

void ViewerPrefetch::want(const QStringList &paths, QSize hint)
{
    QStringList wanted;
    for (const QString &path : paths) {
        if (!path.isEmpty() && !wanted.contains(path) && wanted.size() < kMaxHeld) {
            wanted.append(path);
        }
    }
    // Give up what is no longer wanted first, so that the bound holds while the new start.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if ((*it)->hint != hint || !wanted.contains((*it)->path)) {
            retire(std::move(*it));
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    int priority = int(wanted.size());
    for (const QString &path : std::as_const(wanted)) {
        const bool held = std::any_of(m_entries.begin(), m_entries.end(), [&](const auto &e) {
            return e->path == path;
        });
        --priority;
        if (held) {
            continue;
        }
        auto entry = std::make_unique<Entry>();
        entry->path = path;
        entry->hint = hint;
        auto running = std::make_shared<Running>();
        entry->running = running;
        const QPointer<ViewerPrefetch> self(this);
        startPooled(
            *m_pool,
            [self, running, path, hint] {
                {
                    const std::lock_guard lock(running->mutex);
                    if (running->cancelled.load()) {
                        running->done = true;
                        running->ended.notify_all();
                        return;
                    }
                    running->started = true;
                }
                Decode out;
                out.stamp = stampOf(path);
                out.ok = out.picture.setPicture(path, hint).ok() && !out.picture.isEmpty();
                {
                    const std::lock_guard lock(running->mutex);
                    running->result.emplace(std::move(out));
                }
                // This object waits for the end below before it goes (the decode has started), so
                // it is still here.
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, running] {
                        if (self) {
                            self->finished(running);
                        }
                    },
                    Qt::QueuedConnection);
                const std::lock_guard lock(running->mutex);
                running->done = true;
                running->ended.notify_all();
            },
            priority);
        m_entries.push_back(std::move(entry));
    }
}

void ViewerPrefetch::finished(const std::shared_ptr<Running> &running)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&running](const auto &e) {
        return e->running == running;
    });
    if (it == m_entries.end() || (*it)->done) {
        return;
    }
    Entry *entry = it->get();
    entry->done = true;
    std::optional<Decode> result;
    {
        const std::lock_guard lock(running->mutex);
        result.swap(running->result);
    }
    if (result && result->ok) {
        entry->picture = std::move(result->picture);
        entry->stamp = result->stamp;
    }
    // Copies: a receiver taking the picture ends the entry.
    const QString path = entry->path;
    const QSize hint = entry->hint;
    if (!entry->picture) {
        // A photo that cannot be decoded is not held: the viewer reports it when it loads it.
        m_entries.erase(it);
    }
    Q_EMIT decoded(path, hint);
}

std::optional<ImageMan> ViewerPrefetch::take(const QString &path, QSize hint)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto &e) {
        return e->path == path && e->hint == hint && e->done && e->picture;
    });
    if (it == m_entries.end()) {
        return std::nullopt;
    }
    std::optional<ImageMan> picture = std::move((*it)->picture);
    const bool current = (*it)->stamp == stampOf(path);
    m_entries.erase(it);
    return current ? picture : std::nullopt;
}

bool ViewerPrefetch::isDecoding(const QString &path, QSize hint) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const auto &e) {
        return e->path == path && e->hint == hint && !e->done;
    });
}

void ViewerPrefetch::clear()
{
    for (std::unique_ptr<Entry> &entry : m_entries) {
        retire(std::move(entry));
    }
    m_entries.clear();
}

void ViewerPrefetch::keep(const QString &path, QSize hint, const ImageMan &picture)
{
    const bool held = std::any_of(m_entries.begin(), m_entries.end(), [&](const auto &e) {
        return e->path == path && e->hint == hint;
    });
    if (held || path.isEmpty() || picture.isEmpty() || int(m_entries.size()) >= kMaxHeld) {
        return;
    }
    auto entry = std::make_unique<Entry>();
    entry->path = path;
    entry->hint = hint;
    entry->picture = picture;
    entry->stamp = stampOf(path);
    entry->done = true;
    m_entries.push_back(std::move(entry));
}

Result<ViewerPrefetch::Source>
ViewerPrefetch::showInto(ViewerPicture &picture, const QString &path, QSize hint, bool allowPreview)
{
    // The photo left is kept (its pixels shared, not copied): Previous finds it ready.
    const std::optional<ImageMan> leaving =
        picture.isPlain() && picture.decodeHint() == hint && picture.path() != path
        ? std::optional<ImageMan>(picture.engine())
        : std::nullopt;
    const QString leftPath = picture.path();
    const auto keepLeaving = [&] {
        if (leaving) {
            keep(leftPath, hint, *leaving);
        }
    };
    if (std::optional<ImageMan> ready = take(path, hint)) {
        picture.adopt(path, hint, std::move(*ready));
        keepLeaving();
        return Source::Prefetched;
    }
    if (allowPreview && picture.loadPreview(path, hint)) {
        if (!isDecoding(path, hint)) {
            // The photo itself first, before any neighbour.
            QStringList wanted{path};
            for (const auto &entry : m_entries) {
                wanted.append(entry->path);
            }
            want(wanted, hint);
        }
        keepLeaving();
        return Source::Preview;
    }
    if (Result<void> r = picture.load(path, hint); !r) {
        return r.failure();
    }
    keepLeaving();
    return Source::Decoded;
}

bool ViewerPrefetch::offer(ViewerPicture &picture, const QString &path, QSize hint)
{
    if (!picture.isAwaitingDecode() || path != picture.path() || hint != picture.decodeHint()) {
        return false;
    }
    std::optional<ImageMan> ready = take(path, hint);
    return ready && picture.adoptDecoded(path, hint, std::move(*ready));
}

QList<int> ViewerPrefetch::around(int index, int count)
{
    QList<int> cells;
    for (const int i : {index + 1, index - 1, index + 2}) {
        if (i >= 0 && i < count && i != index) {
            cells.append(i);
        }
    }
    return cells;
}
