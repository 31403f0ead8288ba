#include "cataloguebuilder.h"

#include <cmath>

#include <QElapsedTimer>
#include <QFileInfo>

#include "catalogue.h"
#include "exivadapter.h"
#include "filename.h"
#include "imageman.h"
#include "joinpath.h"
#include "listfiles.h"
#include "orderedpool.h"

namespace {

const QString kTag = QStringLiteral("modMain - ResizeAndWriteImagesToDatabase");

/// No box is larger than 146 pixels on a side (a picture of 49..146 pixels keeps its size; from
/// 147 pixels up the divisor is at least 2), so a reduced decode of at least this size in both
/// directions loses nothing.
constexpr int kDecodeHintPixels = 147;

/// JPEG quality of the stored thumbnails.
constexpr int kThumbnailQuality = 75;

/// What a worker made of one photo.
struct BuiltPhoto
{
    bool fileFound = false;
    QString name;
    QString date;
    QString time;
    CatalogueThumbnail thumbnail;
};

// Loads the photo for its thumbnail: from the camera's own preview when allowed and it covers
// the photo's box, else decoded from the photo.
Result<void> loadForThumbnail(ImageMan &engine, const QString &path, bool usePreview)
{
    const QSize hint(kDecodeHintPixels, kDecodeHintPixels);
    if (!usePreview) {
        return engine.setPicture(path, hint);
    }
    const Result<void> loaded = engine.setThumbnailPicture(path, hint, ThumbnailBoxPixels);
    if (loaded && engine.isFromPreview()) {
        const QSize box = thumbnailBox(engine.imageWidth(), engine.imageHeight()).pixels();
        const QSize held = engine.image().size();
        if (qMax(held.width(), held.height()) < qMax(box.width(), box.height())) {
            return engine.setPicture(path, hint);
        }
    }
    return loaded;
}

} // namespace

CatalogueThumbnail catalogueThumbnail(const QString &path, bool usePreview)
{
    CatalogueThumbnail made;
    ImageMan engine;
    const Result<void> loaded = loadForThumbnail(engine, path, usePreview);
    if (!loaded) {
        made.pictureFailure = loaded.failure();
        return made;
    }
    engine.setQuality(kThumbnailQuality);
    const ThumbnailBox box = thumbnailBox(engine.imageWidth(), engine.imageHeight());
    const Result<void> fitted = engine.fitInto(box.pixels());
    if (!fitted) {
        made.pictureFailure = fitted.failure();
        return made;
    }
    Result<QByteArray> stored = encodeThumbnail(engine);
    if (stored) {
        made.image = std::move(stored.value());
    } else {
        made.encodeFailure = stored.failure();
    }
    return made;
}

namespace {

BuiltPhoto buildPhoto(const QString &path, bool usePreview)
{
    BuiltPhoto built;
    const QFileInfo info(path);
    built.name = info.fileName();
    built.thumbnail = catalogueThumbnail(path, usePreview);
    // The date is read after decoding so that it is the date of the picture just stored.
    const std::optional<FileName::Status> after = FileName::status(path);
    built.fileFound = after && after->isFile;
    if (built.fileFound) {
        const QDateTime modified = after->modified;
        built.date = catalogueDate(modified);
        built.time = catalogueTime(modified);
    }
    return built;
}

/// The builder's write batches. A run that owns its batches commits them as it goes, so a run
/// that is killed keeps what it committed and other writers get their turn between batches;
/// inside a batch its caller opened the records join that batch and nothing is committed here.
class RunningBatch
{
public:
    explicit RunningBatch(Catalogue &catalogue)
        : m_catalogue(catalogue)
        , m_owner(!catalogue.isInBatch())
    {
        m_batch.emplace(catalogue);
        m_clock.start();
    }

    const Result<void> &started() const { return m_batch->started(); }

    /// Counts one record written; after kCatalogueBatchRecords of them, or after
    /// kCatalogueBatchMilliseconds, commits them and opens the next batch.
    Result<void> recordWritten()
    {
        ++m_pending;
        if (!m_owner
            || (m_pending < kCatalogueBatchRecords
                && m_clock.elapsed() < kCatalogueBatchMilliseconds)) {
            return {};
        }
        const Result<void> committed = commit();
        m_batch.emplace(m_catalogue);
        m_clock.restart();
        return committed.ok() ? m_batch->started() : committed;
    }

    /// Commits what the open batch holds (nothing to do when it failed to start).
    Result<void> commit()
    {
        m_pending = 0;
        if (!m_batch->started()) {
            return {};
        }
        return m_batch->commit();
    }

private:
    Catalogue &m_catalogue;
    bool m_owner;
    std::optional<CatalogueBatch> m_batch;
    QElapsedTimer m_clock;
    int m_pending = 0;
};

Result<void> writeRecord(Catalogue &catalogue,
                         const std::optional<qint64> &refreshRecord,
                         const CatalogueEntry &record)
{
    if (refreshRecord) {
        return catalogue.updateRecord(*refreshRecord, record);
    }
    const Result<qint64> added = catalogue.addRecord(record);
    return added ? Result<void>() : Result<void>(added.failure());
}

} // namespace

int roundHalfToEven(double x)
{
    return static_cast<int>(std::nearbyint(x));
}

QSize ThumbnailBox::pixels() const
{
    // Small tolerance: 1200 / 12 must stay 100, not become 99.
    const int w = static_cast<int>(std::floor(width + 1e-9));
    const int h = static_cast<int>(std::floor(height + 1e-9));
    return QSize(std::max(1, w), std::max(1, h));
}

ThumbnailBox thumbnailBox(int widthPixels, int heightPixels)
{
    ThumbnailBox box;
    if (widthPixels <= 0 || heightPixels <= 0) {
        return box;
    }
    if (widthPixels >= heightPixels) {
        box.width = ThumbnailBoxPixels;
        box.height = ThumbnailBoxPixels;
    }
    if (heightPixels >= widthPixels) {
        // A picture under 49 pixels high rounds to a divisor of 0; it keeps its own size.
        const int k = std::max(1, roundHalfToEven(heightPixels / double(ThumbnailBoxPixels)));
        box.divisor = k;
        box.width = widthPixels / double(k);
        box.height = roundHalfToEven(heightPixels / double(k));
    }
    return box;
}

namespace {

/// n with at least width digits, zero-padded. Written out because album sync formats the date
/// of every photo of an album each time the album opens.
void appendPadded(QString &out, int n, int width)
{
    const QString digits = QString::number(n);
    for (qsizetype i = digits.size(); i < width; ++i) {
        out.append(QLatin1Char('0'));
    }
    out.append(digits);
}

} // namespace

QString catalogueDate(const QDateTime &modified)
{
    const QDate date =
        modified.timeSpec() == Qt::LocalTime ? modified.date() : modified.toLocalTime().date();
    QString text;
    text.reserve(10);
    appendPadded(text, date.month(), 2);
    text.append(QLatin1Char('/'));
    appendPadded(text, date.day(), 2);
    text.append(QLatin1Char('/'));
    appendPadded(text, date.year(), 4);
    return text;
}

QString catalogueTime(const QDateTime &modified)
{
    const QTime time =
        modified.timeSpec() == Qt::LocalTime ? modified.time() : modified.toLocalTime().time();
    QString text;
    text.reserve(5);
    appendPadded(text, time.hour(), 2);
    text.append(QLatin1Char(':'));
    appendPadded(text, time.minute(), 2);
    return text;
}

QString normalisedCatalogueDate(const QString &stored)
{
    const QDate date = QDate::fromString(stored.trimmed(), QStringLiteral("M/d/yyyy"));
    return date.isValid() ? date.toString(QStringLiteral("MM/dd/yyyy")) : stored;
}

QString normalisedCatalogueTime(const QString &stored)
{
    const QTime time = QTime::fromString(stored.trimmed(), QStringLiteral("H:m"));
    return time.isValid() ? time.toString(QStringLiteral("HH:mm")) : stored;
}

namespace CatalogueBuilderText {

QString categorizingCaption(int i, int n)
{
    return QStringLiteral("Categorizing Photo ") + QString::number(i) + QStringLiteral(" of ")
        + QString::number(n);
}

QString initialCaption()
{
    return categorizingCaption(1, 1);
}

QString message(bool firstCatalogue)
{
    if (firstCatalogue) {
        return QStringLiteral("\nCreating Glimmerbook Database ready for use.\n\n"
                              "Please wait..............");
    }
    return QStringLiteral("\nCategorizing your Album. Please wait.................\n"
                          "(This will speed all future thumbnail load time by up to 500 times\n"
                          " and allow searching for photos in your albums.)");
}

} // namespace CatalogueBuilderText

Result<BuildSummary> writeCatalogueRecords(Catalogue &catalogue,
                                           const LibraryContext &context,
                                           const QString &albumPath,
                                           const QList<BuildEntry> &entries,
                                           BuilderProgress *progress,
                                           bool firstCatalogue)
{
    const int n = static_cast<int>(entries.size());
    if (progress) {
        progress->begin(n, firstCatalogue);
    }
    BuildSummary summary;
    std::optional<Failure> refused;
    RunningBatch batch(catalogue);
    if (!batch.started()) {
        context.log.error(kTag, batch.started().failure());
    }

    // Workers read the photos' metadata: the library is set up before the first one starts.
    ExivAdapter::startLibrary();
    const std::function<BuiltPhoto(int)> work = [&entries, &context](int i) {
        return buildPhoto(entries.at(i).filePath, context.usePreview);
    };
    const std::function<bool(int, BuiltPhoto &)> deliver = [&](int i, BuiltPhoto &built) {
        if (context.isStopRequested()) {
            // The program is closing: the records written so far are kept.
            return false;
        }
        if (progress) {
            progress->advance(i + 1, n);
        }
        const BuildEntry &entry = entries.at(i);
        if (built.thumbnail.pictureFailure) {
            context.log.error(kTag, *built.thumbnail.pictureFailure);
        }
        if (built.thumbnail.encodeFailure) {
            context.log.error(u"modmain - SetImage", *built.thumbnail.encodeFailure);
        }
        if (!built.fileFound) {
            // The photo left the folder while the run went on: a record would point at nothing.
            if (!built.thumbnail.pictureFailure) {
                context.log.error(kTag, Failures::fileNotFound());
            }
            ++summary.missing;
            return true;
        }
        const CatalogueEntry record{albumPath,
                                    built.name,
                                    built.date,
                                    built.time,
                                    built.thumbnail.image};
        const Result<void> written = writeRecord(catalogue, entry.refreshRecord, record);
        if (!written) {
            // The catalogue refuses writes (locked, read-only, full): every further photo would
            // wait for it and fail the same way, so the run stops here.
            context.log.error(kTag, written.failure());
            ++summary.failed;
            refused = written.failure();
            return false;
        }
        ++summary.written;
        if (built.thumbnail.image.isEmpty()) {
            ++summary.withoutPicture;
        }
        const Result<void> committed = batch.recordWritten();
        if (!committed) {
            // The records of this batch are lost with it; the earlier batches are kept.
            context.log.error(kTag, committed.failure());
            refused = committed.failure();
            return false;
        }
        return true;
    };
    runInOrder<BuiltPhoto>(n, context.workers, work, deliver);

    Result<BuildSummary> result = summary;
    if (refused) {
        result = *refused;
    }
    {
        const Result<void> committed = batch.commit();
        if (!committed) {
            context.log.error(kTag, committed.failure());
            result = committed.failure();
        }
    }
    if (progress) {
        progress->end();
    }
    return result;
}

Result<BuildSummary> ResizeAndWriteImagesToDatabase(const LibraryContext &context,
                                                    const QString &albumPath,
                                                    const QString &fileName,
                                                    bool refreshExisting,
                                                    bool firstCatalogue,
                                                    BuilderProgress *progress)
{
    Result<std::unique_ptr<Catalogue>> opened = context.openCatalogue();
    if (!opened) {
        context.log.error(kTag, opened.failure());
        return opened.failure();
    }
    Catalogue &catalogue = *opened.value();

    const QString single = fileName.trimmed();
    if (single.isEmpty()) {
        const QStringList paths =
            ListFiles(albumPath, false, context.PictureExtensions, context.log);
        QList<BuildEntry> entries;
        entries.reserve(paths.size());
        for (qsizetype i = 1; i < paths.size(); ++i) {
            entries.append({paths.at(i), std::nullopt});
        }
        return writeCatalogueRecords(catalogue,
                                     context,
                                     albumPath,
                                     entries,
                                     progress,
                                     firstCatalogue);
    }

    const QString path = joinPath(albumPath, fileName);
    BuildEntry entry{path, std::nullopt};
    if (refreshExisting) {
        const Result<QList<CatalogueRecord>> records = catalogue.syncRecords(albumPath);
        if (!records) {
            context.log.error(kTag, records.failure());
            return records.failure();
        }
        for (const CatalogueRecord &r : records.value()) {
            if (sameCatalogueName(r.imgName, fileName)) {
                entry.refreshRecord = r.imgID;
                break;
            }
        }
        if (!entry.refreshRecord) {
            context.log.error(kTag, Failures::noCurrentRecord());
            return Failures::noCurrentRecord();
        }
    }
    return writeCatalogueRecords(catalogue, context, albumPath, {entry}, nullptr, false);
}
