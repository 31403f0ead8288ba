#pragma once

#include <functional>
#include <optional>
#include <sys/types.h>

#include <QDateTime>
#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>

#include "clashname.h"
#include "failure.h"
#include "librarycontext.h"
#include "safefile.h"

class AppState;
class BuilderProgress;

/// The texts the download shows, word for word.
namespace DownloadText {
/// The question asked when a medium arrives ("mediaconnection").
QString mediaConnectionQuestion();
/// The notice for a medium without photo files.
QString noPhotosNotice();
/// The progress window's message while copying.
QString downloadingMessage();
/// The message while the album is catalogued.
QString cataloguingMessage();
/// The deletion question when every photo was copied.
QString deleteQuestion();
/// The deletion question after some copies failed: it says how many and why (failedLine).
QString deleteQuestion(const QString &failedLine);
/// The line that counts the photos that could not be copied and says why, for example
/// "4 of 8 photos could not be copied to your computer (the Album's disk is full)."
QString failedCopiesLine(int failed, int found, const QStringList &reasons);
/// The notice when the Camera/Media went away before the deletion question: nothing can be
/// deleted; failedLine (or, when every photo was copied, the transfer sentence) follows.
QString mediaGoneNotice(const QString &failedLine);
/// The message while the medium's photos are deleted.
QString deletingMessage();
/// The final notice; when photos were kept on the medium a sentence says how many and why, and
/// failedLine (when not empty) counts the photos that could not be copied.
QString finishedNotice(int keptOnMedium, const QString &failedLine = {});
/// What a download left alone because it has it already: photos a download of this card copied
/// before (they stay on the Camera/Media) and photos the Album holds already, same content; ""
/// when there were none.
QString skippedLine(int downloadedBefore, int inAlbum);
/// The line that counts the photos whose copy in the backup folder failed and says why; they
/// stay on the Camera/Media. For example "3 photos could not be copied to the backup folder (the
/// backup disk is full); they stay on the Camera/Media."
QString failedBackupsLine(int failed, const QStringList &reasons);
/// Whether a drive description or path names a removable drive ("REMOVABLE", any case).
bool isRemovable(const QString &description, const QString &sourcePath);
} // namespace DownloadText

/// The folder a download reads, as the file system holds it: its path with every link resolved
/// and the file system it is on. Everything a download reads or deletes lies inside it.
struct CardRoot
{
    QByteArray path;
    dev_t device = 0;
    ino_t inode = 0;

    /// The root of folder (links resolved), or an invalid root when it is not an open folder.
    static CardRoot of(const QString &folder);
    bool isValid() const { return !path.isEmpty(); }
    /// Whether the name path (bytes) is on the card: the name itself lies on the card's file
    /// system, and what it leads to, once every link is resolved, lies inside the root's folder
    /// and on the same file system.
    bool holds(const QByteArray &path) const;
    /// Whether the root's folder is still the one found (the card was not removed).
    bool isPresent() const;
};

/// The photos of a card for the download and for the wipe, as a path list (entry 0 empty, the
/// photos at 1..n, ListFiles's order and picture test). The walk stays on the card: a folder or
/// file link is followed only when CardRoot::holds it, a file system mounted inside the card is
/// not entered, and names that are not plain names are left alone. Each folder is entered once.
QStringList listCardPhotos(const QString &folder,
                           bool includeSubfolders,
                           const QStringList &pictureExtensions,
                           const ErrorLog &log);

/// What the download asks the user and shows while it runs. The window layer implements it with
/// the prompt dialog, the album picker and the album page; every method returns the answer.
class DownloadQuestions
{
public:
    virtual ~DownloadQuestions() = default;
    /// Shows the main window, maximised.
    virtual void showMainWindow() = 0;
    /// "MEDIA CONNECTION DETECTED": true for OK, false for Cancel.
    virtual bool confirmDownload(const QString &text) = 0;
    /// The same question with a choice the user may tick (copy every photo again, those a
    /// download copied before included); *ticked tells whether it was. Windows without such a
    /// choice ask the plain question and leave it unticked.
    virtual bool confirmDownloadWithChoice(const QString &text, const QString &choice, bool *ticked)
    {
        Q_UNUSED(choice);
        *ticked = false;
        return confirmDownload(text);
    }
    /// A modal notice.
    virtual void showNotice(const QString &text) = 0;
    /// The album picker in mode "HandleMediaFound": the album folder chosen or typed (the
    /// picker's rule), or nothing when it was cancelled.
    virtual std::optional<QString> chooseAlbum() = 0;
    /// The progress window: shown with message and a bar from 0 to maximum.
    virtual void beginProgress(const QString &message, const QString &caption, int maximum) = 0;
    /// Progress of photo k of n (caption "Copying File k of n").
    virtual void advance(int k, int n, const QString &caption) = 0;
    /// The progress window's message changes (cataloguing, deleting).
    virtual void setMessage(const QString &message) = 0;
    /// The progress window closes.
    virtual void endProgress() = 0;
    /// The album page of the album, filled from the catalogue.
    virtual void showAlbum(const QString &albumPath) = 0;
    /// "DELETE CAMERA / MEDIA FILES?": true for OK, false for Cancel.
    virtual bool confirmDelete(const QString &text) = 0;
    /// The free-space display is refreshed.
    virtual void refreshFreeSpace() = 0;
    /// How the catalogue builder reports progress during the cataloguing step (may be null).
    virtual BuilderProgress *builderProgress() { return nullptr; }
    /// Runs change (a shared flag set or cleared) where the program's shared state lives, and
    /// returns once it ran. A download running beside the windows hands it to their thread.
    virtual void changeState(const std::function<void()> &change) { change(); }
};

/// One photo copied into the album and verified.
struct VerifiedCopy
{
    QString source;
    QString target;
    CopyCheck check;
    /// Its second copy in the backup folder, verified too; "" when none was made.
    QString backup = {};
};

/// The copies of a download that failed, by cause.
struct CopyFailures
{
    /// The album's disk (or the user's quota) is full.
    int diskFull = 0;
    /// The photo could no longer be read: the Camera/Media is gone.
    int mediaGone = 0;
    /// Both names the photo may get are taken in the album.
    int nameTaken = 0;
    /// Any other failure (a photo that cannot be read).
    int other = 0;

    int total() const { return diskFull + mediaGone + nameTaken + other; }
    /// The causes in words, in this order, those that occurred.
    QStringList reasons() const;
};

/// The backup copies of a download that failed, by cause (the album copy of each was made).
struct BackupFailures
{
    /// The backup folder is not there (its disk is not plugged in).
    int missing = 0;
    /// The backup folder cannot be written.
    int readOnly = 0;
    /// The backup disk is full.
    int diskFull = 0;
    /// Both names the photo may get are taken in the backup folder.
    int nameTaken = 0;
    /// Any other failure.
    int other = 0;

    int total() const { return missing + readOnly + diskFull + nameTaken + other; }
    /// The causes in words, in this order, those that occurred.
    QStringList reasons() const;
};

/// What DeleteMediaPhotos did.
struct MediaDeletion
{
    int deleted = 0;
    /// Photo files left on the medium: not copied, copy failed, changed since, or not deletable.
    int kept = 0;
};

/// How a download ended.
enum class DownloadEnd {
    NotRemovable,
    DownloadDeclined,
    NoPhotos,
    AlbumNotChosen,
    ManualFinished,
    DeletionDeclined,
    /// The Camera/Media went away before the deletion question: nothing could be deleted.
    MediaGone,
    /// Stopped between photos because the program is going: nothing was deleted.
    Stopped,
    Finished,
};

/// What a download did.
struct DownloadOutcome
{
    DownloadEnd end = DownloadEnd::NotRemovable;
    QString albumPath;
    /// The photos found on the medium.
    int found = 0;
    QList<VerifiedCopy> copies;
    /// Photos not copied because a download of this card copied them before (they stay on the
    /// card) and because the album holds them already (same content).
    int skippedBefore = 0;
    int skippedInAlbum = 0;
    /// Photos whose copy failed (logged), and why.
    int failedCopies = 0;
    CopyFailures failures;
    /// Photos copied into the album whose backup copy failed (logged): they stay on the card.
    BackupFailures backupFailures;
    MediaDeletion deletion;
};

/// Sets a download flag of the shared state and clears it when the flow ends, however it ends;
/// both through DownloadQuestions::changeState, where the state lives.
class DownloadFlagGuard
{
public:
    DownloadFlagGuard(DownloadQuestions &questions, bool &flag)
        : m_questions(questions)
        , m_flag(flag)
    {
        set(true);
    }
    ~DownloadFlagGuard() { set(false); }
    DownloadFlagGuard(const DownloadFlagGuard &) = delete;
    DownloadFlagGuard &operator=(const DownloadFlagGuard &) = delete;

private:
    void set(bool value)
    {
        m_questions.changeState([flag = &m_flag, value] {
            *flag = value;
        });
    }

    DownloadQuestions &m_questions;
    bool &m_flag;
};

/// The photos of a medium copied flat into an album, catalogued, and (after confirmation) deleted
/// from the medium when their copies were verified.
class MediaDownload
{
public:
    MediaDownload(AppState &state, LibraryContext context, DownloadQuestions &questions);

    /// The clock that names clashing copies (tests fix it).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    /// Read between photos: once it answers true (the program is going) no further photo is
    /// copied, and the download ends without cataloguing or deleting anything; a catalogue
    /// under way stops between two photos. It is the library context's stopRequested.
    void setStopRequested(std::function<bool()> stop) { m_context.stopRequested = std::move(stop); }
    /// The backup folder (win.ini "backupfolder"), normally on another disk: each photo copied
    /// into the album is copied there too, flat under the album's naming rules, from the same
    /// read of the card, and verified. A photo leaves the card only when both copies were
    /// verified. "" (the default): no backup copies. The folder is never made.
    void setBackupFolder(const QString &folder) { m_backupFolder = QDir::cleanPath(folder); }

    /// The whole download of the photos below sourcePath. Starts nothing unless description or
    /// sourcePath says "REMOVABLE". A manual download asks neither the first question nor about
    /// deleting, and refreshes the free-space display when the album is shown. MediaPromptActive is
    /// set while an automatic download runs and cleared at every end. Copies never replace a file:
    /// a name taken in the album gets the second-and-day prefix; when that is taken too the copy
    /// fails, is logged as "modMain - HandleMediaFound" and the photo stays on the medium.
    DownloadOutcome
    HandleMediaFound(const QString &sourcePath, const QString &description, bool manual);

    /// The manual download command: ManualDownloadActive is set while chooseSource (the album
    /// picker in mode "manualdownload") runs and cleared at every end; a chosen folder is
    /// downloaded as "REMOVABLE" with the manual flag. Nothing happens when chooseSource gives
    /// nothing.
    std::optional<DownloadOutcome>
    manualDownload(const std::function<std::optional<QString>()> &chooseSource);

    /// Copies every listed photo (entries 1..n of a path list) flat into albumFolder, reporting
    /// k of n after each, in list order. Returns the verified copies; failures are logged and
    /// counted by cause (a photo that cannot be read while card is no longer present counts as
    /// the Camera/Media gone). The copies run on twice the context's worker count (none: on this
    /// thread). With a backup folder each photo whose album copy has a name is copied there as
    /// well (VerifiedCopy::backup); a failed backup copy is logged and counted in backupFailed,
    /// and never undoes the album copy.
    QList<VerifiedCopy> copyPhotos(const QStringList &pathList,
                                   const QString &albumFolder,
                                   CopyFailures *failed,
                                   const std::function<void(int, int)> &advanced = {},
                                   const QString &backupFolder = {},
                                   BackupFailures *backupFailed = nullptr);

    /// The cataloguing step: the whole album catalogued afresh by the catalogue builder.
    Result<void> catalogueAlbum(const QString &albumPath, BuilderProgress *progress = nullptr);

private:
    int copyWorkers() const;
    bool stopRequested() const;

    AppState &m_state;
    LibraryContext m_context;
    DownloadQuestions &m_questions;
    std::function<QDateTime()> m_clock;
    QString m_backupFolder;
};

/// Deletes the photo files below folder (subfolders too when includeSubfolders) whose copy in this
/// download was verified and whose content is still what was verified (same size and hash).
/// Every other photo file stays and is counted in kept, with one log line each; files that are not
/// photos are never touched. Failures are logged as "modMain - DeleteMediaPhotos".
MediaDeletion DeleteMediaPhotos(const QString &folder,
                                bool includeSubfolders,
                                const QList<VerifiedCopy> &verified,
                                const QStringList &pictureExtensions,
                                const ErrorLog &log);
