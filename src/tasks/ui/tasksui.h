#pragma once

#include <memory>

#include <QObject>

#include "exifreadercheck.h"
#include "photoseams.h"
#include "photoviewer.h"

class MediaArrival;
class Program;

/// The photo tasks' module: provides Open Album, New Album, Rename, Download, Organize Wizard and
/// Paste to the main window, the album page's rename in place and the picker's category rename,
/// media arrival (the watcher and the tray icon), and the EXIF reader's start-up check. Later
/// task features (viewer, photo information) add their provide() calls and interfaces here.
class TasksUi : public QObject, public AlbumPageActions, public AlbumToPrintPicker
{
    Q_OBJECT

public:
    explicit TasksUi(Program &program, QObject *parent = nullptr);
    ~TasksUi() override;

    /// The interfaces the module implements, for the Application to hand to the program.
    PhotoViewer &photoViewer() { return m_photoViewer; }
    const ExifReaderCheck &exifReaderCheck() const { return m_exifReaderCheck; }

    // AlbumPageActions
    void renameFile(AlbumDocument &album,
                    int index,
                    const QString &mode,
                    const QString &oldPath) override;
    void showPhotoInViewer(AlbumDocument &album, int index, bool pasted) override;
    void showPhotoInformation(AlbumDocument &album, int index, const QString &path) override;
    // AlbumToPrintPicker
    std::optional<QString> pickAlbumToPrint() override;

    /// Media arrival: the watcher's notifications and the tray icon.
    MediaArrival &mediaArrival() const { return *m_mediaArrival; }

private:
    /// Rename: with nothing ticked, the message about no selected photos; otherwise the category
    /// is asked (mode "album") and, on OK, stored in RenameCategory (empty too) before the album
    /// picker opens in mode "album".
    void renameCommand();

    Program &m_program;
    Exiv2ReaderCheck m_exifReaderCheck;
    std::unique_ptr<MediaArrival> m_mediaArrival;
    PhotoViewerService m_photoViewer{m_program};
};
