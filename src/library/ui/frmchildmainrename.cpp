// The album page's rename in place: the one name box placed over a cell's name, and what
// leaving it does.

#include <QLineEdit>
#include <QScopedValueRollback>

#include "albumpages.h"
#include "frmchildmain.h"
#include "frmmsgbox.h"
#include "pagecanvas.h"
#include "pagelayout.h"
#include "pagemodel.h"
#include "photoseams.h"

void frmChildMain::lblName_Click(int index)
{
    if (!m_document->selection().isValidIndex(index)) {
        return;
    }
    m_editingCell = index;
    m_txtName->setText(marks(index).txtName);
    setNameBoxColour(cellColour());
    m_txtName->setGeometry(m_canvas->partRect(index, PagePart::lblName));
    m_txtName->show();
    m_txtName->raise();
    m_txtName->setFocus(Qt::MouseFocusReason);
}

void frmChildMain::txtName_LostFocus()
{
    // Enter and the focus leaving both end here; the box answers once per opening.
    if (m_leavingName || m_editingCell < 0 || m_txtName->isHidden()) {
        return;
    }
    const QScopedValueRollback<bool> leaving(m_leavingName, true);
    const int index = m_editingCell;
    const QString typed = m_txtName->text();
    if (typed.trimmed().isEmpty()) {
        // The box stays open with its text; nothing is renamed.
        ShowNotice(m_program, AlbumPageText::emptyNameNotice(), true, false);
        return;
    }
    if (!m_document->selection().isValidIndex(index)) {
        m_editingCell = -1;
        m_txtName->hide();
        return;
    }
    CellMarks typedMarks = marks(index);
    typedMarks.txtName = typed;
    m_document->setMarks(index, typedMarks);
    setNameBoxColour(cellColour());
    m_editingCell = -1;
    m_txtName->hide();
    // The label shows the name exactly as typed (an "&" stays an "&").
    PageCell cell = model().cell(index);
    cell.caption = nameCaption(typed);
    model().updateCell(index, cell);

    if (AlbumPageActions *actions = m_program.links().pageActions) {
        actions->renameFile(*m_document, index, typedMarks.imgCameraTag, typedMarks.lblNameTag);
    }
}

void frmChildMain::setNameBoxColour(const QColor &colour)
{
    QPalette palette = m_txtName->palette();
    palette.setColor(QPalette::Base, colour);
    m_txtName->setPalette(palette);
}
