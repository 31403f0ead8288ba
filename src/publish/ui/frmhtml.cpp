/*
 * Builds the Web Page Properties dialog, laid out in fixed pixels, and writes the user's choices
 * into the WebPageState it was given. The constructor creates the controls row by row, wires
 * signals and ends with Form_Load, which restores kept colours and the frame-border choice from
 * the state. One event filter catches left clicks on labels, the colour swatch and the two frame
 * previews and routes them through clicked(), which toggles a tick box or opens a colour dialog
 * and stores the result as an HTML hex string. OK packs the boxes into a WebPageForm for
 * acceptWebPageForm to judge; Cancel sets cmdCancelTag.
 */
#include "frmhtml.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include "dialogs.h"
#include "program.h"
#include "prompts.h"
#include "twips.h"
#include "webpage.h"

namespace {

// Pixel layout: dialog width, left edge of the number lists and colour swatch, row pitch, and top
// of the first option row.
constexpr int kWidth = 640;
constexpr int kListLeft = 175;
constexpr int kRowHeight = 28;
constexpr int kFirstOptionTop = 134;

// Keeps size and weight of the given font and changes only the family; the SansSerif hint picks a
// similar font where Arial is absent.
QFont arial(QFont font)
{
    font.setFamilies({QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    return font;
}

/// A colour kept in the options ("#RRGGBB"), or fallback when none was chosen yet.
QColor keptColour(const QString &html, const QColor &fallback)
{
    // An empty or unparsable string gives an invalid QColor, so an option never set shows the
    // fallback, such as white panels on first use.
    const QColor colour = QColor::fromString(html);
    return colour.isValid() ? colour : fallback;
}

QString htmlHex(const QColor &colour)
{
    // The string stored here is what keptColour reads back on the next Form_Load.
    return ColorToHtmlHex(bgrValue(colour));
}

void paintBackground(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    // Without auto-fill a label or frame does not paint its Window colour, and the new background
    // would not show.
    widget->setAutoFillBackground(true);
}

void paintText(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    // WindowText is the role a QLabel draws its text with.
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

QColor backgroundOf(const QWidget *widget)
{
    // Lets the colour dialog open on the colour now shown.
    return widget->palette().color(QPalette::Window);
}

} // namespace

frmHTML::frmHTML(Program &program, WebPageState &state, QWidget *parent)
    : QDialog(parent)
    , m_program(program)
    , m_state(state)
{
    setObjectName(QStringLiteral("frmHTML"));
    setWindowTitle(QStringLiteral("Web Page Properties"));

    addLabel(QStringLiteral("Label7"),
             QStringLiteral("Enter a name for your Web Page:"),
             QRect(12, 10, 200, 20));
    m_txtPageName = new QLineEdit(this);
    m_txtPageName->setObjectName(QStringLiteral("txtPageName"));
    m_txtPageName->setFont(arial(m_txtPageName->font()));
    m_txtPageName->setGeometry(215, 8, 250, 22);
    // Watched so the page name's text is selected whenever it gains focus.
    m_txtPageName->installEventFilter(this);
    addLabel(QStringLiteral("Label10"), QStringLiteral(".html"), QRect(470, 10, 60, 20));

    addLabel(QStringLiteral("Label12"),
             QStringLiteral("Web Page Heading:"),
             QRect(12, 38, 200, 20));
    m_txtHeading = new QLineEdit(this);
    m_txtHeading->setObjectName(QStringLiteral("txtHeading"));
    m_txtHeading->setFont(arial(m_txtHeading->font()));
    m_txtHeading->setGeometry(215, 36, 360, 22);

    addLabel(QStringLiteral("Label11"), QStringLiteral("Table Alignment:"), QRect(12, 66, 200, 20));
    m_cboAlign = new QComboBox(this);
    m_cboAlign->setObjectName(QStringLiteral("cboAlign"));
    // Form_Load starts this at Left.
    m_cboAlign->addItems(
        {QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")});
    m_cboAlign->setGeometry(215, 64, 120, 22);

    addLabel(QStringLiteral("Label8"),
             QStringLiteral("Select the options below to customize your web page or leave the "
                            "options blank and Glimmerbook will create a default web page for "
                            "you."),
             QRect(12, 94, kWidth - 24, 34))
        ->setWordWrap(true);

    // The four number options, each with its "Pixels" label and, for two, a note; the
    // background colour has the second row.
    const struct
    {
        // Which NumberOption member receives the built widgets, written through this->*option.
        NumberOption frmHTML::*option;
        // Slot counted from kFirstOptionTop; row 1 is left free for the background colour.
        int row;
        const char *check;
        const char *label;
        const char *caption;
        const char *list;
        const char *pixels;
        const char *noteName;
        const char *note;
    } numberRows[] = {
        // clang-format off
        {&frmHTML::m_tableBorder, 0, "chkTableBorder", "Label14", "Table Border Width", "cboTableBorder", "Label1", nullptr, nullptr},
        {&frmHTML::m_padding, 2, "chkCellPadding", "Label16", "Cell Padding", "cboPadding", "Label2", "Label4", "(This sets the margins for each cell in the table)"},
        {&frmHTML::m_spacing, 3, "chkCellSpacing", "Label17", "Cell Spacing", "cboSpacing", "Label3", "Label5", "(This sets the space between cells in the table)"},
        {&frmHTML::m_imageBorder, 4, "chkImageBorder", "Label18", "Photo Border Width", "cboImageBorder", "Label6", nullptr, nullptr},
        // clang-format on
    };
    for (const auto &r : numberRows) {
        // Example: cell spacing, row 3, gets top 134 + 3 × 28 = 218.
        const int top = kFirstOptionTop + r.row * kRowHeight;
        this->*r.option = addNumberOption(QLatin1String(r.check),
                                          QLatin1String(r.label),
                                          QLatin1String(r.caption),
                                          QLatin1String(r.list),
                                          top);
        addLabel(QLatin1String(r.pixels), QStringLiteral("Pixels"), QRect(240, top + 2, 50, 20));
        // Only padding and spacing carry a note, placed right of their Pixels label.
        if (r.noteName) {
            addLabel(QLatin1String(r.noteName),
                     QLatin1String(r.note),
                     QRect(300, top + 2, 330, 20));
        }
    }

    // Row 1: 134 + 28 = 162, the slot the number table skips.
    const int colourTop = kFirstOptionTop + kRowHeight;
    m_chkBackgroundColor = new QCheckBox(this);
    m_chkBackgroundColor->setObjectName(QStringLiteral("chkBackgroundColor"));
    m_chkBackgroundColor->setGeometry(12, colourTop, 20, 22);
    m_Label15 = addLabel(QStringLiteral("Label15"),
                         QStringLiteral("Background Color"),
                         QRect(32, colourTop + 2, 140, 20));
    // A textless label serves as the colour swatch; clicked() opens the colour dialog for it.
    m_picColor =
        addLabel(QStringLiteral("picColor"), QString(), QRect(kListLeft, colourTop, 60, 22));
    m_picColor->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    addLabel(QStringLiteral("Label13"),
             QStringLiteral("(Select Color)"),
             QRect(240, colourTop + 2, 120, 20));

    // The previews of the header and left frames.
    m_pnlHeader = new QFrame(this);
    m_pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    m_pnlHeader->setGeometry(12, 280, kWidth - 24, 40);
    m_pnlHeader->installEventFilter(this);
    m_lblHeadertext = new QLabel(m_pnlHeader);
    m_lblHeadertext->setObjectName(QStringLiteral("lblHeadertext"));
    m_lblHeadertext->setGeometry(150, 10, kWidth - 324, 20);
    m_lblHeadertext->setAlignment(Qt::AlignCenter);
    // The heading as the page shows it: "<b>" is text, not markup.
    m_lblHeadertext->setTextFormat(Qt::PlainText);
    // The text is watched apart from its panel: a click on it sets the text colour, a click beside
    // it the panel's background.
    m_lblHeadertext->installEventFilter(this);
    m_pnlLeft = new QFrame(this);
    m_pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    m_pnlLeft->setGeometry(12, 322, 120, 70);
    m_pnlLeft->installEventFilter(this);
    m_lblLeftText = new QLabel(QStringLiteral("Left Frame Text"), m_pnlLeft);
    m_lblLeftText->setObjectName(QStringLiteral("lblLeftText"));
    m_lblLeftText->setGeometry(8, 8, 104, 20);
    m_lblLeftText->installEventFilter(this);

    m_chkFraBorders = new QCheckBox(this);
    m_chkFraBorders->setObjectName(QStringLiteral("chkFraBorders"));
    m_chkFraBorders->setGeometry(145, 324, 20, 22);
    // The label is separate from the tick; clicked() sends it to lblFraBorders_Click.
    m_lblFraBorders = addLabel(QStringLiteral("lblFraBorders"),
                               QStringLiteral("Show Frame Borders"),
                               QRect(165, 326, 200, 20));
    addLabel(QStringLiteral("Label20"),
             QStringLiteral("Click on the Left Frame or the Header Frame above to set the "
                            "background Frame colors for your web page."),
             QRect(145, 350, kWidth - 157, 40))
        ->setWordWrap(true);
    addLabel(QStringLiteral("Label19"),
             QStringLiteral("Click on the Header Frame Text above or the Left Frame Text to "
                            "change the Text color."),
             QRect(12, 398, kWidth - 24, 34))
        ->setWordWrap(true);

    m_cmdHelp = new QPushButton(QStringLiteral("Web Page Help"), this);
    m_cmdHelp->setObjectName(QStringLiteral("cmdHelp"));
    m_cmdHelp->setGeometry(12, 440, 130, 30);
    // The theme icon if the desktop has one, else the style's standard OK icon.
    m_cmdOK = new QPushButton(QIcon::fromTheme(QStringLiteral("dialog-ok"),
                                               style()->standardIcon(QStyle::SP_DialogOkButton)),
                              QStringLiteral("OK"),
                              this);
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    m_cmdOK->setGeometry(kWidth - 232, 440, 100, 30);
    m_cmdOK->setDefault(true);
    m_cmdCancel =
        new QPushButton(QIcon::fromTheme(QStringLiteral("dialog-cancel"),
                                         style()->standardIcon(QStyle::SP_DialogCancelButton)),
                        QStringLiteral("Cancel"),
                        this);
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    m_cmdCancel->setGeometry(kWidth - 122, 440, 100, 30);

    // Below the normal height: seen only while the help is open.
    m_Label9 = addLabel(
        QStringLiteral("Label9"),
        QStringLiteral("Once your html page has been created you will need to move all the files "
                       "in the folder Glimmerbook created up to your website. You can do this by "
                       "using the built in FTP program in Glimmerbook. Then send your friends "
                       "your web site's address followed by the file name of your page, for "
                       "example www.example.com/Holiday.html. If you have no web site yet, many "
                       "web hosting services offer one free of charge."),
        QRect(12, Twips::toPixelsY(7470) + 4, kWidth - 24, 84));
    // Its top is 4 pixels below the 7470-twip height Form_Load fixes, so only the taller height
    // after Web Page Help reveals it.
    m_Label9->setWordWrap(true);

    connect(m_cmdOK, &QPushButton::clicked, this, &frmHTML::cmdOK_Click);
    connect(m_cmdCancel, &QPushButton::clicked, this, &frmHTML::cmdCancel_Click);
    connect(m_cmdHelp, &QPushButton::clicked, this, &frmHTML::cmdHelp_Click);
    // textChanged fires on every change, typed or set, so the header preview always follows the
    // heading.
    connect(m_txtHeading, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_lblHeadertext->setText(WebPageTextUi::headerPreview(text));
    });
    // The tick box itself keeps FrameBorder and the previews in step, as its label does.
    connect(m_chkFraBorders, &QCheckBox::clicked, this, [this](bool ticked) {
        // clicked reports the new state while frameBorderAfterClick takes the state before the
        // click, hence !ticked; lblFraBorders_Click passes wasTicked for the same reason.
        m_state.options.FrameBorder = frameBorderAfterClick(!ticked);
        showFrameBorders(ticked);
    });

    // Last, since it touches controls made above.
    Form_Load();
}

QLabel *frmHTML::addLabel(const QString &name, const QString &caption, const QRect &place)
{
    auto *label = new QLabel(caption, this);
    label->setObjectName(name);
    label->setGeometry(place);
    // Every label is watched; clicked() decides which ones react.
    label->installEventFilter(this);
    return label;
}

frmHTML::NumberOption frmHTML::addNumberOption(const QString &check,
                                               const QString &label,
                                               const QString &caption,
                                               const QString &list,
                                               int top)
{
    NumberOption option;
    option.check = new QCheckBox(this);
    option.check->setObjectName(check);
    option.check->setGeometry(12, top, 20, 22);
    option.label = addLabel(label, caption, QRect(32, top + 2, 140, 20));
    option.list = new QComboBox(this);
    option.list->setObjectName(list);
    // Each list offers the whole numbers 1 to 9.
    for (int n = 1; n <= 9; ++n) {
        option.list->addItem(QString::number(n));
    }
    option.list->setGeometry(kListLeft, top, 60, 22);
    QCheckBox *tick = option.check;
    // The tick box as context ends the connection with it; activated fires only on a user choice,
    // so Form_Load's setCurrentIndex(-1) ticks nothing.
    connect(option.list, &QComboBox::activated, tick, [tick] {
        tick->setChecked(true);
    });
    return option;
}

void frmHTML::Form_Load()
{
    // The state is told first, before any of its colours are read.
    m_state.windowLoaded();
    m_cboAlign->setCurrentIndex(0);
    for (const NumberOption *option : {&m_tableBorder, &m_padding, &m_spacing, &m_imageBorder}) {
        option->list->setCurrentIndex(-1); // an empty text until a number is chosen
    }
    // The swatch shows PickedColor, or white if none was chosen yet.
    paintBackground(m_picColor, keptColour(m_state.PickedColor, Qt::white));
    // The kept frame colours and borders, as the page will show them.
    const WebPageOptions &o = m_state.options;
    paintBackground(m_pnlHeader, keptColour(o.HeaderBackColor, Qt::white));
    paintBackground(m_pnlLeft, keptColour(o.LeftBackColor, Qt::white));
    paintText(m_lblHeadertext, keptColour(o.HeaderTextColor, Qt::black));
    paintText(m_lblLeftText, keptColour(o.LeftTextColor, Qt::black));
    m_lblHeadertext->setText(WebPageTextUi::headerPreview(QString()));
    // Only the exact text "YES" ticks the box; any other value, empty included, leaves it
    // unticked.
    m_chkFraBorders->setChecked(o.FrameBorder == u"YES");
    showFrameBorders(m_chkFraBorders->isChecked());
    // The normal height; cmdHelp_Click may change it later.
    setFixedSize(kWidth, Twips::toPixelsY(7470));
}

// Callers repaint and store the result even after Cancel, which leaves the colour as it was.
QColor frmHTML::pickColour(const QColor &initial)
{
    // Cancelled, the dialog still holds a colour: the one it started with.
    return m_program.dialogs().color(this, initial, nullptr);
}

void frmHTML::showFrameBorders(bool shown)
{
    for (QFrame *panel : {m_pnlHeader, m_pnlLeft}) {
        // Shown: a one-pixel plain box; hidden: no frame and zero line width.
        panel->setFrameStyle(shown ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
        panel->setLineWidth(shown ? 1 : 0);
    }
}

bool frmHTML::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left button release counts; when clicked() returns false the event carries on as
    // usual.
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && clicked(watched)) {
        // Taken here: a click on a preview's text must not reach its panel as well.
        return true;
    }
    if (event->type() == QEvent::FocusIn && watched == m_txtPageName) {
        // After the click that gave the focus has placed the cursor.
        QTimer::singleShot(0, m_txtPageName, &QLineEdit::selectAll);
    }
    return QDialog::eventFilter(watched, event);
}

bool frmHTML::clicked(QObject *control)
{
    for (const NumberOption *option : {&m_tableBorder, &m_padding, &m_spacing, &m_imageBorder}) {
        if (control == option->label) {
            // A number option's label acts as its tick box.
            option->check->toggle();
            return true;
        }
    }
    WebPageOptions &o = m_state.options;
    if (control == m_Label15) {
        m_chkBackgroundColor->toggle();
    } else if (control == m_lblFraBorders) {
        lblFraBorders_Click();
    } else if (control == m_picColor) {
        // Choosing a swatch colour also ticks Background Color, so the colour is used.
        const QColor colour = pickColour(backgroundOf(m_picColor));
        paintBackground(m_picColor, colour);
        m_state.PickedColor = htmlHex(colour);
        m_chkBackgroundColor->setChecked(true);
    } else if (control == m_pnlHeader || control == m_pnlLeft) {
        auto *panel = static_cast<QWidget *>(control);
        const QColor colour = pickColour(backgroundOf(panel));
        // The panel is repainted at once and its HTML colour stored in the matching option.
        paintBackground(panel, colour);
        (panel == m_pnlHeader ? o.HeaderBackColor : o.LeftBackColor) = htmlHex(colour);
    } else if (control == m_lblHeadertext || control == m_lblLeftText) {
        auto *label = static_cast<QLabel *>(control);
        const QColor colour = pickColour(label->palette().color(QPalette::WindowText));
        // Only this label's text colour changes; its panel keeps its background.
        paintText(label, colour);
        (label == m_lblHeadertext ? o.HeaderTextColor : o.LeftTextColor) = htmlHex(colour);
    } else {
        // Any other watched control is left alone, and its event is not consumed.
        return false;
    }
    return true;
}

void frmHTML::lblFraBorders_Click()
{
    const bool wasTicked = m_chkFraBorders->isChecked();
    // The state is read before the tick changes, as frameBorderAfterClick expects.
    m_state.options.FrameBorder = frameBorderAfterClick(wasTicked);
    m_chkFraBorders->setChecked(!wasTicked);
    showFrameBorders(!wasTicked);
}

void frmHTML::cmdHelp_Click()
{
    const QString caption = m_cmdHelp->text();
    // The current caption carries the state: the height and the next caption both derive from it,
    // and the height comes in twips.
    setFixedSize(kWidth, Twips::toPixelsY(WebPageTextUi::heightAfterHelpClick(caption)));
    m_cmdHelp->setText(WebPageTextUi::helpCaptionAfterClick(caption));
}

void frmHTML::cmdOK_Click()
{
    WebPageForm form;
    form.pageName = m_txtPageName->text();
    form.heading = m_txtHeading->text();
    form.align = m_cboAlign->currentText();
    form.tableBorderTicked = m_tableBorder.check->isChecked();
    // A list never chosen has index −1, so its currentText is empty.
    form.tableBorder = m_tableBorder.list->currentText();
    form.cellPaddingTicked = m_padding.check->isChecked();
    form.cellPadding = m_padding.list->currentText();
    form.cellSpacingTicked = m_spacing.check->isChecked();
    form.cellSpacing = m_spacing.list->currentText();
    form.photoBorderTicked = m_imageBorder.check->isChecked();
    form.photoBorder = m_imageBorder.list->currentText();
    form.backgroundTicked = m_chkBackgroundColor->isChecked();
    // When rejected, the dialog stays open with focus on the page name and shows a notice built
    // from that name.
    if (!acceptWebPageForm(form, m_state)) {
        m_txtPageName->setFocus();
        PromptSpec notice;
        notice.text = WebPageTextUi::pageNameNotice(form.pageName);
        notice.bold = false;
        askPrompt(m_program, notice);
        return;
    }
    done(QDialog::Accepted);
}

void frmHTML::cmdCancel_Click()
{
    // Set before closing; OK never sets it.
    cmdCancelTag = QStringLiteral("cancel");
    done(QDialog::Rejected);
}

void frmHTML::reject()
{
    // Escape and the title bar's close answer as Cancel does.
    cmdCancel_Click();
}
