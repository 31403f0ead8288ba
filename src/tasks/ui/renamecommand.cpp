#include "renamecommand.h"

#include <memory>

#include <QCheckBox>
#include <QDir>
#include <QHash>
#include <QLineEdit>
#include <QMessageBox>

#include "albumdocument.h"
#include "albumpages.h"
#include "albumpath.h"
#include "albumpicker.h"
#include "appstate.h"
#include "catalogue.h"
#include "dialogs.h"
#include "filename.h"
#include "frmdirlistbox.h"
#include "job.h"
#include "librarycontext.h"
#include "pagemodel.h"
#include "photorename.h"
#include "program.h"
#include "prompts.h"

namespace {

const QString kPickerOKTag = QStringLiteral("frmDirListBox - cmdOK_Click");

/// The single rename's questions in the program's message boxes and prompt dialog.
class DialogRenameQuestions : public RenameQuestions
{
public:
    explicit DialogRenameQuestions(Program &program)
        : m_program(program)
    {}

    bool askOverwrite(const QString &title, const QString &text) override
    {
        return m_program.dialogs().messageBox(m_program.mainWidget(),
                                              QMessageBox::Question,
                                              title,
                                              text,
                                              QMessageBox::Yes | QMessageBox::No,
                                              QMessageBox::No)
            == QMessageBox::Yes;
    }

    void showPermissionDenied(const QString &text) override
    {
        PromptSpec spec;
        spec.mode = QStringLiteral("noactionneeded");
        spec.text = text;
        spec.okShown = false;
        spec.cancelCaption = QStringLiteral("OK");
        askPrompt(m_program, spec);
    }

    void showMessage(const QString &title, const QString &text) override
    {
        m_program.dialogs().messageBox(m_program.mainWidget(),
                                       QMessageBox::Information,
                                       title,
                                       text,
                                       QMessageBox::Ok,
                                       QMessageBox::Ok);
    }

private:
    Program &m_program;
};

/// Whether page is still open and shows album.
bool showsAlbum(const QPointer<AlbumDocument> &page, const QString &album)
{
    return page && !page->isClosed() && page->model().albumPath() == album;
}

/// A renamed photo's cell shows its new file and is unticked without touching SelectedPhotos.
void refreshRenamedCell(Program &program, AlbumDocument &page, const CategoryRenamed &renamed)
{
    if (renamed.cell < 0 || renamed.cell >= page.model().count()) {
        return;
    }
    showPhotoInCell(program, page, renamed.cell, renamed.newPath);
    CellMarks marks = page.marks(renamed.cell);
    marks.chkSelectedTag = QStringLiteral("skip");
    marks.chkSelectedColour = CellMarks::tickBandColour();
    page.setMarks(renamed.cell, marks);
    page.setTicked(renamed.cell, false);
    marks.chkSelectedTag.clear();
    page.setMarks(renamed.cell, marks);
}

/// The category rename's view on its worker: the catalogue identifiers as the page had them when
/// the rename began, and each renamed photo handed to the window thread.
class JobCategoryView : public CategoryRenameView
{
public:
    JobCategoryView(const QHash<int, qint64> &ids,
                    JobContext &work,
                    std::function<void(const CategoryRenamed &)> refresh)
        : m_ids(ids)
        , m_work(work)
        , m_refresh(std::move(refresh))
    {}

    std::optional<qint64> catalogueId(int cell) const override
    {
        const auto found = m_ids.constFind(cell);
        return found == m_ids.cend() ? std::nullopt : std::optional<qint64>(*found);
    }

    void photoRenamed(const CategoryRenamed &renamed) override
    {
        renamedCells.append(renamed.cell);
        m_work.toWindow([refresh = m_refresh, renamed] {
            refresh(renamed);
        });
    }

    /// The cells renamed so far.
    QList<int> renamedCells;

private:
    QHash<int, qint64> m_ids;
    JobContext &m_work;
    std::function<void(const CategoryRenamed &)> m_refresh;
};

/// What the category rename's job hands its end.
struct CategoryOutcome
{
    /// The catalogue was opened (or not needed): the album was chosen.
    bool catalogueReady = false;
    Result<int> renamed = 0;
    QList<int> renamedCells;
};

} // namespace

void showPhotoInCell(Program &program, AlbumDocument &page, int index, const QString &path)
{
    if (index < 0 || index >= page.model().count()) {
        return;
    }
    const PageCell before = page.model().cell(index);
    PageCell cell = folderPhotoCell(path, program.state().log);
    cell.imgID = before.imgID;
    if (!before.Shape1Tag.isEmpty()) {
        cell.Shape1Tag = path;
    }
    page.model().updateCell(index, cell);
    CellMarks marks = page.marks(index);
    marks.txtName = cell.fileName;
    page.setMarks(index, marks);
}

void renameCellInPlace(Program &program,
                       int index,
                       AlbumDocument &page,
                       const QString &mode,
                       const QString &oldPath)
{
    if (index < 0 || index >= page.model().count()) {
        return;
    }
    AppState &state = program.state();
    const QPointer<AlbumDocument> guard(&page);
    RenameRequest request;
    request.pasted = mode.toUpper() == u"PASTED";
    request.oldPath = request.pasted ? oldPath : page.model().cell(index).path();
    request.typedName = page.marks(index).txtName;
    if (request.pasted && state.CurrentAlbumPath.isEmpty()) {
        chooseCurrentAlbum(state, page.caption());
    }
    request.albumPath = state.CurrentAlbumPath;

    DialogRenameQuestions questions(program);
    const RenameOutcome outcome = RenameFile(request, questions, state.log);
    // The questions wait in modal loops: the page may have closed meanwhile.
    if (!guard || index >= page.model().count()) {
        return;
    }
    if (!outcome.renamed) {
        if (!outcome.labelText.isEmpty()) {
            PageCell cell = page.model().cell(index);
            cell.caption = nameCaption(outcome.labelText);
            page.model().updateCell(index, cell);
        }
        return;
    }
    showPhotoInCell(program, page, index, outcome.path);
    if (request.pasted) {
        // Saved into the album: an ordinary photo from now on, no longer ticked.
        CellMarks marks = page.marks(index);
        marks.chkSelectedColour = CellMarks::tickBandColour();
        marks.imgCameraTag.clear();
        marks.lblNameTag.clear();
        marks.imgCameraEnabled = true;
        page.setMarks(index, marks);
        page.setTicked(index, false);
    }
}

void renameCategoryFromPicker(Program &program, frmDirListBox &picker)
{
    AppState &state = program.state();
    if (!FileName::isPlainName(state.RenameCategory)) {
        // The category begins every new name: "../x" or "a/b" would lead out of the album.
        // Nothing moves; the ticks stay for another try with another category.
        state.RenameCategory.clear();
        picker.Tag.clear();
        albumPickerSlot(program).unload();
        DialogRenameQuestions(program).showMessage(RenameText::invalidCategoryTitle(),
                                                   RenameText::invalidCategoryMessage());
        return;
    }
    // Work already running: the picker stays up for another try once it is done.
    if (program.refuseWhenBusy()) {
        return;
    }
    state.HighlightedCell.reset();
    picker.hide();

    const Result<QString> album =
        AlbumPath::newAlbumPath(picker.txtAlbum()->text(), picker.folderListPath());
    if (!album) {
        state.log.error(kPickerOKTag, album.failure());
        return;
    }
    // The job gets values only: the ticked photos as they are now, the catalogue identifiers
    // the page shows for them, the category and the album. The page, the picker and the main
    // window may close while it works.
    const QPointer<AlbumDocument> page = activeAlbum(program);
    const QString pageAlbum = page ? page->model().albumPath() : QString();
    const bool fromCatalogue = page && page->model().kind() == PageModel::Kind::Catalogue;
    const QStringList entries = state.SelectedPhotos.values();
    QHash<int, qint64> ids;
    if (fromCatalogue) {
        for (const QString &entry : entries) {
            const std::optional<CategoryPhoto> photo = parseSelectionEntry(entry);
            if (photo && photo->cell >= 0 && photo->cell < page->model().count()) {
                if (const std::optional<qint64> id = page->model().cell(photo->cell).imgID) {
                    ids.insert(photo->cell, *id);
                }
            }
        }
    }
    const QString category = state.RenameCategory;
    LibraryContext context = libraryContext(program);
    const QPointer<frmDirListBox> hiddenPicker(&picker);
    const auto outcome = std::make_shared<CategoryOutcome>();
    // Each renamed photo's cell, on the window thread, while the page shows the album.
    const std::function<void(const CategoryRenamed &)> refresh =
        [&program, page, pageAlbum](const CategoryRenamed &renamed) {
            if (showsAlbum(page, pageAlbum)) {
                refreshRenamedCell(program, *page, renamed);
            }
        };

    Job job;
    job.name = QStringLiteral("Rename");
    job.body =
        [context, fromCatalogue, ids, category, album = album.value(), entries, refresh, outcome](
            JobContext &work) {
            std::unique_ptr<Catalogue> catalogue;
            if (fromCatalogue) {
                Result<std::unique_ptr<Catalogue>> opened = context.openCatalogue();
                if (!opened) {
                    outcome->renamed = opened.failure();
                    return;
                }
                catalogue = std::move(opened.value());
            }
            outcome->catalogueReady = true;
            JobCategoryView view(ids, work, refresh);
            outcome->renamed = renameCategoryEntries(category,
                                                     album,
                                                     entries,
                                                     catalogue.get(),
                                                     view,
                                                     context.log,
                                                     [&work] {
                                                         return work.isCancelled();
                                                     });
            outcome->renamedCells = view.renamedCells;
        };
    job.finished =
        [&program, page, pageAlbum, hiddenPicker, entries, album = album.value(), outcome](
            JobEnd end) {
            AppState &state = program.state();
            if (outcome->catalogueReady) {
                chooseCurrentAlbum(state, QDir::cleanPath(album));
            }
            if (!outcome->renamed) {
                // Nothing was renamed: the selection stays, the picker stays hidden.
                state.log.error(kPickerOKTag, outcome->renamed.failure());
                if (MainWindowView *main = program.mainWindow()) {
                    main->setMessagePanelEnabled(true);
                }
                return;
            }
            // The ticks of the rename go; a photo ticked while it ran stays ticked. A rename
            // stopped early keeps the photos it did not reach.
            // Closing the page emptied SelectedPhotos already.
            if (page && !page->isClosed()) {
                if (end == JobEnd::Completed) {
                    page->forgetSelected(entries);
                } else {
                    page->forgetSelected(entries, outcome->renamedCells);
                }
            }
            state.RenameCategory.clear();
            if (showsAlbum(page, pageAlbum)) {
                page->resetSelectAll();
            }
            if (hiddenPicker) {
                hiddenPicker->Tag.clear();
                if (albumPickerSlot(program).loaded() == hiddenPicker.data()) {
                    albumPickerSlot(program).unload();
                }
            }
            if (end == JobEnd::Completed) {
                showNotice(program, RenameText::categoryFinishedNotice());
            }
        };
    program.startJob(std::move(job));
}
