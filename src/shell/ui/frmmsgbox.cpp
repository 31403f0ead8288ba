#include "frmmsgbox.h"

#include <algorithm>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextOption>
#include <QUrl>
#include <QWindow>
#include <QtMath>

#include "dialogs.h"
#include "failure.h"
#include "filename.h"
#include "program.h"
#include "twips.h"

namespace {

// The design layout: a picture at the left, the message beside it, below a line the entry box's
// prompt, the entry box, the progress bar and the buttons. The message box takes the room the
// hidden controls leave; a longer message widens and then lengthens the dialog.
constexpr int kWidth = 440;
constexpr int kHeight = 300;
constexpr int kMaxWidth = 640;
constexpr int kMaxHeight = 600;
constexpr int kMargin = 8;
constexpr int kTextLeft = 80;
constexpr int kTextTop = 38;
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 30;
constexpr int kButtonGap = 12;
constexpr int kLabelHeight = 20;
constexpr int kEntryHeight = 24;
constexpr int kBarHeight = 18;
constexpr int kBottomMargin = 14;

QPushButton *
makeButton(QWidget *parent, const QString &name, const QString &caption, const QRect &place)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(place);
    return button;
}

} // namespace

frmMsgBox::frmMsgBox(Program &program, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_program(program)
{
    setObjectName(QStringLiteral("frmMsgBox"));
    // The title strip inside the window carries the name; the frame has no text of its own.
    setWindowTitle(QString());
    setFixedSize(kWidth, kHeight);

    m_SSPanel2 = new QLabel(QStringLiteral("Glimmerbook "), this);
    m_SSPanel2->setObjectName(QStringLiteral("SSPanel2"));
    m_SSPanel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_SSPanel2->setLineWidth(2);
    m_SSPanel2->setIndent(kMargin);
    QFont titleFont = m_SSPanel2->font();
    titleFont.setBold(true);
    m_SSPanel2->setFont(titleFont);
    m_SSPanel2->setGeometry(0, 0, kWidth, 28);

    m_SSPanel1 = new QFrame(this);
    m_SSPanel1->setObjectName(QStringLiteral("SSPanel1"));
    m_SSPanel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_SSPanel1->setLineWidth(2);
    m_SSPanel1->setGeometry(kMargin, 38, 64, 64);

    m_Image1 = new QLabel(m_SSPanel1);
    m_Image1->setObjectName(QStringLiteral("Image1"));
    m_Image1->setAlignment(Qt::AlignCenter);
    m_Image1->setGeometry(4, 4, 56, 56);
    const QIcon picture = QIcon::fromTheme(QStringLiteral("dialog-information"),
                                           style()->standardIcon(QStyle::SP_MessageBoxInformation));
    m_Image1->setPixmap(picture.pixmap(48, 48));

    m_txtHelpMsg = new QTextEdit(this);
    m_txtHelpMsg->setObjectName(QStringLiteral("txtHelpMsg"));
    m_txtHelpMsg->setAcceptRichText(false);
    // A message to read: never edited, never given the focus, no caret; its text may still be
    // selected with the mouse and copied.
    m_txtHelpMsg->setReadOnly(true);
    m_txtHelpMsg->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_txtHelpMsg->setFocusPolicy(Qt::NoFocus);
    m_txtHelpMsg->setGeometry(kTextLeft, kTextTop, kWidth - kTextLeft - kMargin, 130);

    m_Line1 = new QFrame(this);
    m_Line1->setObjectName(QStringLiteral("Line1"));
    m_Line1->setFrameShape(QFrame::HLine);
    m_Line1->setFrameShadow(QFrame::Sunken);
    m_Line1->setGeometry(kMargin, 174, kWidth - 2 * kMargin, 4);

    m_lblMsg = new QLabel(QStringLiteral("##"), this);
    m_lblMsg->setObjectName(QStringLiteral("lblMsg"));
    m_lblMsg->setGeometry(kMargin, 182, kWidth - 2 * kMargin, 20);

    m_txtEntry = new QLineEdit(this);
    m_txtEntry->setObjectName(QStringLiteral("txtEntry"));
    m_txtEntry->setGeometry(kMargin, 204, kWidth - 2 * kMargin, 24);
    m_lblMsg->setBuddy(m_txtEntry);

    m_chkChoice = new QCheckBox(this);
    m_chkChoice->setObjectName(QStringLiteral("chkChoice"));
    m_chkChoice->hide();

    m_pgBar = new QProgressBar(this);
    m_pgBar->setObjectName(QStringLiteral("pgBar"));
    m_pgBar->setGeometry(kMargin, 232, kWidth - 2 * kMargin, 18);
    m_pgBar->hide();

    m_cmdOK =
        makeButton(this,
                   QStringLiteral("cmdOK"),
                   QStringLiteral("OK"),
                   QRect(kWidth - kMargin - 2 * kButtonWidth - 12, 0, kButtonWidth, kButtonHeight));
    m_cmdOK->setDefault(true);
    m_cmdCancel =
        makeButton(this,
                   QStringLiteral("cmdCancel"),
                   QStringLiteral("Cancel"),
                   QRect(kWidth - kMargin - kButtonWidth, 0, kButtonWidth, kButtonHeight));
    m_cmdWebPage = makeButton(this,
                              QStringLiteral("cmdWebPage"),
                              QStringLiteral("View Web Page"),
                              QRect(kMargin, 0, kButtonWidth + 20, kButtonHeight));
    m_cmdWebPage->setIcon(QIcon::fromTheme(QStringLiteral("internet-web-browser"),
                                           style()->standardIcon(QStyle::SP_DirLinkIcon)));
    m_cmdWebPage->hide();

    connect(m_cmdOK, &QPushButton::clicked, this, &frmMsgBox::cmdOK_Click);
    connect(m_cmdCancel, &QPushButton::clicked, this, &frmMsgBox::cmdCancel_Click);
    connect(m_cmdWebPage, &QPushButton::clicked, this, &frmMsgBox::cmdWebPage_Click);
    layOut();
}

void frmMsgBox::setHelpText(const QString &text)
{
    m_txtHelpMsg->setPlainText(text);
    applyHelpFormat();
    layOut();
}

QString frmMsgBox::helpText() const
{
    return m_txtHelpMsg->toPlainText();
}

void frmMsgBox::setHelpBold(bool bold)
{
    QFont font = m_txtHelpMsg->font();
    font.setBold(bold);
    m_txtHelpMsg->setFont(font);
    layOut();
}

bool frmMsgBox::isHelpBold() const
{
    return m_txtHelpMsg->font().bold();
}

void frmMsgBox::setHelpCentred(bool centred)
{
    m_helpCentred = centred;
    applyHelpFormat();
}

bool frmMsgBox::isHelpCentred() const
{
    return m_helpCentred;
}

void frmMsgBox::setHelpFont(const QString &family, int pointSize)
{
    QFont font = m_txtHelpMsg->font();
    font.setFamilies({family});
    font.setStyleHint(QFont::SansSerif);
    if (pointSize > 0) {
        font.setPointSize(pointSize);
    }
    m_txtHelpMsg->setFont(font);
    layOut();
}

void frmMsgBox::setEntryTexts(const QString &label, const QString &text)
{
    m_lblMsg->setText(label);
    m_txtEntry->setText(text);
}

void frmMsgBox::setChoice(const QString &text)
{
    m_chkChoice->setText(text);
    m_chkChoice->setChecked(false);
    m_chkChoice->setVisible(!text.isEmpty());
    layOut();
}

bool frmMsgBox::isChoiceTicked() const
{
    return !m_chkChoice->isHidden() && m_chkChoice->isChecked();
}

void frmMsgBox::setEntryShown(bool shown)
{
    m_lblMsg->setVisible(shown);
    m_txtEntry->setVisible(shown);
    layOut();
}

void frmMsgBox::setCaption(const QString &caption)
{
    QFont font = m_lblMsg->font();
    font.setBold(isHelpBold());
    m_lblMsg->setFont(font);
    m_lblMsg->setText(caption);
    const bool shown = !caption.isEmpty();
    if (shown == !m_lblMsg->isHidden() && m_txtEntry->isHidden()) {
        // The controls stay where they are (a progress caption, photo after photo): the label
        // alone is sized to its text and centred again.
        if (shown) {
            m_lblMsg->adjustSize();
            m_lblMsg->move(width() / 2 - m_lblMsg->width() / 2, m_lblMsg->y());
        }
        return;
    }
    m_lblMsg->setVisible(shown);
    m_txtEntry->hide();
    layOut();
}

void frmMsgBox::setOkShown(bool shown)
{
    m_cmdOK->setVisible(shown);
    layOut();
}

void frmMsgBox::setCancel(const QString &caption, bool shown)
{
    m_cmdCancel->setText(caption);
    m_cmdCancel->setVisible(shown);
    layOut();
}

void frmMsgBox::setCancelShown(bool shown)
{
    m_cmdCancel->setVisible(shown);
    layOut();
}

void frmMsgBox::placeButtons(PromptButtons place)
{
    m_buttons = place;
    layOut();
}

void frmMsgBox::setProgressRange(int maximum)
{
    if (maximum > 0) {
        m_pgBar->setRange(0, maximum);
        m_pgBar->setValue(0);
    }
    m_pgBar->setVisible(maximum > 0);
    layOut();
}

void frmMsgBox::setProgressValue(int value)
{
    m_pgBar->setValue(value);
}

void frmMsgBox::showWebPageButton(const QString &path)
{
    cmdWebPageTag = path;
    m_cmdWebPage->show();
}

void frmMsgBox::layOut()
{
    // Wide enough for the longest line the caller broke by hand, so that it is not wrapped
    // again at an awkward place, within limits.
    const QFontMetrics metrics(m_txtHelpMsg->font());
    const int chrome = 2 * m_txtHelpMsg->frameWidth()
        + 2 * qCeil(m_txtHelpMsg->document()->documentMargin())
        + m_txtHelpMsg->verticalScrollBar()->sizeHint().width();
    int widest = 0;
    const QStringList lines = helpText().split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    const int width = std::clamp(kTextLeft + widest + chrome + kMargin, kWidth, kMaxWidth);
    const int textWidth = width - kTextLeft - kMargin;

    // What the controls below the message need, top to bottom.
    const bool entryShown = !m_txtEntry->isHidden();
    const bool labelShown = !m_lblMsg->isHidden();
    const bool barShown = !m_pgBar->isHidden();
    const bool choiceShown = !m_chkChoice->isHidden();
    int below = 6 + 4 + 4; // gap, line, gap
    below += choiceShown ? kEntryHeight + 4 : 0;
    below += labelShown ? kLabelHeight + 2 : 0;
    below += entryShown ? kEntryHeight + 4 : 0;
    below += barShown ? kBarHeight + 6 : 0;
    below += kButtonHeight + kBottomMargin;

    std::unique_ptr<QTextDocument> document(m_txtHelpMsg->document()->clone());
    document->setTextWidth(textWidth - 2 * m_txtHelpMsg->frameWidth());
    const int needed = qCeil(document->size().height()) + 2 * m_txtHelpMsg->frameWidth();
    const int room = kHeight - kTextTop - below;
    const int textHeight = std::min(std::max(needed, room), kMaxHeight - kTextTop - below);
    const int height = kTextTop + textHeight + below;
    setFixedSize(width, height);

    m_SSPanel2->setGeometry(0, 0, width, 28);
    m_txtHelpMsg->setGeometry(kTextLeft, kTextTop, textWidth, textHeight);
    int y = kTextTop + textHeight + 6;
    m_Line1->setGeometry(kMargin, y, width - 2 * kMargin, 4);
    y += 8;
    if (labelShown) {
        if (entryShown) {
            m_lblMsg->setGeometry(kMargin, y, width - 2 * kMargin, kLabelHeight);
        } else {
            // A caption alone is centred over the bar.
            m_lblMsg->adjustSize();
            m_lblMsg->move(width / 2 - m_lblMsg->width() / 2, y);
        }
        y += kLabelHeight + 2;
    }
    if (entryShown) {
        m_txtEntry->setGeometry(kMargin, y, width - 2 * kMargin, kEntryHeight);
        y += kEntryHeight + 4;
    }
    if (choiceShown) {
        m_chkChoice->setGeometry(kMargin, y, width - 2 * kMargin, kEntryHeight);
        y += kEntryHeight + 4;
    }
    if (barShown) {
        m_pgBar->setGeometry(kMargin, y, width - 2 * kMargin, kBarHeight);
        y += kBarHeight + 6;
    }

    const int cancelLeft = width - kMargin - kButtonWidth;
    int okLeft = cancelLeft - kButtonWidth - kButtonGap;
    int cancelAt = cancelLeft;
    switch (m_buttons) {
    case PromptButtons::Standard:
        break;
    case PromptButtons::OkInCancelsPlace:
        okLeft = cancelLeft;
        break;
    case PromptButtons::CancelBesideOk:
        cancelAt = okLeft + kButtonWidth + Twips::toPixelsX(100);
        break;
    case PromptButtons::CancelOutOfSight:
        cancelAt = width + Twips::toPixelsX(500);
        break;
    }
    m_cmdOK->setGeometry(okLeft, y, kButtonWidth, kButtonHeight);
    m_cmdCancel->setGeometry(cancelAt, y, kButtonWidth, kButtonHeight);
    m_cmdWebPage->setGeometry(kMargin, y, kButtonWidth + 20, kButtonHeight);
}

void frmMsgBox::showEvent(QShowEvent *event)
{
    layOut();
    QDialog::showEvent(event);
}

void frmMsgBox::applyHelpFormat()
{
    // The alignment belongs to the whole box, not to a paragraph: it is the document's default,
    // which every paragraph of any later text follows.
    QTextDocument *document = m_txtHelpMsg->document();
    QTextOption option = document->defaultTextOption();
    option.setAlignment(m_helpCentred ? Qt::AlignHCenter : Qt::AlignLeft);
    document->setDefaultTextOption(option);
}

int frmMsgBox::showModal()
{
    return m_program.showModalOver(*this);
}

void frmMsgBox::showModeless(bool topmost)
{
    show();
    if (topmost) {
        SetWindowTopmost(this, true);
    }
    raise();
}

void frmMsgBox::unloadMe()
{
    unloadFromSlot(m_program.msgBox, this);
}

PromptAnswer frmMsgBox::ask()
{
    // The buttons may unload the dialog before the modal call returns: the answer is taken
    // from the signal into a local, never read from the dialog afterwards.
    // A dialog that only hid itself stays loaded: the connection to this call's local ends
    // with the call, so a later answer never reaches it.
    PromptAnswer answer;
    const QPointer<frmMsgBox> self(this);
    const QMetaObject::Connection taking =
        connect(this, &frmMsgBox::answered, this, [&answer](bool ok, const QString &entry) {
            answer.ok = ok;
            answer.entry = entry;
        });
    showModal();
    if (self) {
        disconnect(taking);
    }
    return answer;
}

void frmMsgBox::cmdOK_Click()
{
    setResult(QDialog::Accepted);
    Q_EMIT answered(true, m_txtEntry->text());

    if (Tag == u"closewindows" || Tag == u"categorize") {
        Tag = QStringLiteral("OK");
        hide();
        return;
    }
    // Every other mode: the opener acts on the answer after the modal call returns.
    unloadMe();
}

void frmMsgBox::cmdCancel_Click()
{
    setResult(QDialog::Rejected);
    Q_EMIT answered(false, m_txtEntry->text());

    if (Tag == u"closewindows" || Tag == u"categorize") {
        Tag = QStringLiteral("NO");
        hide();
        return;
    }
    if (Tag == u"noactionneeded") {
        unloadMe();
        return;
    }
    defaultCancel();
}

void frmMsgBox::defaultCancel()
{
    if (m_cancelMarksStop) {
        // The stop answer: the dialog stays loaded, hidden, so the work that opened it reads
        // "cancel" between its steps.
        cmdCancelTag = QStringLiteral("cancel");
        hide();
        return;
    }
    unloadMe();
}

void frmMsgBox::cmdWebPage_Click()
{
    // A missing page or browser fails silently.
    (void)m_program.dialogs().openUrl(FileName::toUrl(cmdWebPageTag));
}

void frmMsgBox::reject()
{
    if (m_cmdCancel->isVisibleTo(this) && m_cmdCancel->isEnabled()) {
        cmdCancel_Click();
    } else if (m_cmdOK->isVisibleTo(this) && m_cmdOK->isEnabled()) {
        cmdOK_Click();
    } else {
        setResult(QDialog::Rejected);
        defaultCancel();
    }
}

void ShowNotice(Program &program, const QString &text, bool modal, bool topmost)
{
    frmMsgBox &box = program.msgBox.load();
    box.setHelpCentred(true);
    box.setHelpBold(true);
    box.setHelpText(text);
    box.setEntryShown(false);
    if (modal) {
        box.showModal();
    } else {
        box.showModeless(topmost);
    }
}

void SetWindowTopmost(QWidget *window, bool onTop)
{
    if (!window) {
        return;
    }
    QWidget *top = window->window();
    Qt::WindowFlags flags = top->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    if (flags == top->windowFlags()) {
        return;
    }
    if (QWindow *handle = top->windowHandle()) {
        // A window that exists already changes its stacking only: setWindowFlags() would
        // recreate it, which hides it and may move it.
        top->overrideWindowFlags(flags);
        handle->setFlags(flags);
    } else {
        top->setWindowFlags(flags);
    }
}
