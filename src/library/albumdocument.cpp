/*
 * Implements the album document, which owns the page model and a PageSelection of per-cell marks
 * and keeps the two in step by following the model's signals for inserted, changed, rearranged and
 * cleared cells. A cell's marks come from builtMarks until something edits them. Edits go through
 * setMarks, setTicked, highlight and changeMarks, which emit cellsMarked or pageMarked so that
 * views repaint. Construction clears HighlightedCell and sets AlbumWindowOpen. Close undoes this
 * once; the destructor runs it if nobody did.
 */
#include "albumdocument.h"

#include "appstate.h"
#include "pagemodel.h"

AlbumDocument::AlbumDocument(AppState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_model(new PageModel(this))
    , m_selection(state)
{
    m_selection.setFreshMarks([this](int index) {
        return builtMarks(index);
    });
    // Connected before any view, so the marks have followed the cells when a view repaints.
    connect(m_model, &PageModel::cellsInserted, this, [this](int, int last) {
        // The new cells' marks are their fresh ones (builtMarks) until something changes them.
        m_selection.resize(std::max(m_selection.count(), last + 1));
    });
    connect(m_model, &PageModel::cellChanged, this, &AlbumDocument::cellChanged);
    // newIndexOfOld gives each old position's new index; the model's count after the move is
    // passed with it.
    connect(m_model, &PageModel::cellsRearranged, this, [this](const QList<int> &newIndexOfOld) {
        m_selection.rearrange(newIndexOfOld, m_model->count());
    });
    connect(m_model, &PageModel::cleared, this, [this] {
        m_selection.clear();
    });
    state.HighlightedCell.reset();
    state.AlbumWindowOpen = true;
}

AlbumDocument::~AlbumDocument()
{
    // A document destroyed without being closed still stops its build and leaves no selection
    // that points at it.
    if (!m_closed) {
        close();
    }
}

void AlbumDocument::setCaption(const QString &caption)
{
    if (caption != m_caption) {
        m_caption = caption;
        Q_EMIT captionChanged(caption);
    }
}

CellMarks AlbumDocument::builtMarks(int index) const
{
    const PageCell &cell = m_model->cell(index);
    CellMarks marks;
    // A cell flagged invalid starts with the "invalid" date tag; any other cell starts with an
    // empty tag. Both show the cell's file name.
    marks.lblDateTag = cell.invalid ? QStringLiteral("invalid") : QString();
    marks.txtName = cell.fileName;
    return marks;
}

void AlbumDocument::cellChanged(int index)
{
    if (!m_selection.isValidIndex(index)) {
        return;
    }
    // Marks never changed follow the cell by themselves (builtMarks).
    if (CellMarks *marks = m_selection.changedMarks(index)) {
        if (m_model->cell(index).invalid) {
            marks->lblDateTag = QStringLiteral("invalid");
        } else if (marks->isInvalid()) {
            marks->lblDateTag.clear();
        }
    }
}

void AlbumDocument::setMarks(int index, const CellMarks &marks)
{
    if (!m_selection.isValidIndex(index)) {
        return;
    }
    CellMarks &current = m_selection.marks(index);
    // The tick is put back as it was, because changing it goes through setTicked, which also hands
    // the selection the cell's path.
    const bool ticked = current.ticked;
    current = marks;
    current.ticked = ticked;
    Q_EMIT cellsMarked({index});
}

void AlbumDocument::changeMarks(const std::function<void(PageSelection &)> &change)
{
    change(m_selection);
    Q_EMIT pageMarked();
}

void AlbumDocument::setTicked(int index, bool ticked)
{
    // When the cell is already in the asked state, nothing is called, logged or emitted.
    if (!m_selection.isValidIndex(index)
        || std::as_const(m_selection).marks(index).ticked == ticked) {
        return;
    }
    const Result<void> changed = m_selection.setTicked(index, ticked, m_model->cell(index).path());
    if (!changed) {
        // A failure is only logged; the views are still told to repaint the cell.
        m_state.log.error(u"frmChildMain - chkSelected_Click", changed.failure());
    }
    Q_EMIT cellsMarked({index});
}

void AlbumDocument::setAllTicked(bool ticked)
{
    // Each cell goes through setTicked, so every change logs its own failure and emits its own
    // cellsMarked, and cells already in that state are skipped.
    for (int i = 0; i < m_selection.count(); ++i) {
        setTicked(i, ticked);
    }
}

void AlbumDocument::highlight(int index)
{
    const QList<int> changed = m_selection.highlight(index);
    // The selection reports which cells' highlight changed; nothing is emitted when none did.
    if (!changed.isEmpty()) {
        Q_EMIT cellsMarked(changed);
    }
}

void AlbumDocument::markCellDeleted(int index)
{
    if (!m_selection.isValidIndex(index)) {
        return;
    }
    CellMarks &marks = m_selection.marks(index);
    marks.txtName = AlbumPageText::deletedName();
    marks.imgCameraEnabled = false;
    marks.lblHolderCaption = AlbumPageText::deletedHolderText();
    marks.imXVisible = false;
    // The cell is changed on a copy and handed back through updateCell, the model's way of
    // refreshing a cell.
    PageCell cell = m_model->cell(index);
    cell.imXPicture.clear();
    cell.picture = QImage();
    cell.caption = AlbumPageText::deletedName();
    cell.dateText.clear();
    m_model->updateCell(index, cell);
}

void AlbumDocument::forgetSelected(const QStringList &entries,
                                   const std::optional<QList<int>> &cells)
{
    m_selection.forgetShared(entries, cells);
}

void AlbumDocument::close()
{
    // The flag makes a second close do nothing, so the destructor's call after an explicit close
    // is harmless.
    if (m_closed) {
        return;
    }
    m_closed = true;
    m_model->cancel();
    m_selection.releaseShared();
    m_state.AlbumWindowOpen = false;
}
