#include "renamecommand.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalBlocker>

#include "albumpages.h"
#include "albumpath.h"
#include "albumpicker.h"
#include "appstate.h"
#include "catalogue.h"
#include "dialogs.h"
#include "filename.h"
#include "frmchildmain.h"
#include "frmdirlistbox.h"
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

/// The category rename's view of the album page: its catalogue identifiers and the refresh of a
/// renamed cell, unticked without touching SelectedPhotos.
class PageCategoryView : public CategoryRenameView
{
public:
    PageCategoryView(Program &program, frmChildMain *page)
        : m_program(program)
        , m_page(page)
    {}

    std::optional<qint64> catalogueId(int cell) const override
    {
        if (!m_page || cell < 0 || cell >= m_page->model().count()) {
            return std::nullopt;
        }
        return m_page->model().cell(cell).imgID;
    }

    void photoRenamed(const CategoryRenamed &renamed) override
    {
        QCoreApplication::processEvents();
        if (!m_page || renamed.cell < 0 || renamed.cell >= m_page->model().count()) {
            return;
        }
        showPhotoInCell(m_program, *m_page, renamed.cell, renamed.newPath);
        CellMarks marks = m_page->marks(renamed.cell);
        marks.chkSelectedTag = QStringLiteral("skip");
        marks.chkSelectedColour = CellMarks::tickBandColour();
        m_page->setMarks(renamed.cell, marks);
        m_page->setTicked(renamed.cell, false);
        marks.chkSelectedTag.clear();
        m_page->setMarks(renamed.cell, marks);
    }

private:
    Program &m_program;
    QPointer<frmChildMain> m_page;
};

} // namespace

void showPhotoInCell(Program &program, frmChildMain &page, int index, const QString &path)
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
                       frmChildMain &page,
                       const QString &mode,
                       const QString &oldPath)
{
    if (index < 0 || index >= page.model().count()) {
        return;
    }
    AppState &state = program.state();
    const QPointer<frmChildMain> guard(&page);
    RenameRequest request;
    request.pasted = mode.toUpper() == u"PASTED";
    request.oldPath = request.pasted ? oldPath : page.model().cell(index).path();
    request.typedName = page.marks(index).txtName;
    if (request.pasted && state.CurrentAlbumPath.isEmpty()) {
        state.CurrentAlbumPath = page.windowTitle();
    }
    request.albumPath = state.CurrentAlbumPath;

    DialogRenameQuestions questions(program);
    const RenameOutcome outcome = RenameFile(request, questions, state.log);
    QCoreApplication::processEvents();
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
    const BusyToken busy = program.busy();
    state.HighlightedCell.reset();
    picker.hide();
    QCoreApplication::processEvents();

    const Result<QString> album =
        AlbumPath::newAlbumPath(picker.txtAlbum()->text(), picker.folderListPath());
    if (!album) {
        state.log.error(kPickerOKTag, album.failure());
        return;
    }
    frmChildMain *page = activeAlbumPage(program);
    std::unique_ptr<Catalogue> catalogue;
    if (page && page->model().kind() == PageModel::Kind::Catalogue) {
        Result<std::unique_ptr<Catalogue>> opened = libraryContext(program).openCatalogue();
        if (!opened) {
            state.log.error(kPickerOKTag, opened.failure());
            if (MainWindowView *main = program.mainWindow()) {
                main->setMessagePanelEnabled(true);
            }
            return;
        }
        catalogue = std::move(opened.value());
    }

    PageCategoryView view(program, page);
    const Result<int> renamed = RenameCategoryPhotos(state, album.value(), catalogue.get(), view);
    if (!renamed) {
        state.log.error(kPickerOKTag, renamed.failure());
        if (MainWindowView *main = program.mainWindow()) {
            main->setMessagePanelEnabled(true);
        }
        return;
    }
    if (page) {
        const QSignalBlocker quiet(page->chkSelect());
        page->chkSelect()->setChecked(false);
    }
    picker.Tag.clear();
    albumPickerSlot(program).unload();
    showNotice(program, RenameText::categoryFinishedNotice());
}
