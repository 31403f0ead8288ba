#include "mediadownload.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <utility>

#include <QDir>
#include <QHash>
#include <QSet>

#include "appstate.h"
#include "cardidentity.h"
#include "cataloguebuilder.h"
#include "clashname.h"
#include "downloadjournal.h"
#include "downloadplan.h"
#include "filename.h"
#include "joinpath.h"
#include "listfiles.h"
#include "safefile.h"

using namespace Qt::StringLiterals;

namespace {

constexpr auto kHandleTag = u"modMain - HandleMediaFound";
constexpr auto kDeleteTag = u"modMain - DeleteMediaPhotos";
constexpr auto kScanTag = u"modMain - ListFilesPriv";

void countBackupFailure(const Failure &why, BackupFailures &failures)
{
    switch (why.number) {
    case FailureNumber::FileNotFound:
    case FailureNumber::PathNotFound:
        ++failures.missing;
        break;
    case FailureNumber::PermissionDenied:
        ++failures.readOnly;
        break;
    case FailureNumber::DiskFull:
        ++failures.diskFull;
        break;
    case FailureNumber::FileAlreadyExists:
        ++failures.nameTaken;
        break;
    default:
        ++failures.other;
        break;
    }
}

/// The path with every link resolved, or "" when it cannot be resolved.
QByteArray resolved(const QByteArray &path)
{
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.constData(), nullptr),
                                                     &std::free);
    return real ? QByteArray(real.get()) : QByteArray();
}

bool isInside(const QByteArray &path, const QByteArray &root)
{
    return path == root
        || (path.startsWith(root) && (root.endsWith('/') || path[root.size()] == '/'));
}

struct DirCloser
{
    void operator()(DIR *d) const { ::closedir(d); }
};

/// The walk of a card's folders. Folder links are followed only while their target stays on the
/// card: inside the card's folder once every link is resolved, and on the card's own file system.
/// A file system mounted inside the card is not the card either.
class CardWalk
{
public:
    CardWalk(const QStringList &extensions, const ErrorLog &log)
        : m_extensions(extensions)
        , m_log(log)
    {}

    /// Finds the card's root; false when it cannot be opened.
    bool start(const QString &folder)
    {
        m_root = CardRoot::of(folder);
        if (!m_root.isValid()) {
            return false;
        }
        m_visited.insert({m_root.device, m_root.inode});
        return true;
    }

    void walk(const QString &folder, bool includeSubfolders, QStringList &out)
    {
        const QByteArray encoded = FileName::toBytes(folder);
        std::unique_ptr<DIR, DirCloser> dir(::opendir(encoded.constData()));
        if (!dir) {
            m_log.error(kScanTag, Failures::fromErrno(errno));
            return;
        }
        const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
        QStringList subfolders;
        errno = 0;
        while (const dirent *entry = ::readdir(dir.get())) {
            const QString name = FileName::fromBytes(entry->d_name);
            if (name == u"."_s || name == u".."_s) {
                errno = 0;
                continue;
            }
            const QString path = prefix + name;
            if (!FileName::isPlainName(name)) {
                m_log.info(u"Not a plain name, left on the Camera/Media: %1"_s.arg(
                    FileName::display(path)));
                errno = 0;
                continue;
            }
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN || type == DT_LNK) {
                type = typeOnCard(path);
            }
            if (type == DT_REG) {
                if (isPictureFileName(name, m_extensions)) {
                    out.append(path);
                }
            } else if (type == DT_DIR && includeSubfolders) {
                subfolders.append(path);
            }
            errno = 0;
        }
        if (errno != 0) {
            m_log.error(kScanTag, Failures::fromErrno(errno));
        }
        dir.reset();
        for (const QString &sub : std::as_const(subfolders)) {
            const QByteArray encoded = FileName::toBytes(sub);
            struct stat st;
            // Asked again as the folder is entered: a file system mounted on it, or a folder
            // swapped for a link since it was listed, is not the card.
            if (!m_root.holds(encoded) || ::stat(encoded.constData(), &st) != 0) {
                m_log.info(u"Not followed, it leads off the Camera/Media: %1"_s.arg(
                    FileName::display(sub)));
                continue;
            }
            if (m_visited.insert({st.st_dev, st.st_ino}).second) {
                walk(sub, true, out);
            }
        }
    }

    const CardRoot &root() const { return m_root; }

private:
    /// The type of what a link (or an entry of unknown type) leads to, or DT_UNKNOWN when it
    /// leads off the card.
    unsigned char typeOnCard(const QString &path)
    {
        const QByteArray encoded = FileName::toBytes(path);
        struct stat st;
        if (::lstat(encoded.constData(), &st) != 0) {
            return DT_UNKNOWN;
        }
        if (S_ISLNK(st.st_mode)) {
            if (!m_root.holds(encoded)) {
                m_log.info(u"Not followed, it leads off the Camera/Media: %1"_s.arg(
                    FileName::display(path)));
                return DT_UNKNOWN;
            }
            if (::stat(encoded.constData(), &st) != 0) {
                return DT_UNKNOWN;
            }
        }
        return S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }

    const QStringList &m_extensions;
    const ErrorLog &m_log;
    CardRoot m_root;
    std::set<std::pair<dev_t, ino_t>> m_visited;
};

} // namespace

CardRoot CardRoot::of(const QString &folder)
{
    CardRoot root;
    const QByteArray real = resolved(FileName::toBytes(folder));
    struct stat st;
    if (real.isEmpty() || ::stat(real.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return root;
    }
    root.path = real;
    root.device = st.st_dev;
    root.inode = st.st_ino;
    return root;
}

bool CardRoot::holds(const QByteArray &path) const
{
    if (!isValid()) {
        return false;
    }
    struct stat own;
    struct stat target;
    const QByteArray real = resolved(path);
    return !real.isEmpty() && isInside(real, this->path) && ::lstat(path.constData(), &own) == 0
        && own.st_dev == device && ::stat(real.constData(), &target) == 0
        && target.st_dev == device;
}

bool CardRoot::isPresent() const
{
    struct stat st;
    return isValid() && ::stat(path.constData(), &st) == 0 && st.st_dev == device
        && st.st_ino == inode;
}

QStringList listCardPhotos(const QString &folder,
                           bool includeSubfolders,
                           const QStringList &pictureExtensions,
                           const ErrorLog &log)
{
    if (folder.isEmpty() || !FileName::isDir(folder)) {
        log.error(u"modMain - ListFiles", Failures::pathNotFound());
        return {};
    }
    CardWalk walk(pictureExtensions, log);
    if (!walk.start(folder)) {
        log.error(u"modMain - ListFiles", Failures::permissionDenied());
        return {};
    }
    QStringList photos;
    walk.walk(QDir::cleanPath(QDir::current().absoluteFilePath(folder)), includeSubfolders, photos);
    if (photos.isEmpty()) {
        return {};
    }
    photos.prepend(QString());
    return photos;
}

namespace DownloadText {

QString mediaConnectionQuestion()
{
    return u"\nMEDIA CONNECTION DETECTED\nWould you like to download your photos now?"_s;
}

QString noPhotosNotice()
{
    return u"\nNo Photo files were found on the Camera or Card Media."_s;
}

QString downloadingMessage()
{
    return u"\nDownloading Files from media to Album. Please wait................."_s;
}

QString cataloguingMessage()
{
    return u"Cataloging New Photos and optimizing Photo Database For Faster Load Time........Please Wait"_s;
}

QString deleteQuestion()
{
    return u"\nDELETE CAMERA / MEDIA FILES?\nYour photo's have been transferred to your computer.\n"
           u"Would you like to delete your Camera/Media files to make space for new photo's?"_s;
}

QString deleteQuestion(const QString &failedLine)
{
    return u"\nDELETE CAMERA / MEDIA FILES?\n"_s + failedLine
        + u"\nOnly the photos copied to your computer will be deleted.\n"
          u"Would you like to delete your Camera/Media files to make space for new photo's?"_s;
}

QString failedCopiesLine(int failed, int found, const QStringList &reasons)
{
    const QString why = reasons.isEmpty() ? QString() : u" ("_s + reasons.join(u"; "_s) + u')';
    if (failed == 1) {
        return u"1 of %1 photos could not be copied to your computer%2."_s.arg(found).arg(why);
    }
    return u"%1 of %2 photos could not be copied to your computer%3."_s.arg(failed).arg(found).arg(
        why);
}

QString failedBackupsLine(int failed, const QStringList &reasons)
{
    const QString why = reasons.isEmpty() ? QString() : u" ("_s + reasons.join(u"; "_s) + u')';
    if (failed == 1) {
        return u"1 photo could not be copied to the backup folder%1; it stays on the "
               u"Camera/Media."_s.arg(why);
    }
    return u"%1 photos could not be copied to the backup folder%2; they stay on the "
           u"Camera/Media."_s.arg(failed)
               .arg(why);
}

QString mediaGoneNotice(const QString &failedLine)
{
    return u"\nTHE CAMERA/MEDIA WAS REMOVED. Nothing was deleted from it.\n"_s
        + (failedLine.isEmpty() ? u"Your photo's have been transferred to your computer."_s
                                : failedLine);
}

QString deletingMessage()
{
    return u"\nDELETING CAMERA/MEDIA FILES...Please wait.."_s;
}

QString finishedNotice(int keptOnMedium, const QString &failedLine)
{
    QString text = u"\nFINISHED DELETING CAMERA/MEDIA FILES.\n"
                   u"You can unplug your camera or remove media from the reader."_s;
    if (!failedLine.isEmpty()) {
        text += u'\n' + failedLine;
    }
    if (keptOnMedium == 1) {
        text += u"\n1 photo was kept on the Camera/Media because its copy in the Album could "
                u"not be verified."_s;
    } else if (keptOnMedium > 1) {
        text += u"\n%1 photos were kept on the Camera/Media because their copies in the Album "
                u"could not be verified."_s.arg(keptOnMedium);
    }
    return text;
}

QString skippedLine(int downloadedBefore, int inAlbum)
{
    QStringList parts;
    if (downloadedBefore == 1) {
        parts.append(u"1 photo was downloaded before: it was not copied again and stays on the "
                     u"Camera/Media."_s);
    } else if (downloadedBefore > 1) {
        parts.append(u"%1 photos were downloaded before: they were not copied again and stay on "
                     u"the Camera/Media."_s.arg(downloadedBefore));
    }
    if (inAlbum == 1) {
        parts.append(u"1 photo is in the Album already and was not copied again."_s);
    } else if (inAlbum > 1) {
        parts.append(
            u"%1 photos are in the Album already and were not copied again."_s.arg(inAlbum));
    }
    return parts.join(u'\n');
}

bool isRemovable(const QString &description, const QString &sourcePath)
{
    return description.contains(u"REMOVABLE"_s, Qt::CaseInsensitive)
        || sourcePath.contains(u"REMOVABLE"_s, Qt::CaseInsensitive);
}

} // namespace DownloadText

QStringList CopyFailures::reasons() const
{
    QStringList why;
    if (diskFull > 0) {
        why.append(u"the Album's disk is full"_s);
    }
    if (mediaGone > 0) {
        why.append(u"the Camera/Media was removed"_s);
    }
    if (nameTaken > 0) {
        why.append(u"both of a photo's names are taken in the Album"_s);
    }
    if (other > 0) {
        why.append(u"a photo could not be read"_s);
    }
    return why;
}

QStringList BackupFailures::reasons() const
{
    QStringList why;
    if (missing > 0) {
        why.append(u"the backup folder is not there"_s);
    }
    if (readOnly > 0) {
        why.append(u"the backup folder cannot be written"_s);
    }
    if (diskFull > 0) {
        why.append(u"the backup disk is full"_s);
    }
    if (nameTaken > 0) {
        why.append(u"both of a photo's names are taken in the backup folder"_s);
    }
    if (other > 0) {
        why.append(u"a backup copy could not be verified"_s);
    }
    return why;
}

MediaDownload::MediaDownload(AppState &state, LibraryContext context, DownloadQuestions &questions)
    : m_state(state)
    , m_context(std::move(context))
    , m_questions(questions)
    , m_clock([] {
        return QDateTime::currentDateTime();
    })
{}

QList<VerifiedCopy> MediaDownload::copyPhotos(const QStringList &pathList,
                                              const QString &albumFolder,
                                              CopyFailures *failed,
                                              const std::function<void(int, int)> &advanced,
                                              const QString &backupFolder,
                                              BackupFailures *backupFailed)
{
    const int n = int(photoCount(pathList));
    // Names are chosen here, in list order, so the first photo of a name keeps it and later ones
    // get the prefix exactly as if the copies ran one after the other. The copies themselves run
    // on a few threads: each waits for its own flush and read-back. copyNew still never replaces,
    // so a name taken meanwhile by someone else fails that copy instead of overwriting.
    QStringList targets;
    QSet<QString> planned;
    const QDateTime now = m_clock();
    for (int k = 1; k <= n; ++k) {
        const Result<QString> placed =
            placeWithClashPrefix(albumFolder,
                                 fileNameOf(pathList[k]),
                                 now,
                                 [&](const QString &target) -> Result<void> {
                                     if (planned.contains(target) || FileName::exists(target)) {
                                         return Failures::fileAlreadyExists();
                                     }
                                     return {};
                                 });
        targets.append(placed ? placed.value() : QString());
        if (placed) {
            planned.insert(placed.value());
        }
    }
    // The backup copies are named by the same rules in their own folder. A photo that has no
    // album name gets no backup copy either: it stays on the card as it is.
    QStringList backups;
    QSet<QString> plannedBackups;
    for (int k = 1; k <= n && !backupFolder.isEmpty(); ++k) {
        if (targets[k - 1].isEmpty()) {
            backups.append(QString());
            continue;
        }
        const Result<QString> placed = placeWithClashPrefix(
            backupFolder,
            fileNameOf(pathList[k]),
            now,
            [&](const QString &target) -> Result<void> {
                if (plannedBackups.contains(target) || FileName::exists(target)) {
                    return Failures::fileAlreadyExists();
                }
                return {};
            });
        backups.append(placed ? placed.value() : QString());
        if (placed) {
            plannedBackups.insert(placed.value());
        }
    }

    QList<VerifiedCopy> copies;
    // The card the photos come from: a photo that cannot be read once it is gone was lost to
    // the card's removal, not to a fault of its own.
    const CardRoot card =
        n > 0 ? CardRoot::of(pathList[1].left(pathList[1].lastIndexOf(u'/'))) : CardRoot();
    QList<BatchCopy> files;
    for (int k = 1; k <= n; ++k) {
        BatchCopy file;
        file.source = pathList[k];
        if (!targets[k - 1].isEmpty()) {
            file.targets.append(targets[k - 1]);
            if (!backups.isEmpty() && !backups[k - 1].isEmpty()) {
                file.targets.append(backups[k - 1]);
            }
        }
        files.append(file);
    }
    bool stopped = false;
    const auto deliver = [&](int i, BatchCopyResult &result) {
        const Result<CopyCheck> copied =
            result.isEmpty() ? Result<CopyCheck>(Failures::fileAlreadyExists()) : result.first();
        if (copied) {
            VerifiedCopy copy{pathList[i + 1], targets[i], copied.value(), QString()};
            if (!backupFolder.isEmpty()) {
                // The album copy stays whatever happens to the backup copy; only the card
                // keeps the photo when its backup copy is missing.
                const Result<CopyCheck> backedUp = result.size() > 1
                    ? result[1]
                    : Result<CopyCheck>(Failures::fileAlreadyExists());
                if (backedUp && backedUp.value().hash == copy.check.hash) {
                    copy.backup = backups[i];
                } else {
                    const Failure why =
                        backedUp ? Failures::pathFileAccessError() : backedUp.failure();
                    // One line per photo, naming it: it stays on the card.
                    m_context.log.error(
                        kHandleTag,
                        Failure{why.number,
                                u"%1 (backup copy of %2)"_s.arg(why.description,
                                                                FileName::display(copy.source))});
                    if (backupFailed) {
                        countBackupFailure(why, *backupFailed);
                    }
                }
            }
            copies.append(copy);
        } else {
            m_context.log.error(kHandleTag, copied.failure());
            if (failed) {
                const long number = copied.failure().number;
                if (number == FailureNumber::DiskFull) {
                    ++failed->diskFull;
                } else if (number == FailureNumber::FileAlreadyExists) {
                    ++failed->nameTaken;
                } else if (card.isValid() && !card.isPresent()) {
                    ++failed->mediaGone;
                } else {
                    ++failed->other;
                }
            }
        }
        return !stopped;
    };
    // The progress counts the photos as they are written; their checks follow in groups.
    const auto written = [&](int i) {
        if (advanced) {
            advanced(i + 1, n);
        }
        stopped = stopped || stopRequested();
    };
    copyNewBatch(files, copyWorkers(), deliver, written);
    return copies;
}

bool MediaDownload::stopRequested() const
{
    return m_stopRequested && m_stopRequested();
}

int MediaDownload::copyWorkers() const
{
    // Copies mostly wait for the disk, so twice the decoding threads keep it busy.
    return m_context.workers <= 0 ? 0 : m_context.workers * 2;
}

Result<void> MediaDownload::catalogueAlbum(const QString &albumPath, BuilderProgress *progress)
{
    const Result<BuildSummary> built =
        ResizeAndWriteImagesToDatabase(m_context, albumPath, QString(), false, false, progress);
    if (!built) {
        return built.failure();
    }
    return {};
}

DownloadOutcome
MediaDownload::HandleMediaFound(const QString &sourcePath, const QString &description, bool manual)
{
    DownloadOutcome outcome;
    if (!DownloadText::isRemovable(description, sourcePath)) {
        return outcome;
    }
    m_questions.showMainWindow();

    // The flag lives as long as this download, whichever way it ends.
    std::optional<DownloadFlagGuard> prompting;
    // What earlier downloads of this card copied. Without the journal every photo counts as
    // new (the album's own files still keep a photo from being copied twice).
    const CardIdentity cardIdentity = CardIdentity::of(sourcePath);
    std::unique_ptr<DownloadJournal> journal;
    if (Result<std::unique_ptr<DownloadJournal>> opened = m_context.openDownloadJournal()) {
        journal = std::move(opened.value());
    } else {
        m_context.log.error(kHandleTag, opened.failure());
    }
    CardHashes hashes;
    const auto stop = [this] {
        return stopRequested();
    };
    bool everything = false;
    if (!manual) {
        prompting.emplace(m_questions, m_state.MediaPromptActive);
        const QStringList found =
            listCardPhotos(sourcePath, true, m_context.PictureExtensions, m_context.log);
        // A quick count for the question: the journal's records of the same path, size and time
        // are trusted without reading the photos.
        PlanOptions quick;
        quick.hashes = &hashes;
        quick.cancelled = stop;
        quick.trustJournalPaths = true;
        const DownloadPlan known = journal
            ? planDownload(found, cardIdentity, journal.get(), QString(), quick)
            : DownloadPlan();
        const bool seenBefore = known.count(PhotoStatus::AlreadyDownloaded) > 0;
        const bool confirmed = seenBefore
            ? m_questions.confirmDownloadWithChoice(DownloadPlanText::arrivalQuestion(known),
                                                    DownloadPlanText::downloadAgainChoice(),
                                                    &everything)
            : m_questions.confirmDownload(DownloadText::mediaConnectionQuestion());
        if (!confirmed) {
            outcome.end = DownloadEnd::DownloadDeclined;
            return outcome;
        }
        if (photoCount(found) == 0) {
            m_questions.showNotice(DownloadText::noPhotosNotice());
            outcome.end = DownloadEnd::NoPhotos;
            return outcome;
        }
    }

    const std::optional<QString> album = m_questions.chooseAlbum();
    if (!album) {
        outcome.end = DownloadEnd::AlbumNotChosen;
        return outcome;
    }
    outcome.albumPath = QDir::cleanPath(*album);
    const Result<bool> made = makeFolder(outcome.albumPath);
    if (!made) {
        m_context.log.error(kHandleTag, made.failure());
    }

    const QStringList listed =
        listCardPhotos(sourcePath, true, m_context.PictureExtensions, m_context.log);
    outcome.found = int(photoCount(listed));
    m_questions.beginProgress(DownloadText::downloadingMessage(),
                              firstCopyingCaption(),
                              outcome.found);
    // Which photos are new: read again now that the album is known, the card's hashes kept
    // from the question so no photo is read twice.
    PlanOptions full;
    full.hashes = &hashes;
    full.cancelled = stop;
    // A folder chosen by hand is copied whole but for what the album holds already: the user
    // pointed at it on purpose, so what earlier downloads copied is not left out.
    const DownloadPlan plan = planDownload(listed,
                                           cardIdentity,
                                           everything || manual ? nullptr : journal.get(),
                                           everything ? QString() : outcome.albumPath,
                                           full);
    if (plan.journalFailure) {
        m_context.log.error(kHandleTag, *plan.journalFailure);
    }
    const QStringList photos = plan.cancelled ? QStringList() : plan.pathList(everything);
    // A photo the album holds already, same content, counts as copied: its copy is there and
    // was read just now, so the card may give it up like the ones copied in this download.
    QList<VerifiedCopy> alreadyThere;
    if (!everything && !plan.cancelled) {
        for (const PlannedPhoto &photo : plan.photos) {
            if (photo.status == PhotoStatus::AlreadyInAlbum) {
                VerifiedCopy copy;
                copy.source = photo.path;
                copy.target = photo.albumFile;
                copy.check.size = photo.size;
                copy.check.hash = photo.hash;
                alreadyThere.append(copy);
                m_context.log.info(u"Already in the Album, not copied again: %1 (%2)"_s.arg(
                    FileName::display(photo.path),
                    FileName::display(photo.albumFile)));
            } else if (photo.status == PhotoStatus::AlreadyDownloaded) {
                m_context.log.info(u"Downloaded before, not copied again: %1"_s.arg(
                    FileName::display(photo.path)));
            }
        }
        outcome.skippedBefore = plan.count(PhotoStatus::AlreadyDownloaded);
        outcome.skippedInAlbum = plan.count(PhotoStatus::AlreadyInAlbum);
    }
    const CardRoot card = CardRoot::of(sourcePath);
    const int toCopy = int(photoCount(photos));
    outcome.copies = copyPhotos(
        photos,
        outcome.albumPath,
        &outcome.failures,
        [this](int k, int n) {
            m_questions.advance(k, n, copyingCaption(k, n));
        },
        m_backupFolder,
        &outcome.backupFailures);
    if (journal) {
        // Only verified copies are recorded; a download killed before this line is still safe:
        // its copies are in the album, which the next plan reads.
        const Result<void> recorded =
            journal->record(journalEntries(cardIdentity, outcome.copies, outcome.albumPath));
        if (!recorded) {
            m_context.log.error(kHandleTag, recorded.failure());
        }
    }
    // What the card may give up: photos whose every copy was verified (with a backup folder,
    // the backup copy too), and those the album held already.
    QList<VerifiedCopy> wipeable;
    for (const VerifiedCopy &copy : std::as_const(outcome.copies)) {
        if (m_backupFolder.isEmpty() || !copy.backup.isEmpty()) {
            wipeable.append(copy);
        }
    }
    wipeable.append(alreadyThere);
    outcome.copies.append(alreadyThere);
    outcome.failedCopies = outcome.failures.total();
    const int failedBackups = outcome.backupFailures.total();
    // Never "every photo was transferred" when some were not.
    QStringList failedLines;
    if (outcome.failedCopies > 0) {
        failedLines.append(DownloadText::failedCopiesLine(outcome.failedCopies,
                                                          toCopy,
                                                          outcome.failures.reasons()));
    }
    if (failedBackups > 0) {
        failedLines.append(
            DownloadText::failedBackupsLine(failedBackups, outcome.backupFailures.reasons()));
    }
    const QString failedLine = failedLines.join(u'\n');
    const QString skipped =
        DownloadText::skippedLine(outcome.skippedBefore, outcome.skippedInAlbum);

    if (stopRequested()) {
        m_questions.endProgress();
        outcome.end = DownloadEnd::Stopped;
        return outcome;
    }
    m_questions.setMessage(DownloadText::cataloguingMessage());
    const Result<void> catalogued =
        catalogueAlbum(outcome.albumPath, m_questions.builderProgress());
    if (!catalogued) {
        m_context.log.error(kHandleTag, catalogued.failure());
    }
    m_questions.endProgress();
    m_questions.showAlbum(outcome.albumPath);

    // What was left alone, and why, follows the usual lines.
    const auto withSkipped = [&skipped](const QString &text) {
        return skipped.isEmpty() ? text : text + u'\n' + skipped;
    };
    if (manual) {
        if (!failedLine.isEmpty() || !skipped.isEmpty()) {
            m_questions.showNotice(
                withSkipped(failedLine.isEmpty() ? QString(u'\n') : u'\n' + failedLine));
        }
        m_questions.refreshFreeSpace();
        outcome.end = DownloadEnd::ManualFinished;
        return outcome;
    }
    if (!card.isPresent()) {
        // Nothing can be deleted from a card that is gone; the user still learns what arrived.
        prompting.reset();
        m_questions.showNotice(withSkipped(DownloadText::mediaGoneNotice(failedLine)));
        m_questions.refreshFreeSpace();
        outcome.end = DownloadEnd::MediaGone;
        return outcome;
    }
    if (!m_questions.confirmDelete(failedLine.isEmpty()
                                       ? DownloadText::deleteQuestion()
                                       : DownloadText::deleteQuestion(failedLine))) {
        outcome.end = DownloadEnd::DeletionDeclined;
        return outcome;
    }
    m_questions.beginProgress(DownloadText::deletingMessage(), QString(), 0);
    outcome.deletion =
        DeleteMediaPhotos(sourcePath, true, wipeable, m_context.PictureExtensions, m_context.log);
    m_questions.endProgress();
    prompting.reset();
    // Photos downloaded before stay on the card on purpose; the skipped line says so, and the
    // "could not be verified" count is of the others only.
    // Photos kept for want of a backup copy are counted by the backup line.
    const int keptUnverified =
        std::max(0, outcome.deletion.kept - outcome.skippedBefore - failedBackups);
    m_questions.showNotice(withSkipped(DownloadText::finishedNotice(keptUnverified, failedLine)));
    m_questions.refreshFreeSpace();
    outcome.end = DownloadEnd::Finished;
    return outcome;
}

std::optional<DownloadOutcome>
MediaDownload::manualDownload(const std::function<std::optional<QString>()> &chooseSource)
{
    DownloadFlagGuard choosing(m_questions, m_state.ManualDownloadActive);
    const std::optional<QString> source = chooseSource();
    if (!source) {
        return std::nullopt;
    }
    return HandleMediaFound(*source, u"REMOVABLE"_s, true);
}

MediaDeletion DeleteMediaPhotos(const QString &folder,
                                bool includeSubfolders,
                                const QList<VerifiedCopy> &verified,
                                const QStringList &pictureExtensions,
                                const ErrorLog &log)
{
    QHash<QString, CopyCheck> checks;
    for (const VerifiedCopy &copy : verified) {
        checks.insert(QDir::cleanPath(copy.source), copy.check);
    }
    MediaDeletion done;
    // The same walk that found the photos: it stays on the card, and links that loop lead
    // nowhere twice.
    const CardRoot card = CardRoot::of(folder);
    const QStringList photos = listCardPhotos(folder, includeSubfolders, pictureExtensions, log);
    for (qsizetype k = 1; k < photos.size(); ++k) {
        const QString path = QDir::cleanPath(photos[k]);
        const auto check = checks.constFind(path);
        QString why;
        if (!card.holds(FileName::toBytes(path))) {
            // Checked again right before the deletion: a folder swapped for a link meanwhile
            // must not lead the wipe off the card.
            why = u"not on the Camera/Media"_s;
        } else if (check == checks.cend()) {
            why = u"no verified copy in the album"_s;
        } else if (const std::optional<FileName::Status> now = FileName::status(path);
                   !now || now->size != check->size) {
            why = u"changed since it was copied"_s;
        } else {
            const Result<QByteArray> hash = fileHash(path);
            if (!hash || hash.value() != check->hash) {
                why = hash ? u"changed since it was copied"_s : hash.failure().description;
            }
        }
        if (why.isEmpty()) {
            const Result<void> removed = FileName::remove(path);
            if (removed) {
                ++done.deleted;
                continue;
            }
            log.error(kDeleteTag, removed.failure());
            why = u"could not be deleted"_s;
        }
        ++done.kept;
        log.info(u"Kept on the Camera/Media (%1): %2"_s.arg(why, FileName::display(path)));
    }
    return done;
}
