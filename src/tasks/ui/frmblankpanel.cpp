/*
 * Builds the viewer's adjustment panel and wires each of its controls to a frmBlank handler, and
 * implements ViewerPictureView, which paints the ImageMan engine's rendered view and keeps the
 * engine's view size in step with its own. buildAdjustPanel runs from the frmBlank constructor,
 * which sets the border width and interval lists after it has returned. The lists, sliders and
 * buttons reach their handlers through signals connected at the very end, so starting values set
 * before then run no handler. The Play, Pause and Stop labels reach theirs through the viewer's
 * event filter instead.
 */
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "frmblank.h"

// The viewer's picture control and its adjustment panel (pnlAdjust): the controls, their
// captions and which handler each one runs.

using namespace Qt::StringLiterals;

namespace {

/// A drop-down list under its caption label in the adjustment panel.
QComboBox *addList(QVBoxLayout *column,
                   const QString &name,
                   const QString &caption,
                   const QStringList &entries,
                   const QString &toolTip = {})
{
    // The controls belong to the panel that owns the layout, and the caption goes in above the
    // list.
    QWidget *panel = column->parentWidget();
    auto *list = new QComboBox(panel);
    list->setObjectName(name);
    list->setToolTip(toolTip);
    list->addItems(entries);
    column->addWidget(new QLabel(caption, panel));
    column->addWidget(list);
    return list;
}

/// A slider under its caption label; each change decodes the photo again, so a drag changes it
/// once, where it is let go.
QSlider *
addSlider(QVBoxLayout *column, const QString &name, const QString &caption, int min, int max)
{
    QWidget *panel = column->parentWidget();
    auto *slider = new QSlider(Qt::Horizontal, panel);
    slider->setObjectName(name);
    // The range is set before any value, so a starting value inside it is kept as given.
    slider->setRange(min, max);
    slider->setTracking(false);
    column->addWidget(new QLabel(caption, panel));
    column->addWidget(slider);
    return slider;
}

QPushButton *button(const QString &name, const QString &caption, QWidget *parent)
{
    // Only makes and names the button; the caller adds it to the layout and connects it.
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

QLabel *labelButton(const QString &name, const QString &caption, QWidget *parent)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(name);
    // Looks and points like a button but sends no click of its own; frmBlank catches its mouse
    // release.
    label->setCursor(Qt::PointingHandCursor);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Raised);
    label->setAlignment(Qt::AlignCenter);
    return label;
}
} // namespace

// --- ImageMan1 -------------------------------------------------------------------------------

ViewerPictureView::ViewerPictureView(ImageMan &engine, QWidget *parent)
    : QWidget(parent)
    , m_engine(engine)
{
    setObjectName(QStringLiteral("ImageMan1"));
    setMouseTracking(true);
}

void ViewerPictureView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // With no picture nothing is drawn and the cached view is dropped, so the next picture is
    // rendered afresh.
    if (m_engine.isEmpty()) {
        m_rendered = QImage();
        m_renderedRevision = -1;
        return;
    }
    const QColor background = palette().color(QPalette::Window);
    if (m_rendered.isNull() || m_renderedRevision != m_engine.revision() || m_renderedSize != size()
        || m_renderedBackground != background) {
        // The engine renders for the view size it was given; drawImage then stretches the result
        // over the whole control.
        m_rendered = m_engine.renderView(background);
        m_renderedRevision = m_engine.revision();
        m_renderedSize = size();
        m_renderedBackground = background;
    }
    // Drawn from the cache when nothing it was rendered for has changed.
    painter.drawImage(rect(), m_rendered);
}

void ViewerPictureView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Every resize gives the engine the new size and sets AutoScale 2 again; the next paint sees
    // the new size and renders again.
    m_engine.setViewSize(QSizeF(size()));
    m_engine.setAutoScale(2);
}

// --- pnlAdjust -------------------------------------------------------------------------------

QWidget *frmBlank::buildAdjustPanel()
{
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("pnlAdjust"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    auto *column = new QVBoxLayout(panel);

    m_cboFilter = addList(column, u"cboFilter"_s, u"Filter:"_s, ViewerRules::filterEntries());
    // No filter is selected at the start, so choosing any entry, the reset included, is a real
    // selection through activated.
    m_cboFilter->setCurrentIndex(-1);
    m_sliderBrightness = addSlider(column, u"sliderBrightness"_s, u"Brightness:"_s, -250, 250);
    // Set before the connections at the end, so these starting values run no handler.
    m_sliderBrightness->setValue(0);
    m_sliderContrast = addSlider(column, u"sliderContrast"_s, u"Contrast:"_s, 1, 100);
    // At rest where the engine leaves the picture as it is.
    m_sliderContrast->setValue(ImageMan::kNeutralContrast);
    // Its entries are read back as numbers by cboBorderWdth_Click and showPhoto.
    m_cboBorderWdth = addList(column,
                              u"cboBorderWdth"_s,
                              u"Border Width"_s,
                              ViewerRules::borderWidthEntries(),
                              u"Frame Width"_s);

    QPushButton *cmdBackground =
        button(QStringLiteral("cmdBackground"), QStringLiteral("Background"), panel);
    QPushButton *cmdBorderColor =
        button(QStringLiteral("cmdBorderColor"), QStringLiteral("Border Color"), panel);
    cmdBorderColor->setToolTip(QStringLiteral("Change Frame Color"));
    QPushButton *cmdRotate =
        button(QStringLiteral("cmdRotate"), QStringLiteral("Rotate Photo"), panel);
    QPushButton *cmdPrint =
        button(QStringLiteral("cmdPrint"), QStringLiteral("Print Photo"), panel);
    QPushButton *cmdPrevious =
        button(QStringLiteral("cmdPrevious"), QStringLiteral("Previous Photo"), panel);
    QPushButton *cmdNext =
        button(QStringLiteral("cmdNext"), QStringLiteral("Next Photo >>"), panel);
    for (QPushButton *b :
         {cmdBackground, cmdBorderColor, cmdRotate, cmdPrint, cmdPrevious, cmdNext}) {
        column->addWidget(b);
    }

    m_cboInterval = addList(column,
                            u"cboInterval"_s,
                            u"Slide Interval:"_s,
                            ViewerRules::intervalEntries(),
                            u"Interval in Seconds"_s);
    QPushButton *cmdSlide = button(QStringLiteral("cmdSlide"), QStringLiteral("Slide Show"), panel);
    cmdSlide->setToolTip(QStringLiteral("Album Slide Show"));
    column->addWidget(cmdSlide);
    auto *controls = new QHBoxLayout;
    m_lblPlay = labelButton(QStringLiteral("lblPlay"), QStringLiteral("Play"), panel);
    m_lblPause = labelButton(QStringLiteral("lblPause"), QStringLiteral("Pause"), panel);
    m_lblStop = labelButton(QStringLiteral("lblStop"), QStringLiteral("Stop"), panel);
    for (QLabel *label : {m_lblPlay, m_lblPause, m_lblStop}) {
        // The viewer watches the labels' events and turns each release into Play, Pause or Stop.
        label->installEventFilter(this);
        controls->addWidget(label);
    }
    column->addLayout(controls);
    // The stretch keeps the controls packed at the top of the panel.
    column->addStretch();

    // activated is emitted only when the user chooses an entry, so a setCurrentIndex from code
    // runs none of these list handlers.
    connect(m_cboFilter, &QComboBox::activated, this, &frmBlank::cboFilter_Click);
    // Sliders do not track, so valueChanged arrives once, when the handle is let go.
    connect(m_sliderBrightness, &QSlider::valueChanged, this, &frmBlank::sliderBrightness_Change);
    connect(m_sliderContrast, &QSlider::valueChanged, this, &frmBlank::sliderContrast_Change);
    connect(m_cboBorderWdth, &QComboBox::activated, this, &frmBlank::cboBorderWdth_Click);
    connect(m_cboInterval, &QComboBox::activated, this, &frmBlank::cboInterval_Click);
    connect(cmdBackground, &QPushButton::clicked, this, &frmBlank::cmdBackground_Click);
    connect(cmdBorderColor, &QPushButton::clicked, this, &frmBlank::cmdBorderColor_Click);
    connect(cmdRotate, &QPushButton::clicked, this, &frmBlank::cmdRotate_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &frmBlank::cmdPrint_Click);
    connect(cmdPrevious, &QPushButton::clicked, this, &frmBlank::cmdPrevious_Click);
    connect(cmdNext, &QPushButton::clicked, this, &frmBlank::cmdNext_Click);
    connect(cmdSlide, &QPushButton::clicked, this, &frmBlank::cmdSlide_Click);
    return panel;
}
