#pragma once

#include <optional>

#include <QString>

#include "imageman.h"

class AlbumDocument;

// The interfaces through which the photo tasks, the album page and printing meet. Each is
// implemented by one module and handed to the program by the Application (Program::links()); a
// feature whose interface is missing (in a test of another window) does nothing.

/// What the album page asks of the photo tasks: the rename in place, the viewer and the photo
/// information of one of its cells. Implemented by the photo tasks' module.
class AlbumPageActions
{
public:
    virtual ~AlbumPageActions() = default;

    /// RenameFile: the name box of cell index was left with a name; the name label already shows
    /// it and the box is hidden. mode is the camera icon's tag ("pasted" for a pasted photo),
    /// oldPath the name label's tag (the pasted photo's file).
    virtual void
    renameFile(AlbumDocument &album, int index, const QString &mode, const QString &oldPath) = 0;
    /// ShowPhotoInViewer: the photo of cell index, large; pasted for a pasted photo.
    virtual void showPhotoInViewer(AlbumDocument &album, int index, bool pasted) = 0;
    /// The photo information of cell index (ClearEXIFRecord, GetEXIFInformation,
    /// PopulateEXIFForm): path is the photo's full path, empty for a pasted photo.
    virtual void showPhotoInformation(AlbumDocument &album, int index, const QString &path) = 0;
};

/// The photo viewer as other features use it. Implemented by the photo tasks' module.
class PhotoViewer
{
public:
    virtual ~PhotoViewer() = default;

    /// Opens a new viewer on a picture file (Open Image). The viewer shows the file's own name,
    /// and turning it leaves the album pages alone. A file that cannot be shown gives the
    /// "unable to find the photo" notice and no viewer.
    virtual void showPhoto(const QString &path) = 0;
    /// The picture of the viewer active inside the main window as it is shown (effects and
    /// turns), decoded again at full size; nothing when the active window is no viewer (or there
    /// is none).
    virtual std::optional<ImageMan> activeViewerPicture() const = 0;
};

/// The album picker in mode "print" (read-only name box), shown modally. Implemented by the photo
/// tasks' module.
class AlbumToPrintPicker
{
public:
    virtual ~AlbumToPrintPicker() = default;

    /// The album chosen, or nothing when the picker was cancelled.
    virtual std::optional<QString> pickAlbumToPrint() = 0;
};

/// The one-photo print the viewer's Print Photo button runs. Implemented by the publishing
/// module.
class PhotoPrinter
{
public:
    virtual ~PhotoPrinter() = default;

    virtual void printPhoto(const ImageMan &picture) = 0;
};
