/*
 * Builds and runs the photo viewer window. The constructor lays out the frame, the two bottom
 * lines and the adjustment panel, sizes the window from the main window and registers it with the
 * program. showPhoto is the central path: it finds the source (a file path or an album page cell),
 * loads it through the prefetch into the picture, asks ViewerRules for the frame plan, then places
 * the frame and queues the neighbours for decoding. The slide show reaches back only through
 * photoCount and showCell, and its ticker refreshes the status line after every tick. Form_Unload
 * runs once, from the close or the destructor, and keeps the shared viewer count and the
 * ViewerLoaded flag in step.
 */
#include "frmblank.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "albumdocument.h"
#include "albumpages.h"
#include "appstate.h"
#include "dialogs.h"
#include "pagemodel.h"
#include "photoseams.h"
#include "program.h"
#include "prompts.h"
#include "twips.h"
#include "waitcursor.h"

using namespace Qt::StringLiterals;

namespace {

// Width in pixels of the adjustment panel at the right edge; the frame is kept clear of it and the
// two bottom lines stop at it.
constexpr int kAdjustWidthPx = 190;
// Height in pixels of each bottom line; placeFrame reserves twice this at the bottom of the
// viewer.
constexpr int kInfoHeightPx = 24;

// Rounds each twips value before converting it; width and height are held to at least 1 pixel, so
// a very small frame still gets a widget.
QRect toPixels(const QRectF &twips)
{
    return QRect(Twips::toPixelsX(qRound(twips.left())),
                 Twips::toPixelsY(qRound(twips.top())),
                 std::max(1, Twips::toPixelsX(qRound(twips.width()))),
                 std::max(1, Twips::toPixelsY(qRound(twips.height()))));
}

// Sets the Window role and turns on autofill so that colour is actually painted; frameColour and
// backgroundColour read the same role back.
void setBackColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

/// The slide show's clock, telling the viewer after each tick so its status line follows.
class StatusTicker : public Ticker
{
public:
    // With no inner clock given, the real timer from makeTimerTicker is used, so m_inner is never
    // null.
    StatusTicker(std::unique_ptr<Ticker> inner, std::function<void()> afterTick)
        : m_inner(inner ? std::move(inner) : makeTimerTicker())
        , m_after(std::move(afterTick))
    {}
    void start(int intervalMs, std::function<void()> onTick) override
    {
        // Each tick runs the slide show's step first and then m_after, so the status line shows
        // the step just taken.
        m_inner->start(intervalMs, [this, onTick = std::move(onTick)] {
            onTick();
            m_after();
        });
    }
    void stop() override { m_inner->stop(); }

private:
    std::unique_ptr<Ticker> m_inner;
    std::function<void()> m_after;
};

// Uses the program's ViewerPart factory when one is set, otherwise passes an empty pointer that
// StatusTicker replaces with the real timer.
std::unique_ptr<Ticker> slideTicker(Program &program, std::function<void()> afterTick)
{
    const TickerFactory &make = program.part<ViewerPart>().slideTicker;
    return std::make_unique<StatusTicker>(make ? make() : std::unique_ptr<Ticker>(),
                                          std::move(afterTick));
}

} // namespace

// --- Form_Load -------------------------------------------------------------------------------

frmBlank::frmBlank(Program &program, QWidget *parent)
    : QWidget(parent)
    , m_program(program)
    , m_picture(program.state().log)
    , m_slides(
          slideTicker(program,
                      [this] {
                          showSlideStatus();
                      }),
          [this] {
              // The slide show learns the photo count and shows a cell only through these
              // callbacks, so it follows whichever album page is set at the time.
              return photoCount();
          },
          [this](int index) {
              showCell(index);
          })
{
    setObjectName(QStringLiteral("frmBlank"));
    // Finished background decodes come back through prefetched().
    connect(&m_prefetch, &ViewerPrefetch::decoded, this, &frmBlank::prefetched);
    setWindowTitle(QStringLiteral("Photo Viewer"));
    // The widget deletes itself once closed; closeEvent has already run Form_Unload, so the
    // destructor's call does nothing.
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    // Makes the current palette colour an explicit filled background, which cmdBackground_Click
    // then offers as its starting colour.
    setBackColour(this, palette().color(QPalette::Window));

    // The frame: a one-pixel bevel around a border of the frame colour, the photo inside.
    m_pnlPicHolder = new QFrame(this);
    m_pnlPicHolder->setObjectName(QStringLiteral("pnlPicHolder"));
    m_pnlPicHolder->setFrameShape(QFrame::Panel);
    m_pnlPicHolder->setLineWidth(0);
    setBackColour(m_pnlPicHolder, Qt::lightGray);
    // Stays hidden until a photo has been shown.
    m_pnlPicHolder->hide();
    m_imageMan1 = new ViewerPictureView(m_picture.engine(), m_pnlPicHolder);

    m_pnlPicInfo = new QLabel(this);
    m_pnlPicInfo->setObjectName(QStringLiteral("pnlPicInfo"));
    m_pnlPicInfo->setFrameShape(QFrame::Panel);
    m_pnlPicInfo->setFrameShadow(QFrame::Sunken);
    m_pnlPicInfo->setAlignment(Qt::AlignCenter);
    // Starts with the slide show's own status text.
    m_pnlHolder = new QLabel(m_slides.status(), this);
    m_pnlHolder->setObjectName(QStringLiteral("pnlHolder"));
    m_pnlHolder->setFrameShape(QFrame::Panel);
    m_pnlHolder->setFrameShadow(QFrame::Sunken);
    m_pnlHolder->setAlignment(Qt::AlignCenter);
    m_pnlAdjust = buildAdjustPanel();
    // The panel and the two lines keep their own colour when the viewer's background changes,
    // so their captions stay readable on any background.
    for (QWidget *own :
         {m_pnlAdjust, static_cast<QWidget *>(m_pnlPicInfo), static_cast<QWidget *>(m_pnlHolder)}) {
        setBackColour(own, palette().color(QPalette::Window));
    }

    // Frame width 0 and an interval of 3 seconds; their handlers run as a selection would.
    m_cboBorderWdth->setCurrentIndex(0);
    // Called directly because setCurrentIndex does not emit activated, the signal these handlers
    // are connected to.
    cboBorderWdth_Click(0);
    m_cboInterval->setCurrentIndex(ViewerRules::kDefaultIntervalIndex);
    cboInterval_Click(ViewerRules::kDefaultIntervalIndex);

    const AppState &state = program.state();
    // The size used when there is no main window.
    QSize pixels(800, 600);
    if (MainWindowView *main = program.mainWindow()) {
        const QWidget *window = main->widget();
        // Converted to twips because ViewerRules works in twips.
        const double mainHeight = Twips::fromPixelsY(window->height());
        const double mainWidth = Twips::fromPixelsX(window->width());
        m_viewer = ViewerRules::viewerSize(QSizeF(mainWidth, mainHeight),
                                           state.startup.ReservedPanelHeight.toDouble());
        // Each side is held to at least 200 pixels.
        pixels = QSize(std::max(200, Twips::toPixelsX(qRound(m_viewer.width()))),
                       std::max(200, Twips::toPixelsY(qRound(m_viewer.height()))));
        // Recomputed from the rounded pixels, so the twips the rules see match the window on
        // screen.
        m_viewer = QSizeF(Twips::fromPixelsX(pixels.width()), Twips::fromPixelsY(pixels.height()));
        QMdiSubWindow *frame = main->mdiArea()->addSubWindow(this);
        frame->setWindowIcon(window->windowIcon());
        // The viewer itself gets the size worked out; its title bar and edges come on top,
        // within the room the reserved height leaves for them.
        const QMargins edges = frame->contentsMargins();
        // The subwindow grows by its own margins so the viewer's client area is exactly pixels.
        frame->setGeometry(QRect(QPoint(0, 0), pixels.grownBy(edges)));
        resize(pixels);
    } else {
        m_viewer = QSizeF(Twips::fromPixelsX(pixels.width()), Twips::fromPixelsY(pixels.height()));
        resize(pixels);
    }
    // The first frame is planned from the viewer size alone, before any photo.
    m_frame = ViewerRules::initialFrame(m_viewer);
    placeFrame();

    ViewerPart &part = program.part<ViewerPart>();
    // Counts open viewers so unloading one does not clear ViewerLoaded while another is still
    // open.
    ++part.loaded;
    program.state().ViewerLoaded = true;
    // The program closes this viewer through the callback; when it is hosted in an MDI subwindow,
    // the subwindow is closed so its frame goes too.
    program.trackWindow(this, [this] {
        auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget());
        return frame ? frame->close() : close();
    });
}

frmBlank::~frmBlank()
{
    // Covers destruction without a close event; m_unloaded keeps the bookkeeping from running
    // twice.
    if (!m_unloaded) {
        Form_Unload();
    }
}

void frmBlank::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // pnlAdjust stays at the right edge; the status and information lines along the bottom.
    m_pnlAdjust->setGeometry(width() - kAdjustWidthPx, 0, kAdjustWidthPx, height());
    // At least 1 pixel wide, even when the window is narrower than the panel.
    const int lineWidth = std::max(1, width() - kAdjustWidthPx);
    m_pnlPicInfo->setGeometry(0, height() - 2 * kInfoHeightPx, lineWidth, kInfoHeightPx);
    m_pnlHolder->setGeometry(0, height() - kInfoHeightPx, lineWidth, kInfoHeightPx);
}

void frmBlank::placeFrame()
{
    // The plan is fitted into the viewer less the panel's width and the two lines' height; m_frame
    // keeps the plan and m_placed what is on screen.
    m_placed = ViewerRules::placedFrame(m_frame,
                                        m_viewer,
                                        Twips::fromPixelsX(kAdjustWidthPx),
                                        Twips::fromPixelsY(2 * kInfoHeightPx));
    m_pnlPicHolder->setGeometry(toPixels(m_placed));
    // The border of the frame colour lies between the bevel and the photo.
    const int inset = m_pnlPicHolder->lineWidth() + m_borderWidth;
    m_imageMan1->setGeometry(m_pnlPicHolder->rect().adjusted(inset, inset, -inset, -inset));
    m_imageMan1->update();
}

QColor frmBlank::frameColour() const
{
    return m_pnlPicHolder->palette().color(QPalette::Window);
}

QColor frmBlank::backgroundColour() const
{
    return palette().color(QPalette::Window);
}

AlbumDocument *frmBlank::albumPage() const
{
    // Null once the album page is destroyed, because m_page is a QPointer.
    return m_page.data();
}

void frmBlank::setAlbumPage(AlbumDocument *page)
{
    m_page = page;
}

// --- ShowPhotoInViewer -----------------------------------------------------------------------

bool frmBlank::ShowPhotoInViewer(bool pasted, int index, const QString &path)
{
    return showPhoto(pasted, index, path, false);
}

bool frmBlank::showPhoto(bool pasted, int index, const QString &path, bool stepping)
{
    AppState &state = m_program.state();
    if (MainWindowView *main = m_program.mainWindow()) {
        main->showSaveImageItem();
    }
    state.ViewerPhotoIndex = index;
    Tag = QString::number(index);
    m_slides.setIndex(index);
    // The bevel is removed until the photo has loaded and is set again below.
    m_pnlPicHolder->setLineWidth(0);
    // Hidden while the photo changes and shown again below, all in this one step: the window
    // paints the new photo once, after it, and no tick or click runs in between.
    m_pnlPicHolder->hide();

    // A path of only spaces counts as no path, and the photo then comes from the album page.
    const bool fromFile = !path.trimmed().isEmpty();
    QString source;
    QString name;
    if (fromFile) {
        source = path;
        name = QFileInfo(path).fileName();
    } else if (AlbumDocument *page = albumPage();
               page && index >= 0 && index < page->model().count()) {
        const PageCell &cell = page->model().cell(index);
        const CellMarks &marks = page->marks(index);
        // A pasted photo is shown from its own file, kept in the name label's tag.
        source = pasted && !marks.lblNameTag.isEmpty() ? marks.lblNameTag : cell.path();
        // A name typed into the cell takes the place of the file name.
        name = marks.txtName.isEmpty() ? cell.fileName : marks.txtName;
    }

    // prefetchAround asks with the same hint, so a prefetched decode matches what showInto wants.
    const QSize hint = ViewerRules::decodeHint(m_viewer);
    Result<void> loaded;
    if (source.isEmpty()) {
        // An empty source counts as a failed load and ends in the same notice.
        loaded = Failures::invalidProcedureCall();
    } else if (Result<ViewerPrefetch::Source> shown =
                   m_prefetch.showInto(m_picture, source, hint, stepping);
               !shown) {
        loaded = shown.failure();
    }
    // A load that succeeds but leaves the engine empty also fails; the notice returns before the
    // frame plan, the information line or m_fromFile change.
    if (!loaded || m_picture.engine().isEmpty()) {
        PromptSpec notice;
        notice.text = ViewerRules::unableToFindText();
        notice.centred = true;
        notice.okShown = true;
        notice.cancelShown = true;
        askPrompt(m_program, notice);
        return false;
    }
    m_fromFile = fromFile;
    // Blocked so that showing the photo's brightness does not run sliderBrightness_Change and
    // decode again.
    m_sliderBrightness->blockSignals(true);
    m_sliderBrightness->setValue(m_picture.brightness());
    m_sliderBrightness->blockSignals(false);

    const int w = m_picture.imageWidth();
    const int h = m_picture.imageHeight();
    // An entry that is not a number gives 0.
    const int chosenBorder = m_cboBorderWdth->currentText().toInt();
    // The plan may replace the chosen border width, so m_borderWidth is taken from the plan, not
    // from the list.
    const ViewerRules::FramePlan plan = ViewerRules::planFrame(w, h, m_viewer, chosenBorder);
    m_mode = plan.mode;
    m_borderWidth = plan.borderWidth;
    m_frame = plan.frame;
    m_pnlPicInfo->setText(ViewerRules::infoLine(name, w, h));
    if (MainWindowView *main = m_program.mainWindow()) {
        setWindowIcon(main->widget()->windowIcon());
    }
    placeFrame();
    // Shows the MDI subwindow when the viewer is hosted in one, otherwise the widget itself.
    if (QMdiSubWindow *frame = qobject_cast<QMdiSubWindow *>(parentWidget())) {
        frame->show();
    } else {
        show();
    }
    m_pnlPicHolder->setFrameShadow(QFrame::Raised);
    m_pnlPicHolder->setLineWidth(1);
    // Placed again after the bevel is set, so the photo's inset now includes the one-pixel line.
    placeFrame();
    m_imageMan1->show();
    m_pnlPicHolder->show();
    // Neighbours are prefetched only when the photo came from the album page.
    if (!fromFile) {
        prefetchAround(index);
    }
    return true;
}

void frmBlank::prefetchAround(int index)
{
    // With no page, the pending decodes are dropped.
    AlbumDocument *page = albumPage();
    if (!page) {
        m_prefetch.clear();
        return;
    }
    // The photo shown first while only its preview stands in, then its neighbours.
    QStringList wanted;
    if (m_picture.isAwaitingDecode()) {
        wanted.append(m_picture.path());
    }
    for (const int i : ViewerPrefetch::around(index, page->model().count())) {
        wanted.append(page->model().cell(i).path());
    }
    m_prefetch.want(wanted, ViewerRules::decodeHint(m_viewer));
}

void frmBlank::prefetched(const QString &path, QSize hint)
{
    // Only the photo shown from its preview is replaced; any other result waits in the
    // prefetch for the step that wants it (or is dropped when no step does).
    if (m_prefetch.offer(m_picture, path, hint)) {
        m_imageMan1->update();
    }
}

// --- the adjustments -------------------------------------------------------------------------

void frmBlank::cboFilter_Click(int position)
{
    // Keeps the wait cursor until the function returns, through the repaint below.
    const WaitCursor busy;
    const QString entry = m_cboFilter->itemText(position);
    // The first entry of the filter list is the reset.
    if (entry == ViewerRules::filterEntries().constFirst()) {
        // Reset puts both sliders to rest without running their reloads again.
        const QSignalBlocker b(m_sliderBrightness);
        const QSignalBlocker c(m_sliderContrast);
        m_sliderBrightness->setValue(0);
        m_sliderContrast->setValue(ImageMan::kNeutralContrast);
    }
    (void)m_picture.selectFilter(entry); // failures change nothing on screen
    // Painted now, while the wait cursor still shows.
    m_imageMan1->repaint();
}

void frmBlank::sliderBrightness_Change()
{
    const WaitCursor busy;
    (void)m_picture.setBrightness(m_sliderBrightness->value());
    // update() schedules the paint for later, where the filter's handler repaints at once.
    m_imageMan1->update();
}

void frmBlank::sliderContrast_Change()
{
    const WaitCursor busy;
    (void)m_picture.setContrast(m_sliderContrast->value());
    m_imageMan1->update();
}

void frmBlank::cboBorderWdth_Click(int position)
{
    // Applied at once through placeFrame; the next photo's plan may still replace it.
    m_borderWidth = m_cboBorderWdth->itemText(position).toInt();
    placeFrame();
}

void frmBlank::cboInterval_Click(int position)
{
    // Interval entries are whole seconds.
    m_slides.setIntervalSeconds(m_cboInterval->itemText(position).toInt());
}

void frmBlank::cmdBackground_Click()
{
    // An invalid colour leaves the background as it was.
    const QColor chosen = m_program.dialogs().color(this, backgroundColour());
    if (chosen.isValid()) {
        setBackColour(this, chosen);
    }
}

void frmBlank::cmdBorderColor_Click()
{
    const QColor chosen = m_program.dialogs().color(this, frameColour());
    if (chosen.isValid()) {
        setBackColour(m_pnlPicHolder, chosen);
    }
}

void frmBlank::cmdRotate_Click()
{
    if (m_picture.engine().isEmpty()) {
        return;
    }
    // The sizes before the turn, to tell afterwards whether the picture turned on screen even when
    // turnAndSave failed: a turn swaps them, so 4000 by 3000 becomes 3000 by 4000.
    const int width = m_picture.imageWidth();
    const int height = m_picture.imageHeight();
    const Result<ViewerPicture::TurnOutcome> turned = m_picture.turnAndSave(); // logged there
    // A failed save leaves the picture turned on screen; a failed turn leaves it as it was.
    const bool turnedOnScreen =
        turned || (m_picture.imageWidth() == height && m_picture.imageHeight() == width);
    if (!turnedOnScreen) {
        return;
    }
    // The frame is turned by the rules, not planned again from the photo.
    m_frame = ViewerRules::turnedFrame(m_frame, m_viewer);
    placeFrame();
    // A refused turn gets a notice; any other turn that was not saved puts its reason in the
    // status line.
    if (turned && turned.value().refused) {
        showNotice(m_program, ViewerRules::readOnlyFormatNotice());
    } else if (!turned || !turned.value().saved) {
        // Shown turned, but the file is as it was: the user must know.
        m_pnlHolder->setText(ViewerRules::turnNotSavedText(turned && turned.value().readOnly));
    }
    // Only a saved turn of an album photo refreshes its thumbnail; the cell is found through Tag,
    // which showPhoto set.
    if (turned && turned.value().saved && !m_fromFile) {
        AlbumDocument *page = albumPage();
        const int index = Tag.toInt();
        if (page && index >= 0 && index < page->model().count()) {
            (void)refreshCellPicture(page->model(), index, libraryContext(m_program));
        }
    }
}

void frmBlank::cmdPrint_Click()
{
    // With no printer link, Print does nothing.
    PhotoPrinter *printer = m_program.links().photoPrinter;
    if (!printer) {
        return;
    }
    // Prints the full-size decode when it can be had, otherwise the picture as shown.
    Result<ImageMan> full = m_picture.fullSizePicture();
    printer->printPhoto(full ? full.value() : m_picture.engine());
}

// --- stepping and the slide show -------------------------------------------------------------

int frmBlank::photoCount() const
{
    AlbumDocument *page = albumPage();
    // Counted from the page's picture file list; 0 with no page, so the slide show has nothing to
    // step through.
    return page ? static_cast<int>(page->model().lstPictureFiles().size()) : 0;
}

void frmBlank::showCell(int index)
{
    m_program.state().ViewerPhotoIndex = index;
    // stepping is true, so the step takes the photo from the prefetch and does not wait for a
    // decode.
    showPhoto(false, index, QString(), true);
}

void frmBlank::showSlideStatus()
{
    m_pnlHolder->setText(m_slides.status());
}

void frmBlank::cmdPrevious_Click()
{
    // Takes the active album page when this viewer has none, or when its page has been closed.
    if (!albumPage()) {
        setAlbumPage(activeAlbum(m_program));
    }
    m_slides.previous();
}

void frmBlank::cmdNext_Click()
{
    if (!albumPage()) {
        setAlbumPage(activeAlbum(m_program));
    }
    m_slides.next();
    showSlideStatus();
}

void frmBlank::cmdSlide_Click()
{
    if (!albumPage()) {
        setAlbumPage(activeAlbum(m_program));
    }
    // The interval is read from the list in seconds.
    m_slides.start(m_cboInterval->currentText().toInt());
    showSlideStatus();
}

void frmBlank::lblPlay_Click()
{
    m_slides.play();
    showSlideStatus();
}

void frmBlank::lblPause_Click()
{
    m_slides.pause();
    showSlideStatus();
}

void frmBlank::lblStop_Click()
{
    m_slides.stop();
    showSlideStatus();
}

bool frmBlank::eventFilter(QObject *watched, QEvent *event)
{
    // Play, Pause and Stop are labels, so their clicks are caught as mouse releases; the event is
    // still passed on to the base class.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == m_lblPlay) {
            lblPlay_Click();
        } else if (watched == m_lblPause) {
            lblPause_Click();
        } else if (watched == m_lblStop) {
            lblStop_Click();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmBlank::mouseMoveEvent(QMouseEvent *event)
{
    if (MainWindowView *main = m_program.mainWindow()) {
        // Moving the mouse over the viewer clears the main window's message text.
        main->setMessageText(QString());
    }
    QWidget::mouseMoveEvent(event);
}

// --- Form_Unload -----------------------------------------------------------------------------

void frmBlank::closeEvent(QCloseEvent *event)
{
    // The bookkeeping runs before the base class handles the close.
    Form_Unload();
    QWidget::closeEvent(event);
}

void frmBlank::Form_Unload()
{
    if (m_unloaded) {
        return;
    }
    m_unloaded = true;
    Tag.clear();
    // Pending decodes and the slide clock stop first, so none of them calls back into a viewer
    // that is going away.
    m_prefetch.clear();
    m_slides.stop();
    ViewerPart &part = m_program.part<ViewerPart>();
    // Held at 0 or above.
    part.loaded = std::max(0, part.loaded - 1);
    // Other viewers still open keep the flag.
    m_program.state().ViewerLoaded = part.loaded > 0;
    // After this the program no longer reaches the viewer through its close callback.
    m_program.untrackWindow(this);
}
