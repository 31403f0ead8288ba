#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include "failure.h"
#include "imageman.h"

class ViewerPicture;

class QThreadPool;

/// Decodes the photos a viewer is likely to show next (its neighbours on the album page) at the
/// size shown, on the worker pool, so that Next, Previous and a slide show step find them ready.
///
/// Holds values only: each decode is given a path and a size and hands back a picture; nothing
/// on the worker sees a window. Results come back to the thread that owns the prefetcher, as a
/// queued signal. At most kMaxHeld pictures are held or being decoded; photos no longer wanted
/// are dropped, and their decodes cancelled when they have not started. The destructor cancels
/// what has not started and waits for the decodes running (a viewer closed mid-decode).
///
/// A picture is matched by its path, the size it was decoded for and the file's size and time,
/// so a photo changed on disk since (a turn saved into it) is decoded again, never shown stale.
class ViewerPrefetch : public QObject
{
    Q_OBJECT

public:
    /// Decoded pictures held ready or being decoded, at most.
    static constexpr int kMaxHeld = 3;

    /// pool: the worker pool the decodes run on (the viewers' own pool of one worker when null).
    explicit ViewerPrefetch(QThreadPool *pool = nullptr, QObject *parent = nullptr);
    ~ViewerPrefetch() override;

    /// The photos wanted now, most wanted first, decoded at hint: those not held and not being
    /// decoded are started, the others held or running are given up. Only the first kMaxHeld
    /// are taken.
    void want(const QStringList &paths, QSize hint);
    /// The picture of path decoded at hint, taken out of the prefetcher when it is ready and the
    /// file has not changed since it was decoded; nothing otherwise.
    std::optional<ImageMan> take(const QString &path, QSize hint);
    /// True while path is being decoded at hint.
    bool isDecoding(const QString &path, QSize hint) const;
    /// Gives up everything held and cancels the decodes not started.
    void clear();

    /// How a step's photo came to be shown.
    enum class Source { Prefetched, Preview, Decoded };
    /// Puts the photo at path into picture for showing at hint: taken from the prefetch when
    /// it is ready (the photo shown before, as its file is, is kept for a step back); else, when
    /// allowPreview, the camera's embedded preview standing in until the decode arrives (offer());
    /// else decoded here and now. Failures as ViewerPicture::load().
    Result<Source>
    showInto(ViewerPicture &picture, const QString &path, QSize hint, bool allowPreview);
    /// Holds a picture of path decoded at hint that the viewer already has (the photo it steps
    /// away from), when there is room and it is not held already: Previous then finds it ready.
    void keep(const QString &path, QSize hint, const ImageMan &picture);
    /// After decoded(path, hint): replaces the preview standing in for that photo in picture by
    /// its decode, and answers whether it did. A result for any other photo than the one
    /// shown stays held for the step that wants it.
    bool offer(ViewerPicture &picture, const QString &path, QSize hint);
    /// The cells decoded ahead around index of count: the next (a slide show's way), the
    /// previous and the one after the next, those within the album.
    static QList<int> around(int index, int count);

    /// Pictures held ready plus decodes running or queued.
    int heldCount() const { return int(m_entries.size()); }

Q_SIGNALS:
    /// A decode of path at hint ended (on the owner's thread); take() may now find it.
    void decoded(const QString &path, QSize hint);

private:
    struct Running;
    struct Entry;
    void finished(const std::shared_ptr<Running> &running);
    void retire(std::unique_ptr<Entry> entry);

    QThreadPool *m_pool;
    std::vector<std::unique_ptr<Entry>> m_entries;
    /// Decodes given up while running, waited for by the destructor.
    std::vector<std::shared_ptr<Running>> m_retired;
};
