#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include "pause.h"
#include "viewerlogic.h"
#include "viewerprefetch.h"

class AlbumDocument;
class Program;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QSlider;

/// What the viewers share in a program: the slide show's clock maker (tests hand in their own).
struct ViewerPart
{
    explicit ViewerPart(Program &) {}
    /// Makes each viewer's slide show clock; the real clock when unset.
    TickerFactory slideTicker;
    /// Viewers loaded now (ViewerLoaded stays set while any is).
    int loaded = 0;
};

/// ImageMan1: paints the viewer's picture stretched over the whole control (AutoScale 2).
class ViewerPictureView : public QWidget
{
    Q_OBJECT

public:
    ViewerPictureView(ImageMan &engine, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ImageMan &m_engine;
    /// The view as last rendered, and what it was rendered for: it is rendered again only when
    /// the picture or its view parameters (the engine's revision), the size or the background
    /// changed.
    QImage m_rendered;
    int m_renderedRevision = -1;
    QSize m_renderedSize;
    QColor m_renderedBackground;
};

/// The photo viewer: a child window of the main window that shows one photo large in a frame
/// (pnlPicHolder) sized by ViewerRules, with its information line, filters, brightness and
/// contrast, a quarter turn saved into the file, printing, Previous/Next through the album page
/// and a slide show. Several viewers may be open; each steps through the album page it was
/// opened from (a viewer opened from a file steps through the album page active then).
///
/// Open one with ShowPhotoInViewer() (photoviewer.h). The photo is decoded at the size the
/// frame shows it; a turn reloads the file at full size before it saves.
class frmBlank : public QWidget
{
    Q_OBJECT

public:
    /// Form_Load: frame width 0, interval 3 seconds, placed at the top left of the main window's
    /// client area, as high as the main window less its reserved panel height and 100 twips
    /// narrower; ViewerLoaded set.
    explicit frmBlank(Program &program, QWidget *parent = nullptr);
    ~frmBlank() override;

    /// The thumbnail index of the photo, as text.
    QString Tag;

    /// ShowPhotoInViewer on this viewer: shows the photo of cell index of its album page (for a
    /// pasted photo, the pasted file), or the file path when path is not blank. A photo that
    /// cannot be loaded gives the "unable to find the photo" notice and false; the viewer is
    /// then left as it was.
    bool ShowPhotoInViewer(bool pasted, int index, const QString &path);

    /// The album page Previous, Next and the slide show step through, or nullptr.
    AlbumDocument *albumPage() const;
    void setAlbumPage(AlbumDocument *page);

    /// The viewer's size in twips.
    QSizeF viewerTwips() const { return m_viewer; }
    /// pnlPicHolder's rectangle in twips, inside the viewer, as it stands on screen (the frame
    /// the rules plan, kept clear of pnlAdjust and the two lines).
    QRectF frameTwips() const { return m_placed; }
    /// The frame's border width (cboBorderWdth's number, or 3 for a very small picture).
    int borderWidth() const { return m_borderWidth; }
    /// How the photo is shown.
    ViewerRules::DisplayMode displayMode() const { return m_mode; }
    QColor frameColour() const;
    QColor backgroundColour() const;

    ViewerPicture &picture() { return m_picture; }
    SlideShow &slideShow() { return m_slides; }
    /// The neighbours decoded ahead of Next and Previous.
    ViewerPrefetch &prefetch() { return m_prefetch; }
    /// The photo was opened from a file (Open Image), not from an album page.
    bool isFromFile() const { return m_fromFile; }

    QFrame *pnlPicHolder() const { return m_pnlPicHolder; }
    ViewerPictureView *ImageMan1() const { return m_imageMan1; }
    QLabel *pnlPicInfo() const { return m_pnlPicInfo; }
    QLabel *pnlHolder() const { return m_pnlHolder; }
    QComboBox *cboFilter() const { return m_cboFilter; }
    QSlider *sliderBrightness() const { return m_sliderBrightness; }
    QSlider *sliderContrast() const { return m_sliderContrast; }
    QComboBox *cboBorderWdth() const { return m_cboBorderWdth; }
    QComboBox *cboInterval() const { return m_cboInterval; }

public Q_SLOTS:
    void cboFilter_Click(int position);
    void sliderBrightness_Change();
    void sliderContrast_Change();
    void cboBorderWdth_Click(int position);
    void cboInterval_Click(int position);
    void cmdBackground_Click();
    void cmdBorderColor_Click();
    /// Turns the photo a quarter and saves it over its file (a read-only photo turns on screen
    /// only); the album page's thumbnail of a photo opened from it is decoded again.
    void cmdRotate_Click();
    void cmdPrint_Click();
    void cmdPrevious_Click();
    void cmdNext_Click();
    void cmdSlide_Click();
    void lblPlay_Click();
    void lblPause_Click();
    void lblStop_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildAdjustPanel();
    void placeFrame();
    void showSlideStatus();
    void showCell(int index);
    /// ShowPhotoInViewer; stepping (Next, Previous, a slide) takes the photo from the prefetch,
    /// or shows its camera preview until its decode arrives, so that a step never waits.
    bool showPhoto(bool pasted, int index, const QString &path, bool stepping);
    /// Asks the prefetch for the photos around index on the album page.
    void prefetchAround(int index);
    void prefetched(const QString &path, QSize hint);
    int photoCount() const;
    void Form_Unload();

    Program &m_program;
    ViewerPicture m_picture;
    /// Declared after the picture and before the widgets: its decodes are given up (and the
    /// running ones waited for) before anything they might be delivered to goes.
    ViewerPrefetch m_prefetch;
    SlideShow m_slides;
    QPointer<AlbumDocument> m_page;
    QSizeF m_viewer;
    /// The frame as the rules plan and turn it, and as it is placed on screen.
    QRectF m_frame;
    QRectF m_placed;
    int m_borderWidth = 0;
    ViewerRules::DisplayMode m_mode = ViewerRules::DisplayMode::Fitted;
    bool m_fromFile = false;
    bool m_unloaded = false;

    QFrame *m_pnlPicHolder = nullptr;
    ViewerPictureView *m_imageMan1 = nullptr;
    QLabel *m_pnlPicInfo = nullptr;
    QLabel *m_pnlHolder = nullptr;
    QWidget *m_pnlAdjust = nullptr;
    QComboBox *m_cboFilter = nullptr;
    QSlider *m_sliderBrightness = nullptr;
    QSlider *m_sliderContrast = nullptr;
    QComboBox *m_cboBorderWdth = nullptr;
    QComboBox *m_cboInterval = nullptr;
    QLabel *m_lblPlay = nullptr;
    QLabel *m_lblPause = nullptr;
    QLabel *m_lblStop = nullptr;
};
