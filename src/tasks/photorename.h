#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

#include "failure.h"

class AppState;
class Catalogue;
class ErrorLog;

/// The texts of the renames, word for word.
namespace RenameText {
/// Title of the overwrite question for a pasted photo: "File already Exists".
QString overwriteTitle();
/// "A Photo named " + name + " already exists in album" + line break + album + ". Do you want
/// to overwrite the existing file?"
QString overwriteQuestion(const QString &typedName, const QString &albumPath);
/// The notice for a refused permission (shown with the mode word "noactionneeded").
QString permissionDeniedNotice();
/// Title of the message for a name that is taken: "File Already Exists".
QString fileExistsTitle();
QString fileExistsMessage();
/// The message for a typed name that cannot be a file name in the album ("/", NUL, ".", "..",
/// nothing).
QString invalidNameMessage();
/// The message box for a category that cannot begin a file name in the album ("/", control
/// characters, ".", "..", nothing): title and text.
QString invalidCategoryTitle();
QString invalidCategoryMessage();
/// The message for a pasted photo named while no album is open: title and text.
QString noAlbumTitle();
QString noAlbumMessage();
/// The closing notice of the category rename.
QString categoryFinishedNotice();
/// The number part of a category name: "01".."09", then "10", "11", ..., "100", ...
QString categoryNumberText(int n);
/// category + number text + "." + extension.
QString categoryFileName(const QString &category, int n, const QString &extension);
} // namespace RenameText

/// The questions and messages of a single rename; the window layer answers them.
class RenameQuestions
{
public:
    virtual ~RenameQuestions() = default;
    /// Yes/No question with the question icon: true for Yes.
    virtual bool askOverwrite(const QString &title, const QString &text) = 0;
    /// The prompt dialog's notice with mode word "noactionneeded", Cancel captioned "OK".
    virtual void showPermissionDenied(const QString &text) = 0;
    /// A message box with the information icon.
    virtual void showMessage(const QString &title, const QString &text) = 0;
};

/// One single rename: which photo and what the user typed.
struct RenameRequest
{
    /// The photo was pasted and is saved into the album for the first time ("PASTED").
    bool pasted = false;
    /// The photo's present path: the pasted picture's temporary file, or the album photo.
    QString oldPath;
    /// The name box's text.
    QString typedName;
    /// The album a pasted photo is saved into.
    QString albumPath;
};

/// What a single rename did, for the thumbnail.
struct RenameOutcome
{
    bool renamed = false;
    /// The photo's path now (the old path when nothing was renamed).
    QString path;
    /// The text the name label shows afterwards: the name given, or the previous file name
    /// after a refused permission; empty when the label keeps the caller's text.
    QString labelText;
    /// The failure that ended the rename, if any (already shown or logged).
    std::optional<Failure> failure;
};

/// Renames one photo inside its folder (or, for a pasted photo, moves it into the album). Never
/// replaces a file, except a pasted photo's name the user agreed to overwrite; never leaves the
/// album: a name holding "/" is refused with a message, and so is a pasted photo while no album
/// is open (albumPath empty or relative): it stays in the temporary folder. A pasted photo
/// without ".jpg" at its end gets ".jpg". Permission and existing-name failures are shown through
/// questions, any other is logged as "modMain - RenameFile".
RenameOutcome
RenameFile(const RenameRequest &request, RenameQuestions &questions, const ErrorLog &log);

/// One photo of a category rename as its thumbnail knows it.
struct CategoryPhoto
{
    /// The thumbnail index (text before the first "#" of the selection entry).
    int cell = -1;
    /// The photo's path (everything after the first "#").
    QString sourcePath;
};

/// Splits a selection entry "index#full path" at its first "#".
std::optional<CategoryPhoto> parseSelectionEntry(const QString &entry);

/// What the category rename hands each renamed thumbnail.
struct CategoryRenamed
{
    int cell = -1;
    QString newPath;
    QString newName;
};

/// The catalogue side of a category rename: the catalogue id of a thumbnail (the page built
/// from the folder has none) and the thumbnail's refresh.
class CategoryRenameView
{
public:
    virtual ~CategoryRenameView() = default;
    virtual std::optional<qint64> catalogueId(int cell) const = 0;
    virtual void photoRenamed(const CategoryRenamed &renamed) = 0;
};

/// Moves the photos of entries (selection entries "index#full path", in order) into albumPath
/// as category + number + "." + its own extension, numbering from the entry's position and
/// searching upward past taken names up to 1001; a photo for which even that name is taken is not
/// moved and is logged. Records of catalogued thumbnails get the album folder as imgPath and the
/// new name as imgName. A category that is no plain name (FileName::isPlainName: empty, ".",
/// "..", "/" or a control character) fails with AlbumPath::kBadFileName before anything is made,
/// moved or changed. A failure before the first photo is renamed (folder, the first move, its
/// record) ends the run and is returned; later failures are logged as "frmDirListBox -
/// cmdOK_Click" and the run goes on. When stopRequested answers true before a photo the run ends
/// there with the count so far. Touches no shared state: safe on a worker thread with a
/// catalogue connection opened there.
Result<int> renameCategoryEntries(const QString &category,
                                  const QString &albumPath,
                                  const QStringList &entries,
                                  Catalogue *catalogue,
                                  CategoryRenameView &view,
                                  const ErrorLog &log,
                                  const std::function<bool()> &stopRequested = {});
