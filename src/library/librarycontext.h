#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QStringList>

#include "catalogueserver.h"
#include "errorlog.h"
#include "startupvalues.h"

class DownloadJournal;
class SettingsStore;

/// The worker count used when nobody chooses one: one per core.
int defaultWorkerCount();

/// What the photo library's operations need from the program: where the catalogue and the log
/// are, which extensions make a photo and how many decoding threads to use. Long work with it
/// runs on a job's worker: nothing here lets window messages run.
struct LibraryContext
{
    /// The error log every failure of the library goes to.
    ErrorLog log;
    /// The catalogue file (glimmerbook.mdb in the program home).
    QString cataloguePath;
    /// The shared catalogue used instead of the file, when one is set and was reached at
    /// start-up.
    std::optional<CatalogueServer> catalogueServer;
    /// The picture extensions the folder scan tests.
    QStringList PictureExtensions = defaultPictureExtensions();
    /// How long an operation waits for a catalogue another connection has locked.
    int catalogueBusyTimeoutMs = 5000;
    /// Threads that decode pictures; 0 decodes on the calling thread.
    int workers = defaultWorkerCount();
    /// Thumbnails of camera photos are made from the preview the camera embedded when it shows
    /// the same picture (win.ini "usepreview" = "0" turns this off).
    bool usePreview = true;
    /// Asked between photos by long runs (the catalogue builder, a page's build): true stops
    /// the run there, keeping what it wrote. A job sets it to its cancel flag; unset, a run
    /// goes to its end. It refers to the job: a context kept beyond the job leaves it unset.
    std::function<bool()> stopRequested;

    bool isStopRequested() const { return stopRequested && stopRequested(); }
    /// The context of a program home: its log, its catalogue file and its extension table; the
    /// shared catalogue of choice when it has one. Reads no settings.
    static LibraryContext fromStartup(const StartupValues &values,
                                      const CatalogueChoice &choice = {});
    /// The same with usePreview as settings have it (usePreviewSetting()).
    static LibraryContext fromStartup(const StartupValues &values,
                                      const SettingsStore &settings,
                                      const CatalogueChoice &choice = {});
    /// Whether settings let thumbnails come from camera previews: "usepreview" = "0" says no.
    static bool usePreviewSetting(const SettingsStore &settings);

    /// Opens the catalogue of this context: the shared one when set, else the file. Each call
    /// gives a connection of its own. Does not log.
    Result<std::unique_ptr<Catalogue>> openCatalogue() const;

    /// Opens the download journal in the catalogue of this context (the shared one when set,
    /// else the file), on a connection of its own. Does not log.
    Result<std::unique_ptr<DownloadJournal>> openDownloadJournal() const;
};
