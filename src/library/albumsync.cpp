#include "albumsync.h"

#include <optional>

#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include "catalogue.h"
#include "cataloguebuilder.h"
#include "filename.h"
#include "joinpath.h"
#include "listfiles.h"
#include "safefile.h"

namespace {

const QString kTag = QStringLiteral("modMain - DatabaseSyncAndRead");

/// The key names are matched under: exact, or folded when the file system ignores case.
QString nameKey(const QString &name)
{
    return catalogueNameCaseSensitivity() == Qt::CaseSensitive ? name : name.toCaseFolded();
}

/// Whether a stored date or time reads as the file's text. Records the builder wrote hold the
/// very text; only others are read through normalised (the slow part of a large album's sync).
bool sameStoredText(const QString &stored,
                    const QString &fileText,
                    QString (*normalised)(const QString &))
{
    return stored == fileText || normalised(stored) == fileText;
}

/// Matches the album's records (syncRecords, at least one) with the photos of its folder and
/// writes the changes in one batch.
AlbumSyncOutcome syncRecordsWithFolder(Catalogue &catalogue,
                                       const LibraryContext &context,
                                       const QString &albumPath,
                                       const QList<CatalogueRecord> &records)
{
    AlbumSyncOutcome outcome;
    QHash<qint64, QString> refreshed;
    QList<qint64> deletedIds;
    // The oldest record of each name is the one a photo is matched to (records come in name
    // order, oldest first among equal names).
    QHash<QString, qsizetype> firstRecordOfName;
    for (qsizetype r = 0; r < records.size(); ++r) {
        const QString key = nameKey(records.at(r).imgName);
        if (!firstRecordOfName.contains(key)) {
            firstRecordOfName.insert(key, r);
        }
    }

    const QStringList paths = ListFiles(albumPath, false, context.PictureExtensions, context.log);
    QList<bool> found(records.size(), false);
    QList<BuildEntry> toBuild;
    for (qsizetype i = 1; i < paths.size(); ++i) {
        const auto hit = firstRecordOfName.constFind(nameKey(fileNameOf(paths.at(i))));
        if (hit == firstRecordOfName.constEnd() || found.at(*hit)) {
            // No record yet (or a second file matching a record already claimed on a file
            // system that ignores case): catalogue it.
            if (hit == firstRecordOfName.constEnd()) {
                toBuild.append({paths.at(i), std::nullopt});
            }
            continue;
        }
        const CatalogueRecord &record = records.at(*hit);
        found[*hit] = true;
        const std::optional<FileName::Status> status = FileName::status(paths.at(i));
        const QDateTime modified = status ? status->modified : QDateTime();
        if (!sameStoredText(record.imgDate, catalogueDate(modified), normalisedCatalogueDate)
            || !sameStoredText(record.imgTime, catalogueTime(modified), normalisedCatalogueTime)) {
            toBuild.append({paths.at(i), record.imgID});
            refreshed.insert(record.imgID, normalisedCatalogueDate(catalogueDate(modified)));
        }
    }

    CatalogueBatch batch(catalogue);
    if (!batch.started()) {
        context.log.error(kTag, batch.started().failure());
        return outcome;
    }
    if (!toBuild.isEmpty()) {
        const Result<BuildSummary> built =
            writeCatalogueRecords(catalogue, context, albumPath, toBuild, nullptr, false);
        if (!built) {
            // Logged by the builder; the batch is rolled back, so the album stays as it was.
            return outcome;
        }
    }
    // Records of vanished files and every record of a name beyond its oldest one.
    for (qsizetype r = 0; r < records.size(); ++r) {
        if (found.at(r)) {
            continue;
        }
        context.pump();
        const Result<void> deleted = catalogue.deleteRecord(records.at(r).imgID);
        if (!deleted) {
            context.log.error(kTag, deleted.failure());
            return outcome;
        }
        deletedIds.append(records.at(r).imgID);
    }
    const Result<void> committed = batch.commit();
    if (!committed) {
        context.log.error(kTag, committed.failure());
        return outcome;
    }
    for (const BuildEntry &entry : std::as_const(toBuild)) {
        if (!entry.refreshRecord) {
            ++outcome.added;
        }
    }
    outcome.refreshed = std::move(refreshed);
    outcome.deleted = std::move(deletedIds);
    outcome.ok = true;
    return outcome;
}

struct AlbumRecords
{
    std::unique_ptr<Catalogue> catalogue;
    QList<CatalogueRecord> records;
};

/// The album's records, read for a sync, or nothing (logged) when the folder or the catalogue
/// cannot be read. Our own temporary files that a crashed copy left in the folder go first.
std::optional<AlbumRecords> readAlbumRecords(const LibraryContext &context,
                                             const QString &albumPath)
{
    // An album on unmounted media or a folder that cannot be read lists no photos: its records
    // must not be taken for records of vanished photos and deleted.
    if (!FileName::isDir(albumPath)) {
        context.log.error(kTag, Failures::pathNotFound());
        return std::nullopt;
    }
    if (!FileName::isReadableDir(albumPath)) {
        context.log.error(kTag, Failures::permissionDenied());
        return std::nullopt;
    }
    removeStaleTemporaries(albumPath);
    Result<std::unique_ptr<Catalogue>> opened = context.openCatalogue();
    if (!opened) {
        context.log.error(kTag, opened.failure());
        return std::nullopt;
    }
    Result<QList<CatalogueRecord>> read = opened.value()->syncRecords(albumPath);
    if (!read) {
        context.log.error(kTag, read.failure());
        return std::nullopt;
    }
    return AlbumRecords{std::move(opened.value()), std::move(read.value())};
}

} // namespace

QString categorizeQuestionText()
{
    return QStringLiteral("\nWould you like to Categorize this Album ?\n"
                          "Categorizing an Album speeds thumbnail load time by 500%\n"
                          "and you can search all your albums for specific photos.");
}

bool DatabaseSyncAndRead(const LibraryContext &context,
                         const QString &albumPath,
                         const std::function<bool()> &askCategorize,
                         BuilderProgress *progress)
{
    std::optional<AlbumRecords> album = readAlbumRecords(context, albumPath);
    if (!album) {
        return false;
    }
    Catalogue &catalogue = *album->catalogue;
    const QList<CatalogueRecord> &records = album->records;

    if (records.isEmpty()) {
        if (!askCategorize || !askCategorize()) {
            return false;
        }
        const QStringList paths =
            ListFiles(albumPath, false, context.PictureExtensions, context.log);
        QList<BuildEntry> entries;
        for (qsizetype i = 1; i < paths.size(); ++i) {
            entries.append({paths.at(i), std::nullopt});
        }
        const Result<BuildSummary> built =
            writeCatalogueRecords(catalogue, context, albumPath, entries, progress, false);
        // A catalogue that took none of the album's photos cannot show the album.
        return built.ok() && (entries.isEmpty() || built.value().written > 0);
    }

    return syncRecordsWithFolder(catalogue, context, albumPath, records).ok;
}

AlbumSyncOutcome syncAlbumRecords(LibraryContext context, const QString &albumPath)
{
    context.processEvents = nullptr;
    AlbumSyncOutcome outcome;
    std::optional<AlbumRecords> album = readAlbumRecords(context, albumPath);
    if (!album) {
        return outcome;
    }
    if (album->records.isEmpty()) {
        // Moved away or deleted meanwhile by another feature: there is nothing to match.
        outcome.ok = true;
        return outcome;
    }
    return syncRecordsWithFolder(*album->catalogue, context, albumPath, album->records);
}

AlbumSyncJob::AlbumSyncJob(const LibraryContext &context, const QString &albumPath, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_albumPath(albumPath)
{
    connect(&m_watcher, &QFutureWatcher<AlbumSyncOutcome>::finished, this, [this] {
        Q_EMIT finished(m_watcher.result());
    });
}

void AlbumSyncJob::start()
{
    if (isRunning()) {
        return;
    }
    m_watcher.setFuture(QtConcurrent::run(syncAlbumRecords, m_context, m_albumPath));
}

bool AlbumSyncJob::isRunning() const
{
    return m_watcher.isRunning();
}
