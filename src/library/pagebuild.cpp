/*
 * Builds album pages of two kinds, folder and catalogue, as an ordered stream of PageSteps (Begin,
 * Started, Cell or Block steps, Sort for catalogues, then Finish) handed to a PageSink, and
 * applies those steps to a PageModel on the page's own thread. JobPageSink gathers steps on a
 * worker and posts them to the window thread in batches, with at most two batches on their way.
 * PageBuildTarget applies each posted step through PageFiller, which alone touches the model's
 * private state, and it rejects steps once the page's generation has moved on. When a sink refuses
 * a step, the builder stops, still hands Finish, and returns Failures::invalidProcedureCall, which
 * isStoppedBuild recognises.
 */
#include "pagebuild.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "catalogue.h"
#include "filename.h"
#include "job.h"
#include "listfiles.h"
#include "orderedpool.h"

namespace {

const QString kFolderTag = QStringLiteral("modMain - ShowPictureThumbnails");
const QString kCatalogueTag = QStringLiteral("modMain - ShowPictureThumbnailsFromDatabase");

/// How long a job's sink gathers steps before it hands them to the page, and the most cells in
/// one batch.
constexpr qint64 kBatchMilliseconds = 10;
// Reaching this many cells flushes a batch early, even before 10 ms have passed.
constexpr qsizetype kBatchCells = 4096;
/// Batches on their way to the page at most.
constexpr int kBatchesInFlight = 2;

// Only kind is set; every other field keeps its PageStep default.
PageStep stepOf(PageStep::Kind kind)
{
    PageStep step;
    step.kind = kind;
    return step;
}

/// Hands the Finish step; gives back result, or failure 5 when the build did not complete.
Result<int> finish(PageSink &sink, const Result<int> &result)
{
    // Finish is handed even after a stop; if the sink already refuses steps, this hand is simply
    // ignored.
    PageStep end = stepOf(PageStep::Kind::Finish);
    end.completed = result.ok();
    sink.hand(std::move(end));
    return result;
}

} // namespace

/// The builders' access to a page: each build carries the generation it began, so a build that
/// was cancelled, cleared or replaced by a newer one takes no more steps.
class PageFiller
{
public:
    // A build still running on the page is first reported as not completed. Raising the generation
    // makes every older PageBuildTarget fail isCurrent.
    static quint64 begin(PageModel &page, PageModel::Kind kind, const QString &album)
    {
        if (page.m_building) {
            Q_EMIT page.buildFinished(false);
        }
        page.m_cells.clear();
        page.forgetPictures();
        Q_EMIT page.cleared();
        page.m_kind = kind;
        page.m_albumPath = album;
        page.m_building = true;
        return ++page.m_generation;
    }

    static bool isCurrent(const PageModel &page, quint64 generation)
    {
        return page.m_generation == generation;
    }

    static void started(PageModel &page, int count)
    {
        page.m_cells.reserve(count);
        Q_EMIT page.buildStarted(count);
    }

    static void setPictureSource(PageModel &page, const LibraryContext &context)
    {
        page.m_pictureSource = context;
    }

    /// Puts a decoded picture into the cell about to become the page's next cell.
    static void fillPicture(PageModel &page, PageCell &cell, const DecodedPicture &decoded)
    {
        // The cell will take index page.count() because appendAll follows directly. The catalogue
        // builder puts exactly one cell in each step that carries a picture.
        const int index = page.count();
        cell.invalid = decoded.invalid;
        cell.sizeTag = decoded.sizeTag;
        cell.toolTip = cellToolTip(cell.caption, cell.sizeTag);
        cell.picture = decoded.picture;
        // A null picture is not entered in the cache. It is recorded as undecodable only when the
        // record itself was valid.
        if (cell.picture.isNull()) {
            if (!decoded.invalid) {
                page.m_undecodable.insert(index);
            }
            return;
        }
        // touch() returns the indices the cache evicts to make room, and their pictures are
        // dropped.
        for (const int dropped : page.m_cache.touch(index)) {
            page.dropPicture(dropped);
        }
    }

    /// Brings the cells into albumNameLess() order where the database's order differs (names
    /// beyond ASCII): the page is shown again in that order, its pictures read anew.
    static void sortByName(PageModel &page)
    {
        if (page.m_cells.isInNameOrder()) {
            return;
        }
        // Sorting changes the cell indices, so everything keyed by index (cache, undecodable,
        // wanted) no longer matches and is reset.
        page.m_cells.sortByName();
        // Picture requests in flight are matched by record id when they arrive.
        page.m_cache.clear();
        page.m_undecodable.clear();
        page.m_wanted.clear();
        Q_EMIT page.cleared();
        if (page.count() > 0) {
            Q_EMIT page.cellsInserted(0, page.count() - 1);
        }
    }

    /// Adds cells at the end in one step (cellsInserted once).
    static void appendAll(PageModel &page, QList<PageCell> &cells)
    {
        if (cells.isEmpty()) {
            return;
        }
        // One cellsInserted covers the range first..last, so a block of 4096 cells costs a single
        // signal.
        const int first = page.count();
        page.m_cells.reserve(first + static_cast<int>(cells.size()));
        for (const PageCell &cell : std::as_const(cells)) {
            page.m_cells.append(cell);
        }
        cells.clear();
        Q_EMIT page.cellsInserted(first, page.count() - 1);
    }

    static void finish(PageModel &page, bool completed)
    {
        page.m_building = false;
        Q_EMIT page.buildFinished(completed);
    }
};

PageBuildTarget::PageBuildTarget(PageModel *page)
    : m_page(page)
{}

bool PageBuildTarget::isCurrent() const
{
    // QPointer turns null when the page is deleted. A target that has not applied Begin, or whose
    // build finished, is never current.
    return m_page && m_begun && PageFiller::isCurrent(*m_page, m_generation);
}

bool PageBuildTarget::apply(PageStep &step)
{
    // Begin is handled before the currency test because Begin is what creates the generation.
    if (step.kind == PageStep::Kind::Begin) {
        if (!m_page) {
            return false;
        }
        m_generation = PageFiller::begin(*m_page, step.pageKind, step.albumPath);
        m_begun = true;
        if (step.pictureSource) {
            PageFiller::setPictureSource(*m_page, *step.pictureSource);
        }
        // This is checked again because slots on cleared or buildFinished may already have begun
        // another build or deleted the page.
        return isCurrent();
    }
    if (!isCurrent()) {
        return false;
    }
    PageModel &page = *m_page;
    switch (step.kind) {
    case PageStep::Kind::Begin:
        break;
    case PageStep::Kind::Started:
        PageFiller::started(page, step.count);
        break;
    case PageStep::Kind::Cell:
    case PageStep::Kind::Block:
        // The counter first: what it sets off may close or clear the page.
        Q_EMIT page.progressed(step.index, step.count, loadingCounterText(step.index, step.count));
        if (!isCurrent()) {
            return false;
        }
        if (step.picture) {
            for (PageCell &cell : step.cells) {
                PageFiller::fillPicture(page, cell, *step.picture);
            }
        }
        PageFiller::appendAll(page, step.cells);
        break;
    case PageStep::Kind::Sort:
        PageFiller::sortByName(page);
        break;
    case PageStep::Kind::Finish:
        PageFiller::finish(page, step.completed);
        // The build is over: nothing of it applies any more.
        m_begun = false;
        // With m_begun false, any later step of this build is refused.
        return true;
    }
    // The signals emitted above may have closed the page or begun a new build.
    return isCurrent();
}

// State shared between the worker and the lambdas posted to the window thread. It is held by
// shared_ptr so a posted batch can still update it after the sink is gone.
struct JobPageSink::Shared
{
    std::mutex mutex;
    std::condition_variable drained;
    int inFlight = 0;
    bool stopped = false;
};

JobPageSink::JobPageSink(JobContext &work, std::shared_ptr<PageBuildTarget> target)
    : m_work(work)
    , m_target(std::move(target))
    , m_shared(std::make_shared<Shared>())
{
    m_sinceFlush.start();
}

// Sends whatever is still gathered; this may wait for a free slot.
JobPageSink::~JobPageSink()
{
    flush();
}

bool JobPageSink::stopped() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->stopped;
}

// Steps are refused once the page has refused one, or the job is cancelled. A refusal is only seen
// after the window thread applies that batch, so a builder may hand a few more steps first.
bool JobPageSink::hand(PageStep step)
{
    if (stopped() || m_work.isCancelled()) {
        return false;
    }
    const bool last = step.kind == PageStep::Kind::Finish;
    m_batchCells += step.cells.size();
    m_batch.append(std::move(step));
    // Example: a folder build hands one Cell step per photo, so each batch holds the photos
    // delivered in about 10 ms, unless 4096 cells come sooner.
    if (last || m_batchCells >= kBatchCells || m_sinceFlush.hasExpired(kBatchMilliseconds)) {
        flush();
    }
    return !stopped();
}

void JobPageSink::flush()
{
    if (m_batch.isEmpty()) {
        return;
    }
    {
        // The page's thread takes a batch at a time: the worker waits while two are on their
        // way. A runner that goes (the program closing) cancels the job, which ends the wait.
        std::unique_lock lock(m_shared->mutex);
        while (m_shared->inFlight >= kBatchesInFlight && !m_shared->stopped) {
            if (m_work.isCancelled()) {
                m_batch.clear();
                return;
            }
            // Cancellation does not notify drained, so the wait runs in 20 ms slices to check for
            // it.
            m_shared->drained.wait_for(lock, std::chrono::milliseconds(20));
        }
        if (m_shared->stopped) {
            m_batch.clear();
            return;
        }
        // The slot is counted before posting, so the next flush sees it even while the window
        // thread is still busy.
        ++m_shared->inFlight;
    }
    auto steps = std::make_shared<QList<PageStep>>(std::move(m_batch));
    m_batch.clear();
    m_batchCells = 0;
    // Runs on the window thread. Steps are applied until the first refusal; stopped then makes the
    // worker's later hand calls return false, and the waiting flush is woken.
    m_work.toWindow([target = m_target, shared = m_shared, steps] {
        bool taken = true;
        for (PageStep &step : *steps) {
            if (!target->apply(step)) {
                taken = false;
                break;
            }
        }
        steps->clear();
        {
            const std::lock_guard lock(shared->mutex);
            --shared->inFlight;
            if (!taken) {
                shared->stopped = true;
            }
        }
        shared->drained.notify_all();
    });
    m_sinceFlush.start();
}

// A failure with any other number counts as a real failure.
bool isStoppedBuild(const Result<int> &built)
{
    return !built && built.failure().number == Failures::invalidProcedureCall().number;
}

Result<int> makeFolderPage(const LibraryContext &context,
                           const QString &albumPath,
                           bool includeSubfolders,
                           PageSink &sink)
{
    // Nothing is listed or decoded when the page refuses the Begin step.
    PageStep begin = stepOf(PageStep::Kind::Begin);
    begin.pageKind = PageModel::Kind::Folder;
    begin.albumPath = albumPath;
    if (!sink.hand(std::move(begin))) {
        return finish(sink, Failures::invalidProcedureCall());
    }
    QStringList paths =
        ListFiles(albumPath, includeSubfolders, context.PictureExtensions, context.log);
    // Entry 0 of ListFiles' result is always empty; an empty result has no entry to drop.
    if (!paths.isEmpty()) {
        paths.removeFirst();
    }
    // The stable sort keeps directory order among names that albumNameLess ranks equal.
    std::stable_sort(paths.begin(), paths.end(), albumNameLess);
    const int count = static_cast<int>(paths.size());
    PageStep started = stepOf(PageStep::Kind::Started);
    started.count = count;
    if (!sink.hand(std::move(started))) {
        return finish(sink, Failures::invalidProcedureCall());
    }

    const ErrorLog log = context.log;
    // The log is copied into the worker lambda. paths is captured by reference, which holds
    // because runInOrder returns only after every work call has ended.
    const std::function<DecodedPicture(int)> work = [&paths, log](int i) {
        return decodeFile(paths.at(i), log);
    };
    // Runs on this thread in index order, so the cells reach the page in sorted order.
    const std::function<bool(int, DecodedPicture &)> deliver = [&](int i, DecodedPicture &decoded) {
        if (decoded.failure) {
            log.error(kFolderTag, *decoded.failure);
        }
        PageStep step = stepOf(PageStep::Kind::Cell);
        step.index = i;
        step.count = count;
        step.cells.append(folderCell(paths.at(i), decoded));
        return sink.hand(std::move(step));
    };
    if (!runInOrder<DecodedPicture>(count, context.workers, work, deliver)) {
        return finish(sink, Failures::invalidProcedureCall());
    }
    // On success the result is the cell count, which equals the number of photos listed.
    return finish(sink, count);
}

Result<int>
makeCataloguePage(const LibraryContext &context, const QString &albumPath, PageSink &sink)
{
    PageStep begin = stepOf(PageStep::Kind::Begin);
    begin.pageKind = PageModel::Kind::Catalogue;
    begin.albumPath = albumPath;
    // Only a catalogue Begin carries a picture source, so the page can read pictures after this
    // build has ended.
    begin.pictureSource = context;
    // The page reads its pictures long after this build.
    begin.pictureSource->stopRequested = nullptr;
    if (!sink.hand(std::move(begin))) {
        return finish(sink, Failures::invalidProcedureCall());
    }
    Result<std::unique_ptr<Catalogue>> opened = context.openCatalogue();
    if (!opened) {
        context.log.error(kCatalogueTag, opened.failure());
        return finish(sink, opened.failure());
    }
    Catalogue &catalogue = *opened.value();
    // An album whose records cannot be counted is logged under both tags and leaves the page
    // without a Started step.
    const Result<qsizetype> counted = catalogue.albumRecordCount(albumPath);
    if (!counted) {
        context.log.error(u"modMain - GetDatabaseImages", counted.failure());
        context.log.error(kCatalogueTag, counted.failure());
        return finish(sink, counted.failure());
    }
    const int count = static_cast<int>(counted.value());
    PageStep started = stepOf(PageStep::Kind::Started);
    started.count = count;
    if (!sink.hand(std::move(started))) {
        return finish(sink, Failures::invalidProcedureCall());
    }

    // The album's records without their pictures, as they come: the first screen's cells with
    // their pictures, one by one, then the others a block at a time. A cell costs its name and
    // date, however large the album.
    constexpr int kBlock = 4096;
    // Maps each date text to one shared string, so equal dates cost a single copy; see
    // catalogueCell.
    QHash<QString, QString> dates;
    QList<PageCell> pending;
    std::optional<Failure> failure;
    bool stopped = false;
    int handed = 0;
    const ErrorLog log = context.log;
    // Until the first screen is full, pending cells are sent one by one with decoded pictures;
    // after that, pending goes out whole as one Block step without pictures.
    const auto flush = [&]() -> bool {
        if (pending.isEmpty()) {
            return true;
        }
        const int first = handed;
        // Example: with first = kFirstScreenCells and 4096 pending cells, the block's counter
        // index is first + 4095, the last cell's index.
        if (first >= PageModel::kFirstScreenCells) {
            PageStep block = stepOf(PageStep::Kind::Block);
            block.index = first + static_cast<int>(pending.size()) - 1;
            block.count = count;
            handed += static_cast<int>(pending.size());
            block.cells = std::move(pending);
            pending.clear();
            return sink.hand(std::move(block));
        }
        // Invalid cells have no picture to read, so their ids are skipped.
        QList<qint64> ids;
        for (const PageCell &cell : std::as_const(pending)) {
            if (!cell.invalid) {
                ids.append(*cell.imgID);
            }
        }
        Result<QHash<qint64, QByteArray>> read = catalogue.pictures(ids);
        if (!read) {
            // A failed read is kept for the caller, and returning false ends the listing.
            failure = read.failure();
            return false;
        }
        const QHash<qint64, QByteArray> stored = std::move(read.value());
        // pending and stored are captured by reference; runInOrder waits for all work before flush
        // clears them.
        const std::function<DecodedPicture(int)> work = [&pending, &stored, log](int i) {
            const PageCell &cell = pending.at(i);
            return cell.invalid ? DecodedPicture{} : decodeStored(stored.value(*cell.imgID), log);
        };
        const std::function<bool(int, DecodedPicture &)> deliver = [&](int i,
                                                                       DecodedPicture &decoded) {
            if (decoded.failure) {
                log.error(u"modmain - GetImage", *decoded.failure);
            }
            PageStep step = stepOf(PageStep::Kind::Cell);
            step.index = first + i;
            step.count = count;
            // The cell is moved out of pending, and pending is cleared after runInOrder returns.
            PageCell cell = std::move(pending[i]);
            if (!cell.invalid) {
                step.picture = std::move(decoded);
            }
            step.cells.append(std::move(cell));
            // handed counts only delivered cells, so a stop partway leaves it exact.
            ++handed;
            return sink.hand(std::move(step));
        };
        const bool completed = runInOrder<DecodedPicture>(static_cast<int>(pending.size()),
                                                          context.workers,
                                                          work,
                                                          deliver);
        pending.clear();
        return completed;
    };
    const Result<qsizetype> listed =
        catalogue.albumListing(albumPath, [&](CatalogueRecord &record, bool hasPicture) {
            pending.append(catalogueCell(record, hasPicture, dates));
            // due is what is left to fill the first screen, so the last first-screen flush ends
            // exactly at kFirstScreenCells. Example: with 10 cells handed, the flush comes when
            // pending reaches kFirstScreenCells − 10. After that, blocks of 4096 follow.
            const qsizetype due = handed < PageModel::kFirstScreenCells
                ? PageModel::kFirstScreenCells - handed
                : kBlock;
            if (pending.size() >= due && !flush()) {
                stopped = true;
                return false;
            }
            return true;
        });
    // Sends the cells that did not fill a whole batch.
    if (listed && !stopped && !flush()) {
        stopped = true;
    }
    // Destroys the catalogue before the Sort and Finish steps are handed.
    opened.value().reset();
    // A listing failure is also logged as GetDatabaseImages; a failed picture read is logged only
    // under the page tag.
    if (!listed || failure) {
        const Failure f = listed ? *failure : listed.failure();
        if (!listed) {
            context.log.error(u"modMain - GetDatabaseImages", f);
        }
        context.log.error(kCatalogueTag, f);
        return finish(sink, f);
    }
    // Sort comes only after every cell has been handed, since it reorders the whole page.
    if (stopped || !sink.hand(stepOf(PageStep::Kind::Sort))) {
        return finish(sink, Failures::invalidProcedureCall());
    }
    // The result is the number of cells handed, not the earlier record count.
    return finish(sink, handed);
}
