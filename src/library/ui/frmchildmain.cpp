/*
 * The album page window: a scroll area holds a canvas that draws the page model's cells, with a
 * "Select All" box and a name editor laid on the canvas. The constructor connects the model's
 * insert, change, rearrange and clear signals to canvas resizing and repaints, and sends build
 * progress to the main window when there is one. placeOnLoad puts the page into the main window's
 * MDI area, sized to fit it, or makes it an 800x600 window when there is no main window. Closing
 * runs through unload and closeEvent, which may ask first when photos are ticked; Form_Unload then
 * marks the page unloaded, untracks it, closes its document and empties the current album path.
 */
#include "frmchildmain.h"

#include <cmath>

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "albumpages.h"
#include "appstate.h"
#include "dialogs.h"
#include "frmmsgbox.h"
#include "pagecanvas.h"
#include "pagelayout.h"
#include "pagemodel.h"
#include "prompts.h"
#include "twips.h"

namespace {

// Twips per horizontal pixel: twip sizes are divided by it to get pixels, and pixel widths are
// multiplied by it before the model is asked in twips.
constexpr int kTwips = Twips::kPerPixelX;
/// The organisation wizard's design width, where the wizard did not say its own.
constexpr int kWizardWidthTwips = 4710;

const QColor kWizardGrey(0xE0, 0xE0, 0xE0);

// Sets all three text roles, so the colour applies whichever role the widget draws its text with;
// its other palette colours are kept.
void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

} // namespace

frmChildMain::frmChildMain(Program &program, QWidget *parent, int wizardWidth)
    : QWidget(parent)
    , m_program(program)
    , m_document(new AlbumDocument(program.state(), this))
{
    setObjectName(QStringLiteral("frmChildMain"));
    m_document->setCaption(QStringLiteral("Thumbnail View"));
    setWindowTitle(m_document->caption());
    setMouseTracking(true);
    setAutoFillBackground(true);
    AppState &state = program.state();
    // Read once here, so placeOnLoad and the background follow the mode at construction;
    // closeEvent reads the state's flag again at close.
    m_wizardPage = state.WizardPageMode;
    m_wizardWidth = wizardWidth;

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("apiWnd"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Not resizable: layoutCanvas sets the canvas size from the model's height, so the scroll area
    // must not stretch or shrink it.
    m_scroll->setWidgetResizable(false);
    // The page always has its vertical scroll bar, so the cells' row width never jumps.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->verticalScrollBar()->setSingleStep(PageLayout::kGridStep / kTwips / 4);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_scroll);

    m_canvas = new PageCanvas(m_document->model(), m_document->selection());
    m_canvas->setFocusPolicy(Qt::ClickFocus);
    m_scroll->setWidget(m_canvas);
    // The viewport's resizes come to eventFilter, which reflows the cells to the new width.
    m_scroll->viewport()->installEventFilter(this);

    m_chkSelect = new QCheckBox(QStringLiteral("Select All"), m_canvas);
    m_chkSelect->setObjectName(QStringLiteral("chkSelect"));
    QFont arial(QStringLiteral("Arial"));
    arial.setStyleHint(QFont::SansSerif);
    m_chkSelect->setFont(arial);
    m_chkSelect->setMouseTracking(true);
    m_chkSelect->installEventFilter(this);
    m_chkSelect->adjustSize();
    connect(m_chkSelect, &QCheckBox::toggled, this, &frmChildMain::chkSelect_Click);

    m_txtName = new QLineEdit(m_canvas);
    m_txtName->setObjectName(QStringLiteral("txtName"));
    QFont nameFont(QStringLiteral("Arial"));
    nameFont.setStyleHint(QFont::SansSerif);
    nameFont.setPointSize(8);
    m_txtName->setFont(nameFont);
    m_txtName->setFrame(true);
    m_txtName->hide();
    m_txtName->installEventFilter(this);
    // Return ends the edit the same way losing the focus does (eventFilter sends FocusOut here
    // too).
    connect(m_txtName, &QLineEdit::returnPressed, this, &frmChildMain::txtName_LostFocus);

    PageModel *model = &m_document->model();
    connect(model, &PageModel::cellsInserted, this, &frmChildMain::cellsInserted);
    connect(model, &PageModel::cellChanged, this, &frmChildMain::cellChanged);
    connect(model, &PageModel::cellsRearranged, this, &frmChildMain::cellsRearranged);
    connect(m_document, &AlbumDocument::cellsMarked, this, &frmChildMain::refreshCells);
    connect(m_document, &AlbumDocument::pageMarked, m_canvas, [this] {
        m_canvas->update();
    });
    connect(m_document, &AlbumDocument::captionChanged, this, &QWidget::setWindowTitle);
    connect(m_document, &AlbumDocument::selectAllReset, this, [this] {
        // Blocked so that unticking the box emits no toggled signal; otherwise chkSelect_Click
        // would run and untick every photo.
        const QSignalBlocker quiet(m_chkSelect);
        m_chkSelect->setChecked(false);
    });
    connect(model, &PageModel::cleared, this, [this] {
        // An empty model has no cell under edit (-1), and the canvas shrinks back to the viewport.
        m_editingCell = -1;
        m_txtName->hide();
        layoutCanvas();
        m_canvas->update();
    });
    // Without a main window, build progress is shown nowhere.
    if (MainWindowView *main = program.mainWindow()) {
        // The builders' progress shows on the main window's bar and counter.
        connect(model, &PageModel::buildStarted, main->widget(), [main](int maximum) {
            main->showProgress(maximum);
        });
        connect(model,
                &PageModel::progressed,
                main->widget(),
                [this, main](int value, int count, const QString &text) {
                    // Redrawn at most every 40 ms (and for the first and last photo): a bar
                    // and counter repainted for each of thousands of thumbnails would slow the
                    // page down several times over.
                    if (value == 0 || value + 1 >= count || !m_progressClock.isValid()
                        || m_progressClock.hasExpired(40)) {
                        // For example, with count 1000, values 0 and 999 are always drawn, and
                        // values in between only when 40 ms have passed since the last draw.
                        m_progressClock.start();
                        main->setProgress(value, text);
                    }
                });
        connect(model, &PageModel::buildFinished, main->widget(), [main] {
            main->hideProgress();
        });
    }

    connect(m_canvas, &PageCanvas::clicked, this, &frmChildMain::canvasClicked);
    connect(m_canvas, &PageCanvas::doubleClicked, this, &frmChildMain::canvasDoubleClicked);
    connect(m_canvas, &PageCanvas::rightReleased, this, &frmChildMain::canvasRightReleased);
    connect(m_canvas, &PageCanvas::hovered, this, &frmChildMain::canvasHovered);
    // The canvas asks for the pictures of the cells it needs, and the model loads them.
    connect(m_canvas, &PageCanvas::picturesWanted, model, &PageModel::requestPictures);

    placeOnLoad();
    // The program can close this page through its close handling; the callback returns false when
    // the page stayed open.
    program.trackWindow(this, [this] {
        return unload();
    });
}

frmChildMain::~frmChildMain()
{
    // A page destroyed without its close handling still stops its build and leaves no
    // selection that points at it.
    if (!m_unloaded) {
        // Skipped when closeEvent already ran Form_Unload, so the unload steps run at most once.
        Form_Unload();
    }
}

void frmChildMain::placeOnLoad()
{
    const QColor background = m_wizardPage ? kWizardGrey : AlbumPageView::defaultBackground();
    setPageBackground(background);
    if (m_wizardPage) {
        setTextColour(m_chkSelect, Qt::black);
    }
    MainWindowView *view = m_program.mainWindow();
    if (!view) {
        // No main window: the page becomes a top-level 800x600 window and skips the MDI placement.
        resize(800, 600);
        return;
    }
    QWidget *main = view->widget();
    QMdiArea *area = view->mdiArea();
    QMdiSubWindow *frame = area->addSubWindow(this);
    // Closing the frame deletes it along with the page inside it.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    // Sized to the area that holds the pages (the main window without its panels).
    const int areaWidth = area->isVisible() ? area->viewport()->width() : main->width();
    const int areaHeight = area->isVisible() ? area->viewport()->height() : main->height();
    if (m_wizardPage) {
        // With -1 the wizard's design width is converted to pixels; the page sits right of the
        // wizard and spans the rest of the area less 100 twips, never under 100 pixels.
        const int wizardWidth = m_wizardWidth < 0 ? kWizardWidthTwips / kTwips : m_wizardWidth;
        m_document->setCaption(QString());
        frame->showNormal();
        frame->setGeometry(wizardWidth,
                           0,
                           std::max(100, areaWidth - wizardWidth - 100 / kTwips),
                           areaHeight);
    } else {
        frame->setWindowIcon(main->windowIcon());
        // An ordinary page takes the area's height and its width less 200 twips, never under 100
        // pixels.
        frame->setGeometry(0, 0, std::max(100, areaWidth - 200 / kTwips), areaHeight);
    }
}

QMdiSubWindow *frmChildMain::subWindow() const
{
    // nullptr when the page is a top-level window rather than inside an MDI frame.
    return qobject_cast<QMdiSubWindow *>(parentWidget());
}

void frmChildMain::layoutCanvas()
{
    const QSize viewport = m_scroll->viewport()->size();
    // At least one pixel, so the model is never asked for the height at width zero.
    const int width = std::max(1, viewport.width());
    // Rounded up, so a model height of 10 pixels and one twip gives 11 pixels and the last row is
    // never cut off.
    const int pageHeight =
        static_cast<int>(std::ceil(model().canvasHeight(width * kTwips) / double(kTwips)));
    // The canvas is never shorter than the window and always as wide.
    const QSize size(width, std::max(viewport.height(), pageHeight));
    // An unchanged size causes no resize and no repaint.
    if (m_canvas->size() == size) {
        return;
    }
    // Only a change of width reflows the cells; a change of height alone just resizes the canvas.
    const bool reflow = m_canvas->width() != width;
    m_canvas->resize(size);
    if (reflow) {
        // The rows hold another number of cells now: everything moves.
        m_canvas->update();
        m_chkSelect->adjustSize();
        // Centred horizontally, 4 pixels from the top.
        m_chkSelect->move(width / 2 - m_chkSelect->width() / 2, 4);
        if (m_editingCell >= 0) {
            m_txtName->setGeometry(m_canvas->partRect(m_editingCell, PagePart::lblName));
        }
    }
}

void frmChildMain::cellsInserted(int first, int last)
{
    layoutCanvas();
    m_canvas->updateCells(first, last);
}

void frmChildMain::cellsRearranged(const QList<int> &newIndexOfOld)
{
    if (m_editingCell >= 0) {
        // The list maps each old index to its new one. If the edited cell is past its end or maps
        // to -1, its photo is gone and the edit is dropped; if cell 3 maps to 7, the name box
        // moves to cell 7.
        const int moved =
            m_editingCell < newIndexOfOld.size() ? newIndexOfOld.at(m_editingCell) : -1;
        if (moved < 0) {
            m_editingCell = -1;
            m_txtName->hide();
        } else {
            m_editingCell = moved;
            m_txtName->setGeometry(m_canvas->partRect(moved, PagePart::lblName));
        }
    }
    layoutCanvas();
    m_canvas->update();
}

void frmChildMain::cellChanged(int index)
{
    // Indexes outside the selection's range are ignored.
    if (m_document->selection().isValidIndex(index)) {
        m_canvas->updateCell(index);
    }
}

void frmChildMain::refreshCells(const QList<int> &cells)
{
    for (int i : cells) {
        m_canvas->updateCell(i);
    }
}

QColor frmChildMain::pageBackground() const
{
    return m_canvas->background();
}

void frmChildMain::showMessage(const QString &text)
{
    if (MainWindowView *main = m_program.mainWindow()) {
        main->setMessageText(text);
    }
}

// --- selecting and highlighting ------------------------------------------------------------

void frmChildMain::chkSelect_Click(bool ticked)
{
    if (ticked) {
        SelectAllPhotos(m_program);
    } else {
        UnselectAllPhotos(m_program);
    }
}

void frmChildMain::chkSelected_Click(int index)
{
    if (m_document->selection().isValidIndex(index)) {
        // Each click flips the cell's tick.
        setTicked(index, !marks(index).ticked);
    }
}

void frmChildMain::imX_Click(int index)
{
    m_document->highlight(index);
}

void frmChildMain::lblDate_Click(int index)
{
    m_document->highlight(index);
}

bool frmChildMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        layoutCanvas();
    } else if (watched == m_chkSelect
               && (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter)) {
        showMessage(AlbumPageText::hoverSelectAll());
        // The move ends at the box: the canvas under it would put its own text.
        return event->type() == QEvent::MouseMove
            && static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton;
    } else if (watched == m_txtName) {
        if (event->type() == QEvent::FocusIn) {
            // The name box is white while it has the focus.
            setNameBoxColour(Qt::white);
        } else if (event->type() == QEvent::FocusOut) {
            // Losing the focus commits the name, as Return does.
            txtName_LostFocus();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- deleted photos and the background -------------------------------------------------------

void frmChildMain::markCellDeleted(int index)
{
    m_document->markCellDeleted(index);
}

void frmChildMain::setPageBackground(const QColor &colour)
{
    m_canvas->setBackground(colour);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colour);
    setPalette(palette);
    // Text is black on a pure white background and white on any other colour.
    setTextColour(m_chkSelect, colour.rgb() == QColor(Qt::white).rgb() ? Qt::black : Qt::white);
}

// --- closing ---------------------------------------------------------------------------------

bool frmChildMain::unload()
{
    // Repeated calls succeed without closing again.
    if (m_unloaded) {
        return true;
    }
    if (QMdiSubWindow *frame = subWindow()) {
        // Closing the frame routes through closeEvent; the result is false when the close was
        // refused.
        return frame->close();
    }
    return close();
}

void frmChildMain::closeEvent(QCloseEvent *event)
{
    if (m_unloaded) {
        event->accept();
        return;
    }
    if (m_asking) {
        // A second close while the question is open waits for its answer.
        event->ignore();
        return;
    }
    // Wizard pages and pages with nothing ticked close without asking; answering Yes keeps the
    // page open.
    if (!m_program.state().WizardPageMode && m_document->selection().anyTicked()) {
        m_asking = true;
        const QMessageBox::StandardButton answer =
            m_program.dialogs().messageBox(this,
                                           QMessageBox::Question,
                                           AlbumPageText::closeQuestionTitle(),
                                           AlbumPageText::closeQuestionText(),
                                           QMessageBox::Yes | QMessageBox::No);
        m_asking = false;
        if (answer == QMessageBox::Yes) {
            event->ignore();
            return;
        }
    }
    Form_Unload();
    event->accept();
}

void frmChildMain::Form_Unload()
{
    m_unloaded = true;
    // Also stored as a property, so the unloaded state can be read without this class.
    setProperty(kUnloadedProperty, true);
    m_program.untrackWindow(this);
    m_document->close();
    // A closing page empties the current album path; openAlbumPage sets it again after closing the
    // earlier pages.
    chooseCurrentAlbum(m_program.state(), QString());
}
