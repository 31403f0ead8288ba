#pragma once

#include <memory>
#include <optional>

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include "failure.h"
#include "librarycontext.h"
#include "pagemodel.h"

class JobContext;
struct CatalogueRecord;

/// One step of a page build as the page takes it, on the page's own thread. The builders make
/// their steps wherever they run (a job's worker) and hand them to a PageSink in order.
struct PageStep
{
    enum class Kind {
        /// The page empties for a build of pageKind on albumPath.
        Begin,
        /// count cells are coming (the progress bar's maximum).
        Started,
        /// One cell, its counter (index of count) reported first. A catalogue cell brings its
        /// decoded picture in picture.
        Cell,
        /// Several cells added at once, the counter of the last one (index) reported first.
        Block,
        /// The cells brought into name order where the catalogue's order differs.
        Sort,
        /// The build ended: completed, or stopped or failed.
        Finish,
    };
    Kind kind = Kind::Begin;
    PageModel::Kind pageKind = PageModel::Kind::Empty;
    QString albumPath;
    /// Where a catalogue page reads its pictures later (Begin of a catalogue page).
    std::optional<LibraryContext> pictureSource;
    int count = 0;
    int index = 0;
    QList<PageCell> cells;
    std::optional<DecodedPicture> picture;
    bool completed = false;
};

/// The page a build fills, used on the page's thread only: it applies the build's steps for as
/// long as the page is still the one the build began (not closed, cleared or begun again).
class PageBuildTarget
{
public:
    explicit PageBuildTarget(PageModel *page);
    /// Applies step; false once the page takes no more steps of this build.
    bool apply(PageStep &step);

private:
    bool isCurrent() const;

    QPointer<PageModel> m_page;
    quint64 m_generation = 0;
    bool m_begun = false;
};

/// Where a builder hands its steps, in order.
class PageSink
{
public:
    virtual ~PageSink() = default;
    /// Hands step on; false when the build should stop (the page went, or the work was
    /// cancelled).
    virtual bool hand(PageStep step) = 0;
};

/// A sink on the page's own thread: each step is applied as it is handed.
class DirectPageSink : public PageSink
{
public:
    explicit DirectPageSink(PageModel &page)
        : m_target(&page)
    {}
    bool hand(PageStep step) override { return m_target.apply(step); }

private:
    PageBuildTarget m_target;
};

/// A sink on a job's worker: the steps are gathered and handed to the page's thread a batch at
/// a time (about every 10 ms, and at the end), with at most two batches on their way, so the
/// window thread never gets more than a short piece of work at once and the worker never runs
/// far ahead of the page. target is made on the page's thread and used there only.
class JobPageSink : public PageSink
{
public:
    JobPageSink(JobContext &work, std::shared_ptr<PageBuildTarget> target);
    /// Hands what is left on.
    ~JobPageSink() override;
    JobPageSink(const JobPageSink &) = delete;
    JobPageSink &operator=(const JobPageSink &) = delete;

    bool hand(PageStep step) override;

private:
    struct Shared;
    void flush();
    bool stopped() const;

    JobContext &m_work;
    std::shared_ptr<PageBuildTarget> m_target;
    std::shared_ptr<Shared> m_shared;
    QList<PageStep> m_batch;
    qsizetype m_batchCells = 0;
    QElapsedTimer m_sinceFlush;
};

/// Whether a build's result says it was stopped (the page went or was cleared: failure 5)
/// rather than failed.
bool isStoppedBuild(const Result<int> &built);

/// Builds a folder page into sink: the photos of ListFiles (with subfolders when asked), in
/// ascending order with letter case ignored, each decoded from its file on context.workers
/// threads and handed in order, the counter before each. A picture that cannot be decoded
/// becomes an invalid cell without a log line; other failures are logged as
/// "modMain - ShowPictureThumbnails" and the build goes on. Returns the number of cells, or
/// failure 5 when the sink stopped it. Safe on any thread.
Result<int> makeFolderPage(const LibraryContext &context,
                           const QString &albumPath,
                           bool includeSubfolders,
                           PageSink &sink);

/// Builds a catalogue page into sink from the album's records (GetDatabaseImages): the first
/// screen's cells with their stored thumbnails decoded, the others without pictures, a block at
/// a time. A record stored without a picture becomes an invalid cell. A catalogue that cannot
/// be opened or read leaves the page empty: logged as
/// "modMain - ShowPictureThumbnailsFromDatabase" and returned. Safe on any thread.
Result<int>
makeCataloguePage(const LibraryContext &context, const QString &albumPath, PageSink &sink);

/// The cell of a catalogue record, without its picture. Dates repeat across an album: equal
/// texts share one string through dates.
PageCell
catalogueCell(const CatalogueRecord &record, bool hasPicture, QHash<QString, QString> &dates);

/// The cell of a folder page for the photo at path, decoded as decoded.
PageCell folderCell(const QString &path, const DecodedPicture &decoded);
