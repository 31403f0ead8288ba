#pragma once

#include <functional>

#include <QList>
#include <QString>

#include "failure.h"
#include "librarycontext.h"

class Program;
class frmChildMain;
class AlbumDocument;
class AppState;
class QWidget;

/// The catalogue this run of the program uses, decided from the program's settings on first
/// use (the start-up's catalogue notice asks first) and kept for the run.
const CatalogueChoice &catalogueChoice(Program &program);

/// The library's context for the program's home: its log, its catalogue, its picture
/// extensions and whether thumbnails come from camera previews, as the program's settings
/// decided once for the run.
LibraryContext libraryContext(Program &program);

/// Loads a new album page window inside the main window and shows it (its load step runs).
frmChildMain *loadAlbumPage(Program &program, int wizardWidth = -1);
/// The album pages loaded, oldest first.
QList<frmChildMain *> albumPages(Program &program);
/// The album page the page commands act on: the active window inside the main window when it is
/// an album page, else the first album page, else nullptr.
frmChildMain *activeAlbumPage(Program &program);

/// The album the page commands act on: the document of activeAlbumPage(), or nullptr.
AlbumDocument *activeAlbum(Program &program);

/// The active album, or the album of a new empty page loaded for it; nullptr when none could be
/// loaded.
AlbumDocument *activeOrNewAlbum(Program &program);
/// The album window shows, when it is an album page still loaded; else nullptr.
AlbumDocument *albumShownIn(QWidget *window);

/// The one writer of CurrentAlbumPath: albumPath becomes the album the commands act on (empty:
/// none).
void chooseCurrentAlbum(AppState &state, const QString &albumPath);

/// Ticks every photo of the active album page (each tick runs the page's tick handler).
void SelectAllPhotos(Program &program);
/// Unticks every photo of the active album page.
void UnselectAllPhotos(Program &program);

/// Opening an album (Open Album, New Album): CurrentAlbumPath becomes albumPath; the album pages
/// loaded are closed through their close handling; a new page is loaded with Tag and caption
/// albumPath and returned at once, or nullptr when it could not be loaded. Its fill follows as a
/// job, started at once or as soon as no other work runs: with the message panel disabled, an
/// album with records shows them at once and is synchronised with its folder behind the page;
/// one without is synchronised first (asking, in a question of the job's, to categorise it) and
/// the page is built from the catalogue, or from the folder without subfolders when the album is
/// not catalogued or the catalogue cannot be read. Progress shows on the main window; the
/// message panel is enabled and the main window's caption restored at the end.
frmChildMain *openAlbumPage(Program &program, const QString &albumPath);

/// The organisation wizard's page: the album pages are unloaded and a page of folder is loaded
/// (as WizardPageMode places it, right of the wizard's window of wizardWidth pixels, -1 for the
/// wizard's design width) and returned; it is built from the folder without subfolders by a job,
/// as openAlbumPage's page is.
frmChildMain *showWizardAlbumPage(Program &program, const QString &folder, int wizardWidth = -1);

/// Unloads the album pages through their close handling; false when one stayed open.
bool unloadAlbumWindow(Program &program);

/// The first run's catalogue of the promotion pictures, with the first-run progress dialog.
void cataloguePromoPictures(Program &program);

/// Builds page from the folder albumPath (no subfolders) in a job, started at once or as soon as
/// no other work runs; at its end the main window's caption is restored and, unless the page is
/// a wizard page, the page's caption becomes albumPath.
void buildFolderPage(Program &program, frmChildMain &page, const QString &albumPath);
/// Builds page from the album's catalogue records in a job, as buildFolderPage does.
void buildCataloguePage(Program &program, frmChildMain &page, const QString &albumPath);
