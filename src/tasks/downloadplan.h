#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "cardidentity.h"
#include "downloadjournal.h"
#include "failure.h"
#include "mediadownload.h"

/// What a download finds about one photo of a card.
enum class PhotoStatus {
    /// Neither the journal nor the album holds its content: it is copied.
    New,
    /// The journal holds a photo of this card with the same content: a download copied it before.
    AlreadyDownloaded,
    /// A file of the album holds the same content (under any name): it is not copied again
    /// under a prefixed name.
    AlreadyInAlbum,
};

struct PlannedPhoto
{
    /// The photo's path as the card's path list gives it.
    QString path;
    /// Where it lies from the card's root (empty when it has no such path).
    QString cardPath;
    /// -1 when the photo could not be looked at (it is planned as new: its copy will say why).
    qint64 size = -1;
    QDateTime modified;
    /// SHA-256 of the content when it had to be read, else empty.
    QByteArray hash;
    PhotoStatus status = PhotoStatus::New;
    /// AlreadyInAlbum: the album's file that holds the same content.
    QString albumFile;
    /// AlreadyDownloaded: the album the journal says the earlier copy went to.
    QString downloadedTo;
};

/// Which photos of a card a download copies.
struct DownloadPlan
{
    /// Every photo of the path list, in its order.
    QList<PlannedPhoto> photos;
    /// Why the journal could not be read, when it could not (every photo then counts as new
    /// unless the album holds it); the caller logs it.
    std::optional<Failure> journalFailure;
    /// The plan was stopped before every candidate was read; it must not be acted on.
    bool cancelled = false;

    int found() const { return int(photos.size()); }
    int count(PhotoStatus status) const;
    int fresh() const { return count(PhotoStatus::New); }

    /// The photos to copy as a path list in ListFiles's shape (entry 0 empty, photos at 1..n,
    /// empty when there is none): the new ones, or every photo when everything is true (the
    /// user chose to download everything again).
    QStringList pathList(bool everything = false) const;
};

/// Content hashes of a card's photos, kept between the plans of one download (before the album
/// is chosen and after) so no photo is read twice. A hash is reused only while the file's size
/// and modification time are what they were when it was read.
class CardHashes
{
public:
    /// The content hash of the file at path, read now or earlier.
    Result<QByteArray> hashOf(const QString &path, qint64 size, const QDateTime &modified);
    /// How many files were read so far.
    int reads() const { return m_reads; }

private:
    struct Known
    {
        qint64 size = 0;
        qint64 modifiedMs = 0;
        QByteArray hash;
    };
    QHash<QString, Known> m_known;
    int m_reads = 0;
};

struct PlanOptions
{
    /// Hashes kept from an earlier plan of the same card (may be null).
    CardHashes *hashes = nullptr;
    /// Read before each photo is hashed; true stops the plan (DownloadPlan::cancelled).
    std::function<bool()> cancelled;
    /// Called after each photo is looked at, with how many of how many.
    std::function<void(int, int)> progressed;
    /// A photo whose path on the card, size and modification time are exactly those of a
    /// journal record counts as downloaded before without being read: a count that is cheap
    /// for a card of thousands of photos, for the question asked when the card arrives. The
    /// plan a download acts on reads every candidate.
    bool trustJournalPaths = false;
};

/// Sorts the photos of pathList (a card's path list as listCardPhotos gives it) into new ones,
/// ones a download copied before (journal's records of card, when journal is given) and ones
/// albumFolder holds already (when it is given; only its own files, not its subfolders). A
/// photo counts as known only when its content hash equals a known one: the same name with
/// other content is new, the same content under another name is not. Only candidates are read:
/// files of the same size whose modification times agree (exactly, or shifted by whole quarter
/// hours up to a day: a card keeps local times, and is read under another time zone after a
/// journey). Never writes.
DownloadPlan planDownload(const QStringList &pathList,
                          const CardIdentity &card,
                          DownloadJournal *journal,
                          const QString &albumFolder,
                          const PlanOptions &options = {});

/// The journal's records for the verified copies of a download into albumPath: the card's key,
/// each photo's path on the card, its size and modification time (the copy keeps the original's)
/// and the hash its copy was verified with, and when. Copies whose photo has no path on the card
/// are left out.
QList<JournalEntry> journalEntries(const CardIdentity &card,
                                   const QList<VerifiedCopy> &copies,
                                   const QString &albumPath,
                                   const QDateTime &when = QDateTime::currentDateTimeUtc());

/// What the download says about a plan.
namespace DownloadPlanText {
/// How many of the card's photos are new, for example "12 of 140 photos on it are new."; empty
/// for a card without photos.
QString newPhotosLine(const DownloadPlan &plan);
/// The question when a card arrives: DownloadText::mediaConnectionQuestion() word for word, then
/// newPhotosLine() on a line of its own.
QString arrivalQuestion(const DownloadPlan &plan);
/// The choice that copies every photo of the card again, those downloaded before included.
QString downloadAgainChoice();
} // namespace DownloadPlanText
