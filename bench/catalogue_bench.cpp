// catalogue FOLDER [--workers N] [--no-previews] [--catalogue postgresql://user@host[:port]/db]
//   [--formats modern]
//   The whole-album catalogue builder without windows, into the program home's catalogue
//   ($GLIMMERBOOK_HOME/glimmerbook.mdb, created when missing) or the shared catalogue at the
//   address given (its password from ~/.pgpass or PGPASSFILE). The album's earlier records are
//   removed first, so every run measures the same work. Thumbnails come from the cameras'
//   previews where they still show the photo, as with win.ini "usepreview" at its default;
//   --no-previews decodes every photo. Reports the bytes read from storage per photo (drop the
//   page cache first to see what a cold disk or a network share would deliver).
// open-album FOLDER [--workers N] [--catalogue URL]
//   Opening a catalogued album without windows, as the album window does it: the page model
//   built from the catalogue (every cell, the first screen's pictures decoded), then the sync
//   with the folder as a job behind it (when it added or removed photos, the album's cells read
//   again and put in place of the page's, as the window does), then a scroll through the album
//   screen by screen, each screen's pictures asked for as the window asks for them. Reports the
//   first screen, the sync, the slowest screen of the scroll, the peak memory after each step
//   and the heap and resident memory left after each; for comparison, a plain read of the
//   first screen's stored thumbnails by their ids with one QImage decode each.
// make-album FOLDER --photos N [--other-records M]
//   A catalogued album of N small photos (120 x 90 JPEGs, a few dozen pictures repeated) with
//   their records written straight into the catalogue, and M records of other albums beside
//   them, so that open-album can be measured on large albums and large catalogues.

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "albumsync.h"
#include "benchcommands.h"
#include "benchsupport.h"
#include "catalogue.h"
#include "cataloguebuilder.h"
#include "catalogueserver.h"
#include "filename.h"
#include "joinpath.h"
#include "librarycontext.h"
#include "listfiles.h"
#include "pagemodel.h"
#include "startupvalues.h"

namespace {

const QString kCatalogueOption = QStringLiteral("--catalogue");
const QString kNoPreviewsOption = QStringLiteral("--no-previews");
const QString kFormatsOption = QStringLiteral("--formats");

/// The context of the program home, with the worker count and the catalogue asked for. Nothing
/// when the catalogue address cannot be used.
std::optional<LibraryContext> benchContext(const QStringList &args, int defaultWorkers)
{
    const StartupValues values = StartupValues::fromEnvironment();
    (void)values.ensureApplicationFolder();
    CatalogueChoice choice;
    const QString url = Bench::option(args, kCatalogueOption);
    if (!url.isEmpty()) {
        Result<CatalogueServer> server = CatalogueServer::fromUrl(url);
        if (!server) {
            Bench::complain(server.failure().description);
            return std::nullopt;
        }
        choice.server = server.value();
    }
    LibraryContext context = LibraryContext::fromStartup(values, choice);
    // As the win.ini setting "formats" would: "modern" lists HEIC, WebP, RAW files and the rest.
    context.PictureExtensions = pictureExtensionsFor(Bench::option(args, kFormatsOption));
    context.workers = qMax(
        1,
        Bench::option(args, QStringLiteral("--workers"), QString::number(defaultWorkers)).toInt());
    return context;
}

/// Where the records go, for the report line.
QString catalogueName(const LibraryContext &context)
{
    return context.catalogueServer ? context.catalogueServer->displayName() : context.cataloguePath;
}

/// Removes the album's records so that a repeated run catalogues the same photos again.
int removeAlbumRecords(const LibraryContext &context, const QString &album)
{
    Result<std::unique_ptr<Catalogue>> opened = context.openCatalogue();
    if (!opened) {
        return -1;
    }
    Catalogue &catalogue = *opened.value();
    const Result<QList<CatalogueRecord>> records = catalogue.syncRecords(album);
    if (!records) {
        return -1;
    }
    CatalogueBatch batch(catalogue);
    for (const CatalogueRecord &r : records.value()) {
        (void)catalogue.deleteRecord(r.imgID);
    }
    return batch.commit().ok() ? int(records.value().size()) : -1;
}

/// Reads the stored thumbnails of the first count records of the album by their ids and decodes
/// each once with QImage on one thread: the least any showing of those cells does.
double
plainFirstScreen(const LibraryContext &context, const QString &album, int count, int *decoded)
{
    *decoded = 0;
    Result<std::unique_ptr<Catalogue>> opened = context.openCatalogue();
    if (!opened) {
        return 0;
    }
    QList<qint64> ids;
    (void)opened.value()->albumListing(album, [&](CatalogueRecord &r, bool) {
        ids.append(r.imgID);
        return ids.size() < count;
    });
    QElapsedTimer timer;
    timer.start();
    const Result<QHash<qint64, QByteArray>> pictures = opened.value()->pictures(ids);
    if (!pictures) {
        return 0;
    }
    for (const QByteArray &bytes : pictures.value()) {
        QImage image;
        if (image.loadFromData(bytes)) {
            ++*decoded;
        }
    }
    return timer.nsecsElapsed() / 1e9;
}

/// Runs the event loop until done() or about timeoutMs.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    // Sleeps until something arrives (a tick wakes it for the time-out): a loop that spun here
    // would take a core from the workers it waits for.
    QTimer tick;
    tick.start(50);
    while (!done()) {
        if (clock.hasExpired(timeoutMs)) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

QString folderArgument(const QStringList &args, const char *usage)
{
    const QStringList rest =
        Bench::positional(args, {QStringLiteral("--workers"), kCatalogueOption, kFormatsOption});
    if (rest.size() != 1) {
        Bench::complain(QStringLiteral("usage: glimmerbook-bench ") + QLatin1String(usage));
        return {};
    }
    return rest.first();
}

} // namespace

int runCatalogue(const QStringList &args)
{
    const QString album = folderArgument(
        args,
        "catalogue FOLDER [--workers N] [--no-previews] [--catalogue URL] [--formats modern]");
    if (album.isEmpty()) {
        return 2;
    }
    const std::optional<LibraryContext> chosen = benchContext(args, 1);
    if (!chosen) {
        return 2;
    }
    const LibraryContext &context = *chosen;
    const int removed = removeAlbumRecords(context, album);
    if (removed < 0) {
        Bench::complain(QStringLiteral("cannot use the catalogue ") + catalogueName(context));
        return 1;
    }

    LibraryContext run = context;
    run.usePreview = !args.contains(kNoPreviewsOption);
    qint64 fileBytes = 0;
    const QStringList paths = ListFiles(album, false, run.PictureExtensions, run.log);
    for (qsizetype i = 1; i < paths.size(); ++i) {
        const std::optional<FileName::Status> status = FileName::status(paths.at(i));
        fileBytes += status ? status->size : 0;
    }

    const qint64 readBefore = Bench::storageReadBytes();
    QElapsedTimer timer;
    timer.start();
    const Result<BuildSummary> built =
        ResizeAndWriteImagesToDatabase(run, album, QString(), false, false);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const qint64 readBytes = Bench::storageReadBytes() - readBefore;
    if (!built) {
        Bench::complain(QStringLiteral("catalogue failed: ") + built.failure().description);
        return 1;
    }
    const BuildSummary &s = built.value();
    const int photos = s.written + s.failed + s.missing;
    Bench::say(QStringLiteral("workers=%1 records=%2 without_picture=%3 failed=%4 replaced=%5 "
                              "catalogue=%6")
                   .arg(context.workers)
                   .arg(s.written)
                   .arg(s.withoutPicture)
                   .arg(s.failed)
                   .arg(removed)
                   .arg(catalogueName(context)));
    const int listed = int(qMax<qsizetype>(1, paths.size() - 1));
    Bench::say(QStringLiteral("previews=%1 file_kb_per_photo=%2 read_kb_per_photo=%3 "
                              "read_share_of_file=%4%")
                   .arg(run.usePreview ? 1 : 0)
                   .arg(fileBytes / 1024.0 / listed, 0, 'f', 1)
                   .arg(readBytes / 1024.0 / listed, 0, 'f', 1)
                   .arg(fileBytes > 0 ? 100.0 * readBytes / fileBytes : 0.0, 0, 'f', 1));
    Bench::say(QStringLiteral("photos=%1 seconds=%2 per_s=%3 peak_rss_mb=%4")
                   .arg(photos)
                   .arg(seconds, 0, 'f', 3)
                   .arg(seconds > 0 ? photos / seconds : 0.0, 0, 'f', 2)
                   .arg(Bench::peakRssMb(), 0, 'f', 1));
    return s.failed == 0 ? 0 : 1;
}

int runOpenAlbum(const QStringList &args)
{
    const QString album = folderArgument(args, "open-album FOLDER [--workers N] [--catalogue URL]");
    if (album.isEmpty()) {
        return 2;
    }
    const std::optional<LibraryContext> chosen = benchContext(args, defaultWorkerCount());
    if (!chosen) {
        return 2;
    }
    LibraryContext context = *chosen;

    PageModel page;
    // A maximised album window on a 1920 x 1080 screen shows four rows of eight cells.
    constexpr int kScreenCells = 32;
    QElapsedTimer timer;
    qint64 firstScreenNs = -1;
    QObject::connect(&page, &PageModel::cellsInserted, &page, [&](int, int last) {
        if (firstScreenNs < 0 && last + 1 >= std::min(kScreenCells, page.count())) {
            firstScreenNs = timer.nsecsElapsed();
        }
    });
    timer.start();
    {
        Result<std::unique_ptr<Catalogue>> opened = context.openCatalogue();
        const Result<qsizetype> any =
            opened ? opened.value()->albumRecordCount(album) : Result<qsizetype>(opened.failure());
        if (!any || any.value() == 0) {
            Bench::complain(QStringLiteral("the album has no records: run 'make-album' or "
                                           "'catalogue' first"));
            return 1;
        }
    }
    const Result<int> built = ShowPictureThumbnailsFromDatabase(page, context, album);
    const qint64 pageNs = timer.nsecsElapsed();
    if (!built) {
        Bench::complain(QStringLiteral("page failed: ") + built.failure().description);
        return 1;
    }
    const double afterFirstScreen = Bench::peakRssMb();
    const double heapAfterPage = Bench::heapInUseMb();
    const double rssAfterPage = Bench::currentRssMb();

    // The sync runs behind the first screen.
    AlbumSyncJob sync(context, album);
    AlbumSyncOutcome outcome;
    bool synced = false;
    QObject::connect(&sync, &AlbumSyncJob::finished, &page, [&](const AlbumSyncOutcome &o) {
        outcome = o;
        synced = true;
    });
    sync.start();
    waitUntil([&] {
        return synced;
    });
    const qint64 syncNs = timer.nsecsElapsed();
    const qint64 syncAloneNs = syncNs - pageNs;
    // A sync that added or removed photos: as the window does, the album's cells are read
    // again on a worker and put in place of the page's, every cell following its photo.
    bool rearranged = false;
    if (outcome.ok && outcome.changesCells()) {
        const QSet<qint64> refreshed(outcome.refreshed.keyBegin(), outcome.refreshed.keyEnd());
        QFutureWatcher<Result<PageCellStore>> reading;
        bool read = false;
        QObject::connect(&reading,
                         &QFutureWatcher<Result<PageCellStore>>::finished,
                         &page,
                         [&read] {
                             read = true;
                         });
        reading.setFuture(QtConcurrent::run(readCatalogueCells, context, album));
        waitUntil([&] {
            return read;
        });
        Result<PageCellStore> cells = reading.future().takeResult();
        if (cells) {
            page.rearrange(std::move(cells.value()), refreshed);
            rearranged = true;
        }
    }
    const qint64 rearrangeNs = timer.nsecsElapsed() - syncNs;
    const double afterSync = Bench::peakRssMb();
    const double heapAfterSync = Bench::heapInUseMb();
    const double rssAfterSync = Bench::currentRssMb();

    // A scroll through the album, a screen at a time, as the window asks for the cells in view
    // and one screen beyond.
    const int count = page.count();
    const int screens = std::max(1, (count + kScreenCells - 1) / kScreenCells);
    const int step = std::max(1, screens / 200);
    qint64 slowestNs = 0;
    int screensShown = 0;
    QElapsedTimer screenClock;
    for (int s = 0; s < screens; s += step) {
        const int first = s * kScreenCells;
        const int last = std::min(count - 1, first + kScreenCells - 1);
        screenClock.start();
        page.requestPictures(first, std::min(count - 1, last + kScreenCells));
        waitUntil([&] {
            for (int i = first; i <= last; ++i) {
                const PageCell &c = page.cell(i);
                if (c.picture.isNull() && !c.invalid && page.isLoadingPictures()) {
                    return false;
                }
            }
            return true;
        });
        slowestNs = std::max(slowestNs, screenClock.nsecsElapsed());
        ++screensShown;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double peak = Bench::peakRssMb();
    int pictures = 0;
    for (int i = 0; i < count; ++i) {
        pictures += page.cell(i).picture.isNull() ? 0 : 1;
    }

    int plainDecoded = 0;
    const double plain =
        plainFirstScreen(context, album, PageModel::kFirstScreenCells, &plainDecoded);
    Bench::say(QStringLiteral("workers=%1 cells=%2 first_screen_s=%3 whole_page_s=%9 sync_s=%4 "
                              "sync_ok=%5 added=%6 refreshed=%7 deleted=%8 sync_alone_s=%10")
                   .arg(context.workers)
                   .arg(count)
                   .arg(firstScreenNs / 1e9, 0, 'f', 3)
                   .arg(syncNs / 1e9, 0, 'f', 3)
                   .arg(outcome.ok ? 1 : 0)
                   .arg(outcome.added)
                   .arg(outcome.refreshed.size())
                   .arg(outcome.deleted.size())
                   .arg(pageNs / 1e9, 0, 'f', 3)
                   .arg(syncAloneNs / 1e9, 0, 'f', 3));
    Bench::say(QStringLiteral("screens_scrolled=%1 slowest_screen_s=%2 pictures_held=%3 "
                              "picture_limit=%4 plain_first_screen_s=%5 ratio_to_plain=%6")
                   .arg(screensShown)
                   .arg(slowestNs / 1e9, 0, 'f', 3)
                   .arg(pictures)
                   .arg(page.pictureLimit())
                   .arg(plain, 0, 'f', 3)
                   .arg(plain > 0 ? (firstScreenNs / 1e9) / plain : 0.0, 0, 'f', 2));
    if (rearranged) {
        Bench::say(QStringLiteral("rearranged=1 cells_after=%1 rearrange_s=%2")
                       .arg(page.count())
                       .arg(rearrangeNs / 1e9, 0, 'f', 3));
    }
    Bench::say(QStringLiteral("photos=%1 seconds=%2 peak_rss_first_screen_mb=%3 "
                              "peak_rss_after_sync_mb=%5 peak_rss_mb=%4")
                   .arg(count)
                   .arg(seconds, 0, 'f', 3)
                   .arg(afterFirstScreen, 0, 'f', 1)
                   .arg(peak, 0, 'f', 1)
                   .arg(afterSync, 0, 'f', 1));
    // What stays once each step is over: the heap in use (the cells, the pictures held) and
    // the resident memory (the heap with what the allocator keeps for reuse, the libraries).
    Bench::say(QStringLiteral("heap_page_mb=%1 heap_sync_mb=%2 heap_end_mb=%3 rss_page_mb=%4 "
                              "rss_sync_mb=%5 rss_end_mb=%6")
                   .arg(heapAfterPage, 0, 'f', 1)
                   .arg(heapAfterSync, 0, 'f', 1)
                   .arg(Bench::heapInUseMb(), 0, 'f', 1)
                   .arg(rssAfterPage, 0, 'f', 1)
                   .arg(rssAfterSync, 0, 'f', 1)
                   .arg(Bench::currentRssMb(), 0, 'f', 1));
    return 0;
}

int runMakeAlbum(const QStringList &args)
{
    const QStringList rest = Bench::positional(
        args,
        {QStringLiteral("--photos"), QStringLiteral("--other-records"), kCatalogueOption});
    const int photos = Bench::option(args, QStringLiteral("--photos"), QStringLiteral("0")).toInt();
    const int others =
        Bench::option(args, QStringLiteral("--other-records"), QStringLiteral("0")).toInt();
    if (rest.size() != 1 || photos <= 0 || others < 0) {
        Bench::complain(QStringLiteral("usage: glimmerbook-bench make-album FOLDER --photos N "
                                       "[--other-records M] [--catalogue URL]"));
        return 2;
    }
    const QString album = QDir(rest.first()).absolutePath();
    const std::optional<LibraryContext> chosen = benchContext(args, 1);
    if (!chosen || !QDir().mkpath(album)) {
        return 2;
    }
    const LibraryContext &context = *chosen;
    (void)removeAlbumRecords(context, album);

    // A few dozen small pictures, each written as many photos.
    constexpr int kVariants = 48;
    QList<QByteArray> jpegs;
    for (int v = 0; v < kVariants; ++v) {
        QImage img(120, 90, QImage::Format_RGB32);
        img.fill(QColor::fromHsv((v * 37) % 360, 160, 200));
        QPainter p(&img);
        p.setBrush(QColor::fromHsv((v * 71 + 180) % 360, 200, 120));
        p.drawEllipse(QRect(10 + v % 40, 10, 50, 50));
        p.end();
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(85);
        writer.write(img);
        jpegs.append(buffer.data());
    }
    QList<QByteArray> thumbnails;
    for (int v = 0; v < kVariants; ++v) {
        const QString path = album + QStringLiteral("/variant.tmp.jpg");
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(jpegs.at(v)) != jpegs.at(v).size()) {
            return 1;
        }
        f.close();
        const CatalogueThumbnail t = catalogueThumbnail(path, false);
        QFile::remove(path);
        if (t.image.isEmpty()) {
            Bench::complain(QStringLiteral("cannot make a thumbnail"));
            return 1;
        }
        thumbnails.append(t.image);
    }

    Result<std::unique_ptr<Catalogue>> opened = context.openCatalogue();
    if (!opened) {
        Bench::complain(opened.failure().description);
        return 1;
    }
    Catalogue &catalogue = *opened.value();
    QElapsedTimer timer;
    timer.start();
    CatalogueBatch batch(catalogue);
    for (int i = 0; i < photos; ++i) {
        const QString name = QStringLiteral("IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
        const QString path = joinPath(album, name);
        QFile f(path);
        if (!f.exists()) {
            if (!f.open(QIODevice::WriteOnly)) {
                return 1;
            }
            f.write(jpegs.at(i % kVariants));
            f.close();
        }
        const QDateTime modified = QFileInfo(path).lastModified();
        const Result<qint64> added = catalogue.addRecord({album,
                                                          name,
                                                          catalogueDate(modified),
                                                          catalogueTime(modified),
                                                          thumbnails.at(i % kVariants)});
        if (!added) {
            Bench::complain(added.failure().description);
            return 1;
        }
    }
    // Records of other albums, a thousand an album, written after the album's own.
    for (int i = 0; i < others; ++i) {
        const Result<qint64> added = catalogue.addRecord(
            {QStringLiteral("/elsewhere/album%1").arg(i / 1000, 4, 10, QLatin1Char('0')),
             QStringLiteral("IMG_%1.jpg").arg(i % 1000, 6, 10, QLatin1Char('0')),
             QStringLiteral("01/02/2003"),
             QStringLiteral("04:05"),
             thumbnails.at(i % kVariants)});
        if (!added) {
            Bench::complain(added.failure().description);
            return 1;
        }
    }
    if (!batch.commit()) {
        Bench::complain(QStringLiteral("cannot commit"));
        return 1;
    }
    Bench::say(QStringLiteral("album=%1 photos=%2 other_records=%3 seconds=%4 catalogue=%5")
                   .arg(album)
                   .arg(photos)
                   .arg(others)
                   .arg(timer.nsecsElapsed() / 1e9, 0, 'f', 1)
                   .arg(catalogueName(context)));
    return 0;
}
