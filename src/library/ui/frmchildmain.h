#pragma once

#include <functional>

#include <QColor>
#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include "albumdocument.h"
#include "albumpageview.h"
#include "pageselection.h"
#include "program.h"

class PageCanvas;
class PageModel;
class QCheckBox;
class QLineEdit;
class QMdiSubWindow;
class QScrollArea;

/// The album page window: a child window of the main window that shows an album document as
/// cells on a scrolling canvas (Picture1). The cells are the document's page model, painted by one
/// canvas with the document's marks (ticks, highlights, tags); the window adds the Select All
/// box, the name box and the pointer's handlers, and closing it closes the document.
///
/// Load it with loadAlbumPage() (albumpages.h), which places it inside the main window; fill it
/// by building its model() (ShowPictureThumbnails, ShowPictureThumbnailsFromDatabase). Unload it
/// with unload(): unless the page is shown for the organisation wizard, a page with ticked
/// photos first asks whether to keep it.
class frmChildMain : public QWidget, public AlbumPageView
{
    Q_OBJECT

public:
    /// Form_Load: geometry inside the main window, colours, AlbumWindowOpen set. WizardPageMode
    /// is read here: it places the page right of the wizard in light grey.
    /// wizardWidth: the width in pixels of the wizard's window the wizard's page is placed right
    /// of; -1 for the wizard's design width.
    explicit frmChildMain(Program &program, QWidget *parent = nullptr, int wizardWidth = -1);
    ~frmChildMain() override;

    /// The album the window shows (owned by the window, closed with it).
    AlbumDocument &document() const { return *m_document; }
    PageModel &model() const { return m_document->model(); }
    CellMarks marks(int index) const { return m_document->marks(index); }
    /// The window was unloaded (it waits for its destruction).
    bool isUnloaded() const { return m_unloaded; }
    /// The page is shown for the organisation wizard (WizardPageMode at load).
    bool isWizardPage() const { return m_wizardPage; }

    QCheckBox *chkSelect() const { return m_chkSelect; }
    PageCanvas *Picture1() const { return m_canvas; }
    QScrollArea *scrollArea() const { return m_scroll; }
    /// The one name box, placed over txtName(i) of the cell being renamed.
    QLineEdit *txtName() const { return m_txtName; }
    /// The cell whose name box is open, or -1.
    int editingCell() const { return m_editingCell; }

    /// Sets or clears the tick of cell index as a click would (AlbumDocument::setTicked).
    void setTicked(int index, bool ticked) { m_document->setTicked(index, ticked); }

    /// Closes the window through its close handling; false when it stays (question answered
    /// Yes).
    bool unload();
    /// The frame of the window inside the main window, if any.
    QMdiSubWindow *subWindow() const;

    /// The page's background (canvas and window).
    QColor pageBackground() const;

    // AlbumPageView
    void markCellDeleted(int index) override;
    void setPageBackground(const QColor &colour) override;

public Q_SLOTS:
    /// Select All: ticked runs SelectAllPhotos, unticked UnselectAllPhotos.
    void chkSelect_Click(bool ticked);
    /// The tick band of cell index was clicked: the tick flips.
    void chkSelected_Click(int index);
    /// The picture or the date of cell index was clicked: the highlight moves.
    void imX_Click(int index);
    void lblDate_Click(int index);
    /// The name of cell index was clicked: the name box opens over it with the focus.
    void lblName_Click(int index);
    /// The name box was left (or Enter pressed in it): an empty name is refused with a notice;
    /// otherwise the name label takes the text, the box closes and the rename hook runs.
    void txtName_LostFocus();
    /// A double click on the picture of cell index: the viewer, or the damaged-photo message.
    void imX_DblClick(int index);
    /// The camera icon of cell index: the photo information.
    void imgCamera_Click(int index);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void placeOnLoad();
    /// The name box's background (white while it has the focus).
    void setNameBoxColour(const QColor &colour);
    void layoutCanvas();
    void cellsInserted(int first, int last);
    void cellsRearranged(const QList<int> &newIndexOfOld);
    void cellChanged(int index);
    void canvasClicked(PageHit hit);
    void canvasDoubleClicked(PageHit hit);
    void canvasRightReleased(PageHit hit, const QPoint &globalPos);
    void canvasHovered(PageHit hit);
    void showMessage(const QString &text);
    void refreshCells(const QList<int> &cells);
    void Form_Unload();

    Program &m_program;
    AlbumDocument *m_document = nullptr;
    QScrollArea *m_scroll = nullptr;
    PageCanvas *m_canvas = nullptr;
    QCheckBox *m_chkSelect = nullptr;
    QLineEdit *m_txtName = nullptr;
    bool m_wizardPage = false;
    /// The wizard window's width as the wizard handed it over, or -1.
    int m_wizardWidth = -1;
    int m_editingCell = -1;
    bool m_leavingName = false;
    bool m_asking = false;
    bool m_unloaded = false;
    QElapsedTimer m_progressClock;
};
