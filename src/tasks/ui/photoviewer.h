#pragma once

#include <QString>

#include "photoseams.h"

class frmBlank;
class AlbumDocument;
class Program;

/// ShowPhotoInViewer with a new viewer: opens one inside the main window and shows the photo of
/// cell index of page (page may be null), or the file path when path is not blank. A photo that
/// cannot be loaded gives the "unable to find the photo" notice; the new viewer is then unloaded
/// and nullptr returned.
frmBlank *ShowPhotoInViewer(Program &program,
                            AlbumDocument *page,
                            bool pasted,
                            int index,
                            const QString &path);

/// The viewer active inside the main window, or nullptr.
frmBlank *activeViewer(Program &program);

/// Open Image: the open dialog in the program home; a chosen file opens in a new viewer.
void OpenImageCommand(Program &program);

/// Save Image As: the active viewer's picture as shown, at full size, saved under a name the
/// save dialog gives; an existing file is never replaced ("File already exists" is shown).
/// Nothing happens when no viewer is active.
void SaveImageAsCommand(Program &program);

/// The viewers as the rest of the program reaches them (Program's viewer seam).
class PhotoViewerService : public PhotoViewer
{
public:
    explicit PhotoViewerService(Program &program)
        : m_program(program)
    {}
    void showPhoto(const QString &path) override;
    std::optional<ImageMan> activeViewerPicture() const override;

private:
    Program &m_program;
};
