#include "mediadownload.h"

#include <algorithm>
#include <cerrno>
#include <memory>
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

} // namespace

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
    return m_context.isStopRequested();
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
