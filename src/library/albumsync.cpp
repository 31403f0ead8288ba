#include "albumsync.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <QHash>

#include "catalogue.h"
#include "cataloguebuilder.h"
#include "filename.h"
#include "joinpath.h"
#include "listfiles.h"
#include "namepool.h"
#include "pooledtask.h"
#include "safefile.h"

namespace {

const QString kTag = QStringLiteral("modMain - DatabaseSyncAndRead");

/// Whether a stored date or time reads as the file's text. Records the builder wrote hold the
/// very text; only others are read through normalised.
bool sameStoredText(const QString &stored,
                    const QString &fileText,
                    QString (*normalised)(const QString &))
{
    return stored == fileText || normalised(stored) == fileText;
}

/// The photos of an album folder by name, looked up the way records are matched to them
/// (exactly, or without regard to case where the file system ignores it). Holds each name as
/// the bytes the file system gave, in a pool, their order sorted, and one mark per photo for
/// whether a record was matched to it: some twenty bytes a photo.
class FolderPhotos
{
public:
    FolderPhotos(const QString &folder, const LibraryContext &context)
        : m_case(catalogueNameCaseSensitivity())
    {
        forEachPhotoName(folder,
                         context.PictureExtensions,
                         context.log,
                         [this](const QString &, QByteArrayView bytes) {
                             if (const std::optional<NamePool::Handle> name = m_names.add(bytes)) {
                                 m_photos.append(*name);
                             }
                         });
        // Equal names (a file system that ignores case) stay in listing order.
        std::stable_sort(m_photos.begin(),
                         m_photos.end(),
                         [this](NamePool::Handle a, NamePool::Handle b) {
                             return compare(m_names.at(a), m_names.at(b)) < 0;
                         });
        m_matched.resize(static_cast<size_t>(m_photos.size()), false);
    }

    qsizetype size() const { return m_photos.size(); }
    QString name(qsizetype i) const { return FileName::fromBytes(bytes(i)); }
    bool isMatched(qsizetype i) const { return m_matched[static_cast<size_t>(i)]; }
    void setMatched(qsizetype i) { m_matched[static_cast<size_t>(i)] = true; }

    /// The first photo of this name, or -1.
    qsizetype find(const QString &name) const
    {
        // A text no file name decodes to names no photo.
        const std::optional<QByteArray> key = exactFileNameBytes(name);
        if (!key) {
            return -1;
        }
        const auto at = std::lower_bound(m_photos.cbegin(),
                                         m_photos.cend(),
                                         QByteArrayView(*key),
                                         [this](NamePool::Handle a, QByteArrayView b) {
                                             return compare(m_names.at(a), b) < 0;
                                         });
        return at != m_photos.cend() && compare(m_names.at(*at), *key) == 0 ? at - m_photos.cbegin()
                                                                            : -1;
    }

    /// Whether photo i has the name of the photo before it (letter case ignored where the file
    /// system ignores it).
    bool sameNameAsPrevious(qsizetype i) const
    {
        return i > 0 && compare(bytes(i), bytes(i - 1)) == 0;
    }

private:
    QByteArrayView bytes(qsizetype i) const { return m_names.at(m_photos.at(i)); }

    /// Byte order where names are compared exactly (equal bytes are equal names); the texts'
    /// order without regard to case otherwise.
    int compare(QByteArrayView a, QByteArrayView b) const
    {
        if (m_case == Qt::CaseSensitive) {
            return a.compare(b);
        }
        return FileName::fromBytes(a).compare(FileName::fromBytes(b), Qt::CaseInsensitive);
    }

    NamePool m_names;
    QList<NamePool::Handle> m_photos;
    Qt::CaseSensitivity m_case;
    std::vector<bool> m_matched;
};

/// Matches the album's records with the photos of its folder as they stream from the
/// catalogue, and writes the changes in one batch. What is kept in memory is the folder's names
/// and the changes; the records themselves pass one at a time. Nothing is written when nothing
/// changed.
AlbumSyncOutcome
syncRecordsWithFolder(Catalogue &catalogue, const LibraryContext &context, const QString &albumPath)
{
    AlbumSyncOutcome outcome;
    FolderPhotos photos(albumPath, context);
    QHash<qint64, QString> refreshed;
    QList<BuildEntry> toBuild;
    QList<qint64> toDelete;
    // Records come in name order, the oldest first among equal names: the first record of a
    // name is the one its photo is matched to, every other record of it goes.
    const Result<qsizetype> listed = catalogue.syncListing(albumPath, [&](CatalogueRecord &record) {
        const qsizetype i = photos.find(record.imgName);
        if (i < 0 || photos.isMatched(i)) {
            toDelete.append(record.imgID);
            return true;
        }
        photos.setMatched(i);
        const QString path = joinPath(albumPath, photos.name(i));
        const std::optional<FileName::Status> status = FileName::status(path);
        const QDateTime modified = status ? status->modified : QDateTime();
        if (!sameStoredText(record.imgDate, catalogueDate(modified), normalisedCatalogueDate)
            || !sameStoredText(record.imgTime, catalogueTime(modified), normalisedCatalogueTime)) {
            toBuild.append({path, record.imgID});
            refreshed.insert(record.imgID, normalisedCatalogueDate(catalogueDate(modified)));
        }
        return true;
    });
    if (!listed) {
        context.log.error(kTag, listed.failure());
        return outcome;
    }
    // Photos without a record get one. Where the file system ignores case, a second photo of a
    // name whose first was matched is left as it is.
    bool groupMatched = false;
    for (qsizetype i = 0; i < photos.size(); ++i) {
        if (!photos.sameNameAsPrevious(i)) {
            groupMatched = photos.isMatched(i);
        }
        if (!groupMatched) {
            toBuild.append({joinPath(albumPath, photos.name(i)), std::nullopt});
        }
    }

    if (toBuild.isEmpty() && toDelete.isEmpty()) {
        outcome.ok = true;
        return outcome;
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
    for (const qint64 id : std::as_const(toDelete)) {
        const Result<void> deleted = catalogue.deleteRecord(id);
        if (!deleted) {
            context.log.error(kTag, deleted.failure());
            return outcome;
        }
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
    outcome.deleted = std::move(toDelete);
    outcome.ok = true;
    return outcome;
}

struct OpenedAlbum
{
    std::unique_ptr<Catalogue> catalogue;
    qsizetype records = 0;
};

/// The catalogue opened for a sync of the album and how many records the album has, or nothing
/// (logged) when the folder or the catalogue cannot be read. Our own temporary files that a
/// crashed copy left in the folder go first.
std::optional<OpenedAlbum> openAlbum(const LibraryContext &context, const QString &albumPath)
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
    const Result<qsizetype> counted = opened.value()->albumRecordCount(albumPath);
    if (!counted) {
        context.log.error(kTag, counted.failure());
        return std::nullopt;
    }
    return OpenedAlbum{std::move(opened.value()), counted.value()};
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
    std::optional<OpenedAlbum> album = openAlbum(context, albumPath);
    if (!album) {
        return false;
    }
    Catalogue &catalogue = *album->catalogue;

    if (album->records == 0) {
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

    return syncRecordsWithFolder(catalogue, context, albumPath).ok;
}

AlbumSyncOutcome syncAlbumRecords(LibraryContext context, const QString &albumPath)
{
    AlbumSyncOutcome outcome;
    std::optional<OpenedAlbum> album = openAlbum(context, albumPath);
    if (!album) {
        return outcome;
    }
    if (album->records == 0) {
        // Moved away or deleted meanwhile by another feature: there is nothing to match.
        outcome.ok = true;
        return outcome;
    }
    return syncRecordsWithFolder(*album->catalogue, context, albumPath);
}

AlbumSyncJob::AlbumSyncJob(const LibraryContext &context, const QString &albumPath, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_albumPath(albumPath)
{}

void AlbumSyncJob::start()
{
    if (m_running) {
        return;
    }
    m_running = true;
    runPooledThen<AlbumSyncOutcome>(
        this,
        [context = m_context, albumPath = m_albumPath] {
            return syncAlbumRecords(context, albumPath);
        },
        [this](AlbumSyncOutcome outcome) {
            m_running = false;
            Q_EMIT finished(outcome);
        });
}

bool AlbumSyncJob::isRunning() const
{
    return m_running;
}
