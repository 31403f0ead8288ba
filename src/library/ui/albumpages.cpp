#include "albumpages.h"

#include <QApplication>
#include <QDate>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

#include "albumsync.h"
#include "appstate.h"
#include "catalogue.h"
#include "cataloguebuilder.h"
#include "filename.h"
#include "frmchildmain.h"
#include "frmmsgbox.h"
#include "msgboxprogress.h"
#include "pagelayout.h"
#include "pagemodel.h"
#include "program.h"
#include "prompts.h"
#include "startupvalues.h"
#include "twips.h"

namespace {

/// The album page hooks live as long as the program.
struct AlbumPagePart
{
    explicit AlbumPagePart(Program &) {}
    AlbumPageHooks hooks;
};

/// What the program's settings decide for the library, once per run: a shared catalogue is
/// connected to once (a server that is down costs one wait, not one per album, and one that
/// comes back is used from the next start), and the camera preview setting is read once.
struct LibrarySettingsPart
{
    explicit LibrarySettingsPart(Program &program)
        : catalogue(chooseCatalogue(program.state().settings, program.state().log))
        , usePreview(LibraryContext::usePreviewSetting(program.state().settings))
    {}
    const CatalogueChoice catalogue;
    const bool usePreview;
};

/// The main window's message panel is disabled while a page is built, and enabled again when
/// the build ends however it ends.
class MessagePanelPause
{
public:
    explicit MessagePanelPause(Program &program)
        : m_program(program)
    {
        if (MainWindowView *main = program.mainWindow()) {
            main->setMessagePanelEnabled(false);
        }
    }
    ~MessagePanelPause()
    {
        if (MainWindowView *main = m_program.mainWindow()) {
            main->setMessagePanelEnabled(true);
        }
    }
    MessagePanelPause(const MessagePanelPause &) = delete;
    MessagePanelPause &operator=(const MessagePanelPause &) = delete;

private:
    Program &m_program;
};

/// The main window's caption of today, and its progress bar hidden.
void restoreMainWindow(Program &program)
{
    if (MainWindowView *main = program.mainWindow()) {
        main->restoreCaption();
        main->hideProgress();
    }
}

bool isStopped(const Result<int> &built)
{
    return !built && built.failure().number == Failures::invalidProcedureCall().number;
}

/// Whether the album can be shown from its records straight away, its sync following behind the
/// page: its folder is there and readable and it has records. Anything else (no records, a
/// missing folder, a catalogue that cannot be read) takes the sync first, which asks, logs and
/// chooses the folder page as before.
bool showsBeforeSync(const LibraryContext &context, const QString &albumPath)
{
    if (!FileName::isDir(albumPath) || !FileName::isReadableDir(albumPath)) {
        return false;
    }
    Result<std::unique_ptr<Catalogue>> catalogue = context.openCatalogue();
    if (!catalogue) {
        return false;
    }
    const Result<qsizetype> records = catalogue.value()->albumRecordCount(albumPath);
    return records && records.value() > 0;
}

/// Whether page still shows the catalogue page of albumPath, built and open.
bool showsAlbum(const frmChildMain &page, const QString &albumPath)
{
    return !page.isUnloaded() && !page.model().isBuilding()
        && page.model().kind() == PageModel::Kind::Catalogue
        && page.model().albumPath() == albumPath;
}

/// Runs the album's sync behind its page, which shows the records as they were: when the sync
/// ends, refreshed photos' cells take their new date and picture, and when photos came or went
/// the album's records are read again on a worker and put in place of the cells, the ticks and
/// the highlight following their photos. The jobs belong to the page; closing the page leaves
/// them to end on their own (they hold values only).
void syncBehindPage(Program &program, frmChildMain &page, const QString &albumPath)
{
    const LibraryContext context = libraryContext(program);
    auto *job = new AlbumSyncJob(context, albumPath, &page);
    QObject::connect(
        job,
        &AlbumSyncJob::finished,
        &page,
        [&page, job, albumPath, context](const AlbumSyncOutcome &outcome) {
            job->deleteLater();
            if (!outcome.ok || !showsAlbum(page, albumPath)) {
                return;
            }
            if (!outcome.changesCells()) {
                page.model().recordsRefreshed(outcome.refreshed);
                return;
            }
            QSet<qint64> refreshed;
            for (auto at = outcome.refreshed.cbegin(); at != outcome.refreshed.cend(); ++at) {
                refreshed.insert(at.key());
            }
            auto *reading = new QFutureWatcher<Result<QList<PageCell>>>(&page);
            QObject::connect(reading,
                             &QFutureWatcher<Result<QList<PageCell>>>::finished,
                             &page,
                             [&page, reading, albumPath, refreshed, context] {
                                 reading->deleteLater();
                                 Result<QList<PageCell>> read = reading->result();
                                 if (!read) {
                                     context.log.error(
                                         u"modMain - ShowPictureThumbnailsFromDatabase",
                                         read.failure());
                                     return;
                                 }
                                 if (showsAlbum(page, albumPath)) {
                                     page.model().rearrange(std::move(read.value()), refreshed);
                                 }
                             });
            reading->setFuture(QtConcurrent::run(readCatalogueCells, context, albumPath));
        });
    job->start();
}

} // namespace

AlbumPageHooks &albumPageHooks(Program &program)
{
    return program.part<AlbumPagePart>().hooks;
}

const CatalogueChoice &catalogueChoice(Program &program)
{
    return program.part<LibrarySettingsPart>().catalogue;
}

LibraryContext libraryContext(Program &program)
{
    const LibrarySettingsPart &decided = program.part<LibrarySettingsPart>();
    LibraryContext context =
        LibraryContext::fromStartup(program.state().startup, decided.catalogue);
    context.usePreview = decided.usePreview;
    return context;
}

frmChildMain *loadAlbumPage(Program &program, int wizardWidth)
{
    auto *page = new frmChildMain(program, nullptr, wizardWidth);
    if (QMdiSubWindow *frame = page->subWindow()) {
        frame->show();
    } else {
        page->show();
    }
    return page;
}

QList<frmChildMain *> albumPages(Program &program)
{
    QList<frmChildMain *> pages;
    const auto take = [&pages](QWidget *w) {
        if (auto *page = qobject_cast<frmChildMain *>(w); page && !page->isUnloaded()) {
            pages.append(page);
        }
    };
    if (MainWindowView *main = program.mainWindow()) {
        const QList<QMdiSubWindow *> frames = main->mdiArea()->subWindowList();
        for (QMdiSubWindow *frame : frames) {
            take(frame->widget());
        }
    }
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        take(w);
    }
    return pages;
}

frmChildMain *activeAlbumPage(Program &program)
{
    if (MainWindowView *main = program.mainWindow()) {
        if (QMdiSubWindow *current = main->mdiArea()->currentSubWindow()) {
            if (auto *page = qobject_cast<frmChildMain *>(current->widget());
                page && !page->isUnloaded()) {
                return page;
            }
        }
    }
    const QList<frmChildMain *> pages = albumPages(program);
    return pages.isEmpty() ? nullptr : pages.first();
}

void SelectAllPhotos(Program &program)
{
    if (frmChildMain *page = activeAlbumPage(program)) {
        page->setAllTicked(true);
    }
}

void UnselectAllPhotos(Program &program)
{
    if (frmChildMain *page = activeAlbumPage(program)) {
        page->setAllTicked(false);
    }
}

bool askCategorize(Program &program)
{
    PromptSpec spec;
    spec.mode = QStringLiteral("categorize");
    spec.text = categorizeQuestionText();
    spec.bold = false;
    spec.fontFamily = QStringLiteral("Arial");
    spec.fontPointSize = 9;
    spec.cancelCaption = QStringLiteral("NO");
    spec.buttons = PromptButtons::CancelBesideOk;
    // Both answers only hide the dialog; the opener unloads it.
    const bool ok = askPrompt(program, spec).ok;
    program.msgBox.unload();
    return ok;
}

Result<int> buildFolderPage(Program &program, frmChildMain &page, const QString &albumPath)
{
    const QPointer<frmChildMain> alive(&page);
    const Result<int> built =
        ShowPictureThumbnails(page.model(), libraryContext(program), albumPath, false);
    restoreMainWindow(program);
    if (alive && !alive->isUnloaded() && !program.state().WizardPageMode) {
        alive->setWindowTitle(albumPath);
    }
    return built;
}

Result<int> buildCataloguePage(Program &program, frmChildMain &page, const QString &albumPath)
{
    const Result<int> built =
        ShowPictureThumbnailsFromDatabase(page.model(), libraryContext(program), albumPath);
    if (MainWindowView *main = program.mainWindow()) {
        main->hideProgress();
    }
    return built;
}

bool unloadAlbumWindow(Program &program)
{
    bool all = true;
    const QList<frmChildMain *> pages = albumPages(program);
    for (frmChildMain *page : pages) {
        if (!page->unload()) {
            all = false;
        }
    }
    return all;
}

frmChildMain *openAlbumPage(Program &program, const QString &albumPath)
{
    AppState &state = program.state();
    state.CurrentAlbumPath = albumPath;
    unloadAlbumWindow(program);
    QCoreApplication::processEvents();
    // Closing the earlier page emptied the album path; the album shown from now on is this one.
    state.CurrentAlbumPath = albumPath;

    const QPointer<frmChildMain> page = loadAlbumPage(program);
    QCoreApplication::processEvents();
    if (!page || page->isUnloaded()) {
        return nullptr;
    }
    page->Tag = albumPath;
    page->setWindowTitle(albumPath);

    {
        // The sync may run a catalogue batch: no other long command runs beside it.
        const BusyToken busy = program.busy();
        const MessagePanelPause paused(program);
        const LibraryContext context = libraryContext(program);
        if (showsBeforeSync(context, albumPath)) {
            // The records show at once; the folder is compared with them behind the page.
            const Result<int> built = buildCataloguePage(program, *page, albumPath);
            if (page && !page->isUnloaded()) {
                if (built) {
                    syncBehindPage(program, *page, albumPath);
                } else if (!isStopped(built)) {
                    buildFolderPage(program, *page, albumPath);
                }
            }
        } else {
            MsgBoxBuilderProgress progress(program);
            const bool fromCatalogue = DatabaseSyncAndRead(
                context,
                albumPath,
                [&program] {
                    return askCategorize(program);
                },
                &progress);
            if (page && !page->isUnloaded()) {
                if (!fromCatalogue) {
                    buildFolderPage(program, *page, albumPath);
                } else {
                    const Result<int> built = buildCataloguePage(program, *page, albumPath);
                    if (!built && !isStopped(built) && page && !page->isUnloaded()) {
                        // The catalogue could not be read (the failure is logged): the album is
                        // shown from its folder instead.
                        buildFolderPage(program, *page, albumPath);
                    }
                }
            }
        }
    }
    restoreMainWindow(program);
    return page && !page->isUnloaded() ? page.data() : nullptr;
}

frmChildMain *showWizardAlbumPage(Program &program, const QString &folder, int wizardWidth)
{
    unloadAlbumWindow(program);
    QCoreApplication::processEvents();
    const QPointer<frmChildMain> page = loadAlbumPage(program, wizardWidth);
    QCoreApplication::processEvents();
    if (!page || page->isUnloaded()) {
        return nullptr;
    }
    {
        const MessagePanelPause paused(program);
        buildFolderPage(program, *page, folder);
    }
    return page && !page->isUnloaded() ? page.data() : nullptr;
}

namespace {

/// Whether the catalogue holds any record of the album (false when it cannot be read).
bool hasRecords(const LibraryContext &context, const QString &albumPath)
{
    Result<std::unique_ptr<Catalogue>> catalogue = context.openCatalogue();
    if (!catalogue) {
        return false;
    }
    // The records without their pictures: only whether there is one matters.
    const Result<QList<CatalogueRecord>> records = catalogue.value()->syncRecords(albumPath);
    return records && !records.value().isEmpty();
}

} // namespace

void cataloguePromoPictures(Program &program)
{
    const BusyToken busy = program.busy();
    const LibraryContext context = libraryContext(program);
    const QString promo = program.state().startup.promoFolder();
    MsgBoxBuilderProgress progress(program);
    // A start that takes itself for the first (a settings file that cannot be read) finds the
    // promotion pictures catalogued already: they are synced, never catalogued a second time.
    // Failures are logged by the builder and the sync; the program starts all the same.
    if (hasRecords(context, promo)) {
        (void)DatabaseSyncAndRead(
            context,
            promo,
            [] {
                return true;
            },
            &progress);
        return;
    }
    (void)ResizeAndWriteImagesToDatabase(context, promo, QString(), false, true, &progress);
}
