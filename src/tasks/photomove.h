#pragma once

#include <functional>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "clashname.h"
#include "failure.h"

class ErrorLog;

/// The texts of the wizard's move, word for word.
namespace MoveText {
/// The progress window's message.
QString movingMessage();
/// The closing question after the move.
QString movedQuestion();
/// The notice for a new folder name that is no plain name ("..", "a/b", a control character):
/// nothing was moved.
QString refusedFolderNotice(const QString &typedName);
/// The notice after a move in which not one photo could be moved (the log says why).
QString nothingMovedNotice();
/// The prompt dialog's mode word for the closing question: "wizard#" + destination.
QString closingMode(const QString &destination);
/// The Cancel button's tag of the closing question: "wizardend".
QString closingCancelTag();
} // namespace MoveText

/// The wizard's photo count of its folder list's folder: for a path longer than 20 characters
/// "Folder " + its last part + " Contains " + count + " Images", else the whole path + " Contains
/// " + count + " Images". A negative count reads 0.
QString wizardFileCountText(const QString &path, qsizetype count);

/// The folder the wizard moves into: target, or target + "/" + name when name, trimmed, is not
/// empty (the name itself is used untrimmed). A name that is not blank must be one plain folder
/// name (FileName::isPlainName): "..", "." or "a/b" fail with AlbumPath::kBadFileName, so the
/// destination is always target or a folder directly inside it.
Result<QString> moveDestination(const QString &target, const QString &name);

/// What a move did.
struct MoveSummary
{
    QString destination;
    int moved = 0;
    int failed = 0;
};

/// Moves the selected photos (entries "index#full path"; the path is everything after the first
/// "#") from source into the destination folder (created, one level, when missing). Each file is
/// taken from source by its name. A name taken in the destination gets the second-and-day prefix;
/// when that is taken too the photo stays and the failure is logged. Moves never replace a file;
/// across file systems the photo is copied, verified and only then removed. A name that
/// moveDestination refuses is logged and nothing is moved (destination empty, every photo
/// failed). Every failure is logged as "modMain - MoveFilesToNewLocation" and
/// the next photo follows; progress(i, n) comes after every photo, failed ones included. When
/// stopRequested answers true before a photo, the move ends there: the photos not reached stay
/// where they were (neither moved nor failed).
MoveSummary MoveFilesToNewLocation(const QString &source,
                                   const QString &target,
                                   const QString &name,
                                   const QStringList &selection,
                                   const ErrorLog &log,
                                   const std::function<void(int, int)> &progress = {},
                                   const std::function<QDateTime()> &clock = {},
                                   const std::function<bool()> &stopRequested = {});
