#pragma once

#include <QString>

class AlbumDocument;
class frmDirListBox;
class Program;

/// The album page's rename in place: RenameFile for cell index of page with the name typed in
/// its name box (mode "pasted" and oldPath, the pasted picture's file, for a pasted photo; a
/// pasted photo goes into CurrentAlbumPath, else the page's caption). A renamed cell shows its
/// new file; a pasted one becomes an ordinary photo, unticked. Questions and messages go through
/// the program's dialogs.
void renameCellInPlace(Program &program,
                       int index,
                       AlbumDocument &page,
                       const QString &mode,
                       const QString &oldPath);

/// OK of the album picker in mode "album": the ticked photos of the active album page are
/// renamed into the picker's album (renameCategoryEntries) by a job, with the values of the
/// moment (the ticked photos, their catalogue identifiers, the category); the picker is hidden
/// meanwhile. Each renamed photo's cell is refreshed in place and unticked while the page still
/// shows that album; at the end the rename's entries leave SelectedPhotos, the picker is closed
/// and the closing notice shown. A category that is no plain name (FileName::isPlainName) is
/// refused with a message before anything moves: the picker is closed, RenameCategory emptied and
/// the selection kept. While other work runs the busy notice is shown and the picker stays up. A
/// failure before the first photo is logged as "frmDirListBox - cmdOK_Click" and leaves the
/// picker hidden and the selection as it was.
void renameCategoryFromPicker(Program &program, frmDirListBox &picker);

/// Cell index of page shows the photo file at path (picture, name, size, date), keeping the
/// cell's catalogue identifier; the name box takes the file's name.
void showPhotoInCell(Program &program, AlbumDocument &page, int index, const QString &path);
