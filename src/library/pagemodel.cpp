#include "pagemodel.h"

#include <algorithm>

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "catalogue.h"
#include "cataloguebuilder.h"
#include "filename.h"
#include "imageman.h"
#include "joinpath.h"
#include "listfiles.h"
#include "orderedpool.h"
#include "pagelayout.h"
#include "picturefit.h"

namespace {

const QString kFolderTag = QStringLiteral("modMain - ShowPictureThumbnails");
const QString kCatalogueTag = QStringLiteral("modMain - ShowPictureThumbnailsFromDatabase");

void fillNameAndTip(PageCell &cell, const QString &fileName, const DecodedPicture &decoded)
{
    cell.fileName = fileName;
    cell.caption = nameCaption(fileName);
    cell.captionCentred = isCaptionCentred(cell.caption);
    cell.sizeTag = decoded.sizeTag;
    cell.toolTip = cellToolTip(cell.caption, cell.sizeTag);
    cell.invalid = decoded.invalid;
    cell.picture = decoded.picture;
}

} // namespace

/// The builders' access to a page: each build carries the generation it started, so a build
/// that was cancelled, cleared or replaced by a newer one stops at its next cell.
class PageFiller
{
public:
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

    static bool isCurrent(const QPointer<PageModel> &page, quint64 generation)
    {
        return page && page->m_generation == generation;
    }

    static void reserve(PageModel &page, int count) { page.m_cells.reserve(count); }

    static void setPictureSource(PageModel &page, const LibraryContext &context)
    {
        page.m_pictureSource = context;
    }

    /// Puts a decoded picture into the cell about to become cell index.
    static void
    fillPicture(PageModel &page, int index, PageCell &cell, const DecodedPicture &decoded)
    {
        cell.invalid = decoded.invalid;
        cell.sizeTag = decoded.sizeTag;
        cell.toolTip = cellToolTip(cell.caption, cell.sizeTag);
        cell.picture = decoded.picture;
        if (cell.picture.isNull()) {
            if (!decoded.invalid) {
                page.m_undecodable.insert(index);
            }
            return;
        }
        for (const int dropped : page.m_cache.touch(index)) {
            page.dropPicture(dropped);
        }
    }

    /// Brings the cells into albumNameLess() order where the database's order differs (names
    /// beyond ASCII): the page is shown again in that order, its pictures read anew.
    static void sortByName(PageModel &page)
    {
        const auto byName = [](const PageCell &a, const PageCell &b) {
            return albumNameLess(a.fileName, b.fileName);
        };
        bool sorted = true;
        QString previous;
        for (int i = 0; i < page.count() && sorted; ++i) {
            QString name = page.m_cells.fileName(i);
            sorted = i == 0 || !albumNameLess(name, previous);
            previous = std::move(name);
        }
        if (sorted) {
            return;
        }
        QList<PageCell> cells = page.m_cells.all();
        page.m_cells.clear();
        std::stable_sort(cells.begin(), cells.end(), byName);
        for (PageCell &cell : cells) {
            cell.picture = QImage();
        }
        // Picture requests in flight are matched by record id when they arrive.
        page.m_cache.clear();
        page.m_undecodable.clear();
        page.m_wanted.clear();
        Q_EMIT page.cleared();
        appendAll(page, cells);
    }

    /// Adds cells at the end in one step (cellsInserted once).
    static void appendAll(PageModel &page, QList<PageCell> &cells)
    {
        if (cells.isEmpty()) {
            return;
        }
        const int first = page.count();
        page.m_cells.reserve(first + static_cast<int>(cells.size()));
        for (const PageCell &cell : std::as_const(cells)) {
            page.m_cells.append(cell);
        }
        cells.clear();
        Q_EMIT page.cellsInserted(first, page.count() - 1);
    }

    static void append(PageModel &page, PageCell cell)
    {
        page.m_cells.append(cell);
        Q_EMIT page.cellsInserted(page.count() - 1, page.count() - 1);
    }

    static void finish(const QPointer<PageModel> &page, quint64 generation, bool completed)
    {
        if (!isCurrent(page, generation)) {
            return;
        }
        page->m_building = false;
        Q_EMIT page->buildFinished(completed);
    }

    /// Runs the ordered decode and delivery; returns the cell count or failure 5 when stopped.
    static Result<int> run(PageModel &target,
                           quint64 generation,
                           int count,
                           const LibraryContext &context,
                           const std::function<DecodedPicture(int)> &work,
                           const std::function<PageCell(int, DecodedPicture &)> &makeCell)
    {
        QPointer<PageModel> page(&target);
        Q_EMIT target.buildStarted(count);
        const std::function<bool(int, DecodedPicture &)> deliver = [&](int i,
                                                                       DecodedPicture &decoded) {
            if (!isCurrent(page, generation)) {
                return false;
            }
            Q_EMIT page->progressed(i, count, loadingCounterText(i, count));
            if (!isCurrent(page, generation)) {
                return false;
            }
            append(*page, makeCell(i, decoded));
            return true;
        };
        const bool completed = runInOrder<DecodedPicture>(count,
                                                          context.workers,
                                                          work,
                                                          deliver,
                                                          context.processEvents);
        finish(page, generation, completed);
        if (!completed) {
            return Failures::invalidProcedureCall();
        }
        return count;
    }
};

QString nameCaption(const QString &fileName)
{
    QString caption = FileName::display(fileName);
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return caption;
}

bool isCaptionCentred(const QString &caption)
{
    // Characters, not UTF-16 units: a name with an emoji counts it once.
    const qsizetype characters = std::count_if(caption.cbegin(), caption.cend(), [](QChar c) {
        return !c.isLowSurrogate();
    });
    return characters <= 14;
}

QString cellToolTip(const QString &caption, const QString &sizeTag)
{
    return QStringLiteral("Name:= ") + caption + QStringLiteral(" | Size:= ") + sizeTag;
}

std::optional<QSize> sizeFromTag(const QString &sizeTag)
{
    // Split at "x" in either case (plain string work: workers call this side by side).
    const QStringList parts = sizeTag.toLower().split(QLatin1Char('x'));
    if (parts.size() != 2) {
        return std::nullopt;
    }
    bool okH = false;
    bool okW = false;
    const int h = parts.at(0).trimmed().toInt(&okH);
    const int w = parts.at(1).trimmed().toInt(&okW);
    if (!okH || !okW || h <= 0 || w <= 0) {
        return std::nullopt;
    }
    return QSize(w, h);
}

QString loadingCounterText(int i, int count)
{
    return QStringLiteral("Loading file: ") + QString::number(i + 1) + QStringLiteral(" of ")
        + QString::number(count) + QStringLiteral(" total files");
}

QColor cellColour()
{
    return QColor(0xC0, 0xC0, 0xFF);
}

PageModel::PageModel(QObject *parent)
    : QObject(parent)
{}

PageModel::~PageModel() = default;

QStringList PageModel::lstPictureFiles() const
{
    QStringList paths;
    paths.reserve(count());
    for (int i = 0; i < count(); ++i) {
        paths.append(m_cells.cell(i).path());
    }
    std::stable_sort(paths.begin(), paths.end(), albumNameLess);
    return paths;
}

int PageModel::canvasHeight(int windowWidth) const
{
    return PageLayout::canvasHeight(count(), windowWidth);
}

void PageModel::updateCell(int index, const PageCell &cell)
{
    if (index < 0 || index >= count()) {
        return;
    }
    m_cells.replace(index, cell);
    if (m_kind == Kind::Catalogue && m_cells.imgID(index)) {
        // A picture handed in by another feature counts against the limit like a loaded one.
        if (!m_cells.hasPicture(index)) {
            m_cache.remove(index);
        } else {
            for (const int dropped : m_cache.touch(index)) {
                dropPicture(dropped);
            }
        }
    }
    Q_EMIT cellChanged(index);
}

PageCell folderPhotoCell(const QString &path, const ErrorLog &log)
{
    const DecodedPicture decoded = decodeFile(path, log);
    if (decoded.failure) {
        log.error(kFolderTag, *decoded.failure);
    }
    PageCell cell;
    cell.imXPicture = path;
    cell.dateText = decoded.dateText;
    fillNameAndTip(cell, fileNameOf(path), decoded);
    return cell;
}

int PageModel::appendCell(PageCell cell)
{
    PageFiller::append(*this, std::move(cell));
    return count() - 1;
}

void PageModel::clear()
{
    ++m_generation;
    const bool wasBuilding = m_building;
    m_building = false;
    m_cells.clear();
    forgetPictures();
    m_kind = Kind::Empty;
    if (wasBuilding) {
        Q_EMIT buildFinished(false);
    }
    Q_EMIT cleared();
}

void PageModel::cancel()
{
    if (!m_building) {
        return;
    }
    ++m_generation;
    m_building = false;
    Q_EMIT buildFinished(false);
}

Result<int> ShowPictureThumbnails(PageModel &page,
                                  const LibraryContext &context,
                                  const QString &albumPath,
                                  bool includeSubfolders)
{
    QStringList paths =
        ListFiles(albumPath, includeSubfolders, context.PictureExtensions, context.log);
    if (!paths.isEmpty()) {
        paths.removeFirst();
    }
    std::stable_sort(paths.begin(), paths.end(), albumNameLess);

    const quint64 generation = PageFiller::begin(page, PageModel::Kind::Folder, albumPath);
    const ErrorLog log = context.log;
    const std::function<DecodedPicture(int)> work = [&paths, log](int i) {
        return decodeFile(paths.at(i), log);
    };
    const std::function<PageCell(int, DecodedPicture &)> makeCell = [&](int i,
                                                                        DecodedPicture &decoded) {
        if (decoded.failure) {
            context.log.error(kFolderTag, *decoded.failure);
        }
        PageCell cell;
        cell.imXPicture = paths.at(i);
        cell.dateText = decoded.dateText;
        fillNameAndTip(cell, fileNameOf(paths.at(i)), decoded);
        return cell;
    };
    return PageFiller::run(page,
                           generation,
                           static_cast<int>(paths.size()),
                           context,
                           work,
                           makeCell);
}

Result<void> refreshCellPicture(PageModel &page, int index, const LibraryContext &context)
{
    if (index < 0 || index >= page.count()) {
        return Failures::invalidProcedureCall();
    }
    PageCell cell = page.cell(index);
    const DecodedPicture decoded = decodeFile(cell.path(), context.log);
    if (decoded.failure) {
        context.log.error(kFolderTag, *decoded.failure);
        return *decoded.failure;
    }
    fillNameAndTip(cell, cell.fileName, decoded);
    page.updateCell(index, cell);
    return {};
}

namespace {

/// The cell of a catalogue record, without its picture. Dates repeat across an album: equal
/// texts share one string.
PageCell
catalogueCell(const CatalogueRecord &record, bool hasPicture, QHash<QString, QString> &dates)
{
    PageCell cell;
    cell.Shape1Tag = joinPath(record.imgPath, record.imgName);
    cell.imgID = record.imgID;
    if (!record.imgDate.isEmpty()) {
        auto known = dates.constFind(record.imgDate);
        if (known == dates.constEnd()) {
            known = dates.insert(record.imgDate, normalisedCatalogueDate(record.imgDate));
        }
        cell.dateText = *known;
    }
    cell.fileName = record.imgName;
    cell.caption = nameCaption(record.imgName);
    if (cell.caption == cell.fileName) {
        cell.caption = cell.fileName;
    }
    cell.captionCentred = isCaptionCentred(cell.caption);
    if (!hasPicture) {
        // Catalogued without a picture: the photo could not be decoded then.
        cell.invalid = true;
        cell.toolTip = cellToolTip(cell.caption, QString());
    }
    return cell;
}

bool cellNameLess(const PageCell &a, const PageCell &b)
{
    return albumNameLess(a.fileName, b.fileName);
}

} // namespace

Result<QList<PageCell>> readCatalogueCells(LibraryContext context, const QString &albumPath)
{
    context.processEvents = nullptr;
    Result<std::unique_ptr<Catalogue>> opened = context.openCatalogue();
    if (!opened) {
        return opened.failure();
    }
    QHash<QString, QString> dates;
    QList<PageCell> cells;
    const Result<qsizetype> listed =
        opened.value()->albumListing(albumPath, [&](CatalogueRecord &record, bool hasPicture) {
            cells.append(catalogueCell(record, hasPicture, dates));
            return true;
        });
    if (!listed) {
        return listed.failure();
    }
    if (!std::is_sorted(cells.cbegin(), cells.cend(), cellNameLess)) {
        std::stable_sort(cells.begin(), cells.end(), cellNameLess);
    }
    return cells;
}

Result<int> ShowPictureThumbnailsFromDatabase(PageModel &page,
                                              const LibraryContext &context,
                                              const QString &albumPath)
{
    const quint64 generation = PageFiller::begin(page, PageModel::Kind::Catalogue, albumPath);
    QPointer<PageModel> alive(&page);
    Result<std::unique_ptr<Catalogue>> opened = context.openCatalogue();
    if (!opened) {
        context.log.error(kCatalogueTag, opened.failure());
        PageFiller::finish(alive, generation, false);
        return opened.failure();
    }
    Catalogue &catalogue = *opened.value();
    const Result<qsizetype> counted = catalogue.albumRecordCount(albumPath);
    if (!counted) {
        context.log.error(u"modMain - GetDatabaseImages", counted.failure());
        context.log.error(kCatalogueTag, counted.failure());
        PageFiller::finish(alive, generation, false);
        return counted.failure();
    }
    const int count = static_cast<int>(counted.value());
    PageFiller::setPictureSource(page, context);
    PageFiller::reserve(page, count);
    Q_EMIT page.buildStarted(count);

    // The album's records without their pictures, as they come: the first screen's cells with
    // their pictures, one by one, then the others a block at a time with window messages run
    // between blocks. A cell costs its name and date, however large the album.
    constexpr int kBlock = 4096;
    QHash<QString, QString> dates;
    QList<PageCell> pending;
    std::optional<Failure> failure;
    bool stopped = false;
    const ErrorLog log = context.log;
    const auto flush = [&]() -> bool {
        if (pending.isEmpty()) {
            return true;
        }
        if (!PageFiller::isCurrent(alive, generation)) {
            return false;
        }
        const int first = alive->count();
        if (first >= PageModel::kFirstScreenCells) {
            const int last = first + static_cast<int>(pending.size()) - 1;
            Q_EMIT alive->progressed(last, count, loadingCounterText(last, count));
            if (!PageFiller::isCurrent(alive, generation)) {
                return false;
            }
            PageFiller::appendAll(*alive, pending);
            context.pump();
            return PageFiller::isCurrent(alive, generation);
        }
        QList<qint64> ids;
        for (const PageCell &cell : std::as_const(pending)) {
            if (!cell.invalid) {
                ids.append(*cell.imgID);
            }
        }
        Result<QHash<qint64, QByteArray>> read = catalogue.pictures(ids);
        if (!read) {
            failure = read.failure();
            return false;
        }
        const QHash<qint64, QByteArray> stored = std::move(read.value());
        const std::function<DecodedPicture(int)> work = [&pending, &stored, log](int i) {
            const PageCell &cell = pending.at(i);
            return cell.invalid ? DecodedPicture{} : decodeStored(stored.value(*cell.imgID), log);
        };
        const std::function<bool(int, DecodedPicture &)> deliver = [&](int i,
                                                                       DecodedPicture &decoded) {
            if (!PageFiller::isCurrent(alive, generation)) {
                return false;
            }
            Q_EMIT alive->progressed(first + i, count, loadingCounterText(first + i, count));
            if (!PageFiller::isCurrent(alive, generation)) {
                return false;
            }
            if (decoded.failure) {
                context.log.error(u"modmain - GetImage", *decoded.failure);
            }
            PageCell cell = std::move(pending[i]);
            const bool hasPicture = !cell.invalid;
            if (hasPicture) {
                PageFiller::fillPicture(*alive, first + i, cell, decoded);
            }
            PageFiller::append(*alive, std::move(cell));
            return true;
        };
        const bool completed = runInOrder<DecodedPicture>(static_cast<int>(pending.size()),
                                                          context.workers,
                                                          work,
                                                          deliver,
                                                          context.processEvents);
        pending.clear();
        return completed;
    };
    const Result<qsizetype> listed =
        catalogue.albumListing(albumPath, [&](CatalogueRecord &record, bool hasPicture) {
            pending.append(catalogueCell(record, hasPicture, dates));
            const int shown = alive ? alive->count() : 0;
            const qsizetype due = shown < PageModel::kFirstScreenCells
                ? PageModel::kFirstScreenCells - shown
                : kBlock;
            if (pending.size() >= due && !flush()) {
                stopped = true;
                return false;
            }
            return true;
        });
    if (listed && !stopped && !flush()) {
        stopped = true;
    }
    opened.value().reset();
    if (!listed || failure) {
        const Failure f = listed ? *failure : listed.failure();
        if (!listed) {
            context.log.error(u"modMain - GetDatabaseImages", f);
        }
        context.log.error(kCatalogueTag, f);
        PageFiller::finish(alive, generation, false);
        return f;
    }
    if (stopped || !PageFiller::isCurrent(alive, generation)) {
        PageFiller::finish(alive, generation, false);
        return Failures::invalidProcedureCall();
    }
    PageFiller::sortByName(*alive);
    PageFiller::finish(alive, generation, true);
    return alive->count();
}
