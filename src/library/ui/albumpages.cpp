#include "albumpages.h"

#include <memory>

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include "albumsync.h"
#include "appstate.h"
#include "catalogue.h"
#include "cataloguebuilder.h"
#include "filename.h"
#include "frmchildmain.h"
#include "frmmsgbox.h"
#include "job.h"
#include "msgboxprogress.h"
#include "pagebuild.h"
#include "pagelayout.h"
#include "pagemodel.h"
#include "pooledtask.h"
#include "program.h"
#include "prompts.h"
#include "startupvalues.h"
#include "twips.h"

namespace {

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
void enableMessagePanel(Program &program, bool enabled)
{
    if (MainWindowView *main = program.mainWindow()) {
        main->setMessagePanelEnabled(enabled);
    }
}

/// The main window's caption of today, and its progress bar hidden.
void restoreMainWindow(Program &program)
{
    if (MainWindowView *main = program.mainWindow()) {
        main->restoreCaption();
        main->hideProgress();
    }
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
            // Moved, never copied, on their way: the cells of a large album are big.
            runPooledThen<Result<PageCellStore>>(
                &page,
                [context, albumPath] {
                    return readCatalogueCells(context, albumPath);
                },
                [&page, albumPath, refreshed, context](Result<PageCellStore> read) {
                    if (!read) {
                        context.log.error(u"modMain - ShowPictureThumbnailsFromDatabase",
                                          read.failure());
                        return;
                    }
                    if (showsAlbum(page, albumPath)) {
                        page.model().rearrange(std::move(read.value()), refreshed);
                    }
                });
        });
    job->start();
}

/// The question asked before an album without records is catalogued (mode "categorize").
PromptSpec categorizePrompt()
{
    PromptSpec spec;
    spec.mode = QStringLiteral("categorize");
    spec.text = categorizeQuestionText();
    spec.bold = false;
    spec.fontFamily = QStringLiteral("Arial");
    spec.fontPointSize = 9;
    spec.cancelCaption = QStringLiteral("NO");
    spec.buttons = PromptButtons::CancelBesideOk;
    return spec;
}

/// The builder's progress dialog of a job: the worker's calls shown on the window thread.
class JobBuilderProgress : public BuilderProgress
{
public:
    JobBuilderProgress(JobContext &work, Program *program)
        : m_work(work)
        , m_program(program)
    {}

    void begin(int count, bool firstCatalogue) override
    {
        m_work.toWindow([view = m_view, program = m_program, count, firstCatalogue] {
            *view = std::make_unique<MsgBoxBuilderProgress>(*program);
            (*view)->begin(count, firstCatalogue);
        });
    }
    void advance(int i, int n) override
    {
        m_work.toWindow([view = m_view, i, n] {
            if (*view) {
                (*view)->advance(i, n);
            }
        });
    }
    void end() override
    {
        m_work.toWindow([view = m_view] {
            if (*view) {
                (*view)->end();
                view->reset();
            }
        });
    }

private:
    JobContext &m_work;
    Program *m_program;
    /// Made, used and dropped on the window thread only.
    std::shared_ptr<std::unique_ptr<MsgBoxBuilderProgress>> m_view =
        std::make_shared<std::unique_ptr<MsgBoxBuilderProgress>>();
};

/// How a page is filled.
enum class PageFill {
    /// From the folder, without subfolders.
    Folder,
    /// From the album's catalogue records.
    Catalogue,
    /// An album opened: from its records at once, the sync following behind the page, when the
    /// album has records; otherwise the sync first (asking to categorise an album without
    /// records), then the records, or the folder when the album is not catalogued or its
    /// records cannot be read.
    OpenAlbum,
};

/// What a fill did, for its end on the window thread.
struct PageFillOutcome
{
    bool folderBuilt = false;
    bool syncBehind = false;
};

/// The job that fills page: the sync and the catalogue build, the cells read and decoded on
/// the worker and handed to the page a batch at a time. The message panel is disabled while it
/// runs; the main window's caption and progress bar are restored at its end. Closing the page
/// stops the fill at its next batch; a sync or catalogue build under way goes on to its end.
void runPageFill(Program &program, frmChildMain &page, const QString &albumPath, PageFill fill)
{
    const LibraryContext context = libraryContext(program);
    const auto target = std::make_shared<PageBuildTarget>(&page.model());
    const auto outcome = std::make_shared<PageFillOutcome>();
    JobQuestion categorize;
    categorize.mode = QStringLiteral("categorize");
    categorize.text = categorizeQuestionText();
    categorize.look = categorizePrompt();

    Job job;
    job.name = QStringLiteral("Album page");
    job.body = [base = context, albumPath, fill, target, outcome, categorize, program = &program](
                   JobContext &work) {
        LibraryContext context = base;
        context.stopRequested = [&work] {
            return work.isCancelled();
        };
        JobPageSink sink(work, target);
        const auto fromFolder = [&] {
            outcome->folderBuilt = true;
            (void)makeFolderPage(context, albumPath, false, sink);
        };
        // A catalogue that cannot be read (logged) shows the album from its folder instead.
        const auto fromCatalogue = [&] {
            const Result<int> built = makeCataloguePage(context, albumPath, sink);
            if (!built && !isStoppedBuild(built)) {
                fromFolder();
            }
            return built.ok();
        };
        switch (fill) {
        case PageFill::Folder:
            fromFolder();
            return;
        case PageFill::Catalogue:
            (void)makeCataloguePage(context, albumPath, sink);
            return;
        case PageFill::OpenAlbum:
            break;
        }
        if (showsBeforeSync(context, albumPath)) {
            // The records show at once; the folder is compared with them behind the page.
            outcome->syncBehind = fromCatalogue();
            return;
        }
        JobBuilderProgress progress(work, program);
        const bool catalogued = DatabaseSyncAndRead(
            context,
            albumPath,
            [&work, &categorize] {
                const JobAnswer answer = work.askAndWait(categorize);
                return answer.ok && !answer.cancelled;
            },
            &progress);
        if (work.isCancelled()) {
            return;
        }
        if (catalogued) {
            fromCatalogue();
        } else {
            fromFolder();
        }
    };
    job.finished = [&program, view = QPointer<frmChildMain>(&page), albumPath, outcome](JobEnd) {
        restoreMainWindow(program);
        enableMessagePanel(program, true);
        if (!view || view->isUnloaded()) {
            return;
        }
        if (outcome->folderBuilt && !program.state().WizardPageMode) {
            view->document().setCaption(albumPath);
        }
        if (outcome->syncBehind) {
            syncBehindPage(program, *view, albumPath);
        }
    };
    enableMessagePanel(program, false);
    program.startJob(std::move(job));
}

/// Fills page as soon as no other work runs (at once when none does). An album with records
/// opened while another job holds the runner (a download shows the album it filled before it
/// asks whether to delete the card's photos) is shown from its records at once: reading them
/// needs no runner, and the user sees the photos before answering. Its sync follows behind.
void startPageFill(Program &program, frmChildMain &page, const QString &albumPath, PageFill fill)
{
    if (fill == PageFill::OpenAlbum && program.jobs().isBusy()) {
        const LibraryContext context = libraryContext(program);
        if (showsBeforeSync(context, albumPath)) {
            const QPointer<frmChildMain> view(&page);
            const Result<int> built =
                ShowPictureThumbnailsFromDatabase(page.model(), context, albumPath);
            restoreMainWindow(program);
            if (!view || view->isUnloaded() || isStoppedBuild(built)) {
                return;
            }
            if (built) {
                syncBehindPage(program, *view, albumPath);
                return;
            }
            // The records could not be read (logged): the fill's job shows the folder later.
        }
    }
    const QPointer<frmChildMain> view(&page);
    program.jobs().whenFree(&page, [&program, view, albumPath, fill] {
        if (view && !view->isUnloaded()) {
            runPageFill(program, *view, albumPath, fill);
        }
    });
}

} // namespace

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

AlbumDocument *activeAlbum(Program &program)
{
    frmChildMain *page = activeAlbumPage(program);
    return page ? &page->document() : nullptr;
}

void chooseCurrentAlbum(AppState &state, const QString &albumPath)
{
    state.m_currentAlbumPath = albumPath;
}

AlbumDocument *activeOrNewAlbum(Program &program)
{
    if (AlbumDocument *album = activeAlbum(program)) {
        return album;
    }
    frmChildMain *page = loadAlbumPage(program);
    return page && !page->isUnloaded() ? &page->document() : nullptr;
}

AlbumDocument *albumShownIn(QWidget *window)
{
    auto *page = qobject_cast<frmChildMain *>(window);
    return page && !page->isUnloaded() ? &page->document() : nullptr;
}

void SelectAllPhotos(Program &program)
{
    if (AlbumDocument *album = activeAlbum(program)) {
        album->setAllTicked(true);
    }
}

void UnselectAllPhotos(Program &program)
{
    if (AlbumDocument *album = activeAlbum(program)) {
        album->setAllTicked(false);
    }
}

void buildFolderPage(Program &program, frmChildMain &page, const QString &albumPath)
{
    startPageFill(program, page, albumPath, PageFill::Folder);
}

void buildCataloguePage(Program &program, frmChildMain &page, const QString &albumPath)
{
    startPageFill(program, page, albumPath, PageFill::Catalogue);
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
    chooseCurrentAlbum(state, albumPath);
    unloadAlbumWindow(program);
    // Closing the earlier page emptied the album path; the album shown from now on is this one.
    chooseCurrentAlbum(state, albumPath);

    frmChildMain *page = loadAlbumPage(program);
    if (!page || page->isUnloaded()) {
        return nullptr;
    }
    page->document().Tag = albumPath;
    page->document().setCaption(albumPath);
    startPageFill(program, *page, albumPath, PageFill::OpenAlbum);
    return page;
}

frmChildMain *showWizardAlbumPage(Program &program, const QString &folder, int wizardWidth)
{
    unloadAlbumWindow(program);
    frmChildMain *page = loadAlbumPage(program, wizardWidth);
    if (!page || page->isUnloaded()) {
        return nullptr;
    }
    startPageFill(program, *page, folder, PageFill::Folder);
    return page;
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
