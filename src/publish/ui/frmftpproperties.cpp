/*
 * Builds the Session Properties dialog over an FtpProfileEditor (m_editor), which holds the
 * profiles and decides what New, Delete, OK and Cancel do. The constructor lays out the controls,
 * has the editor load the profile file named by the startup state, then fills both combo boxes
 * with one item per profile, in the same order. Each handler copies the boxes into the editor
 * (pullBoxes), calls one of its press methods, and copies the editor's fields back (pushBoxes)
 * where needed. After each modal run, showModal reads the editor's Tag and cmdCancelTag to tell
 * Confirmed, Cancelled and HandedOver apart.
 */
#include "frmftpproperties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>

#include "appstate.h"
#include "namedcontrol.h"
#include "program.h"
#include "prompts.h"
#include "twips.h"

namespace {

// All buttons share one row: top 3600, width 1080 and height 400 twips are fixed, so only the left
// edge varies per call.
QPushButton *button(QWidget *parent, const char *name, const QString &caption, int left)
{
    auto *b = namedControl<QPushButton>(parent, name, Twips::toPixels(left, 3600, 1080, 400));
    b->setText(caption);
    return b;
}

} // namespace

frmFTPProperties::frmFTPProperties(Program &program, QWidget *parent)
    : QDialog(parent)
    , m_program(program)
    , m_editor(program.state().startup.ftpProfilePath(), program.state().log)
{
    setObjectName(QStringLiteral("frmFTPProperties"));
    setWindowTitle(QStringLiteral("Session Properties"));
    // The size is fixed before buildControls so that rect(), used for SSPanel1, already covers the
    // whole window.
    setFixedSize(Twips::toPixelsX(6600), Twips::toPixelsY(4200));
    buildControls();
    // Order matters: fillLists writes into the combo boxes buildControls creates, and reads
    // profiles() that load fills.
    m_editor.load();
    fillLists();
}

void frmFTPProperties::buildControls()
{
    m_SSPanel1 = namedControl<QFrame>(this, "SSPanel1", rect());
    m_SSPanel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_pnlGeneral = namedControl<QFrame>(this, "pnlGeneral", Twips::toPixels(120, 120, 6360, 3360));
    m_pnlGeneral->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    // Tops are in twips, each row 480 below the last (300, 780, 1260, ...); the matching boxes sit
    // 30 twips higher.
    const struct
    {
        const char *name;
        const char *caption;
        int top;
    } labels[] = {
        {"Label1", "Profile Name:", 300},
        {"Label2", "Host Name/Address:", 780},
        {"Label3", "User ID:", 1260},
        {"Label4", "Password:", 1740},
        {"Label5", "Initial Remote Site Folder", 2220},
    };
    // Collected so fitToTexts can size the caption column to the widest of the five.
    QList<QLabel *> captions;
    for (const auto &l : labels) {
        captions.append(namedControl<QLabel>(this, l.name, Twips::toPixels(240, l.top, 2100, 330)));
        captions.last()->setText(QLatin1String(l.caption));
    }
    m_cboProfileName =
        namedControl<QComboBox>(this, "cboProfileName", Twips::toPixels(2400, 270, 3900, 360));
    m_cboHostAddress =
        namedControl<QComboBox>(this, "cboHostAddress", Twips::toPixels(2400, 750, 3900, 360));
    for (QComboBox *list : {m_cboProfileName, m_cboHostAddress}) {
        list->setEditable(true);
        // Typed text stays as edit text and is never added as an item, so combo item i keeps
        // matching profile i.
        list->setInsertPolicy(QComboBox::NoInsert);
    }
    m_txtUID = namedControl<QLineEdit>(this, "txtUID", Twips::toPixels(2400, 1230, 3900, 360));
    // Narrower than the other boxes (2400 + 2500 = 4900 twips) to leave room for the Save Pwd tick
    // at 5000.
    m_txtPWD = namedControl<QLineEdit>(this, "txtPWD", Twips::toPixels(2400, 1710, 2500, 360));
    m_txtPWD->setEchoMode(QLineEdit::Password);
    m_chkPwd = namedControl<QCheckBox>(this, "chkPwd", Twips::toPixels(5000, 1710, 1300, 360));
    m_chkPwd->setText(QStringLiteral("Save Pwd"));
    m_txtRemoteFolder =
        namedControl<QLineEdit>(this, "txtRemoteFolder", Twips::toPixels(2400, 2430, 3900, 360));
    m_chkRequireTls =
        namedControl<QCheckBox>(this, "chkRequireTls", Twips::toPixels(2400, 2910, 3900, 360));
    m_chkRequireTls->setText(QStringLiteral("Require encryption (TLS)"));

    m_cmdNew = button(this, "cmdNew", QStringLiteral("New"), 120);
    m_cmdDelete = button(this, "cmdDelete", QStringLiteral("Delete"), 1200);
    m_cmdApply = button(this, "cmdApply", QStringLiteral("Apply"), 2280);
    m_cmdOK = button(this, "cmdOK", QStringLiteral("OK"), 3360);
    m_cmdCancel = button(this, "cmdCancel", QStringLiteral("Cancel"), 4440);
    m_cmdHelp = button(this, "cmdHelp", QStringLiteral("Help"), 5520);
    // 5520 + 960 = 6480 twips keeps the last button inside the 6600-twip window; the others are
    // 1080 wide at 1080 steps, so they abut.
    m_cmdHelp->setFixedWidth(Twips::toPixelsX(960));
    m_cmdOK->setDefault(true);
    // Must run after every control exists, since it moves and widens them.
    fitToTexts(captions);

    // activated fires only on a user's choice, so fillLists' setCurrentIndex(-1) does not reach
    // cboProfileName_Click.
    connect(m_cboProfileName, &QComboBox::activated, this, &frmFTPProperties::cboProfileName_Click);
    // Each key in the profile name box copies it into the host box.
    connect(m_cboProfileName->lineEdit(), &QLineEdit::textEdited, this, [this](const QString &t) {
        // textEdited, unlike textChanged, does not fire for setEditText, so pushBoxes never feeds
        // its own writes back into the editor.
        m_editor.profileTextEdited(t);
        m_cboHostAddress->setEditText(t);
    });
    // clicked fires only for the user, not for setChecked in pushBoxes.
    connect(m_chkPwd, &QCheckBox::clicked, this, [this](bool ticked) {
        m_editor.clickSavePwd(ticked);
    });
    // Lets eventFilter see the host box's focus so it can select the whole text.
    m_cboHostAddress->lineEdit()->installEventFilter(this);
    connect(m_cmdNew, &QPushButton::clicked, this, &frmFTPProperties::cmdNew_Click);
    connect(m_cmdDelete, &QPushButton::clicked, this, &frmFTPProperties::cmdDelete_Click);
    connect(m_cmdOK, &QPushButton::clicked, this, &frmFTPProperties::cmdOK_Click);
    connect(m_cmdCancel, &QPushButton::clicked, this, &frmFTPProperties::cmdCancel_Click);
}

void frmFTPProperties::fitToTexts(const QList<QLabel *> &captions)
{
    // At the fonts at hand: the captions' column as wide as the widest caption (the boxes move
    // right), the tick boxes as wide as their texts, the buttons as wide as theirs; the window
    // grows to hold them.
    int captionWidth = 0;
    for (const QLabel *l : captions) {
        captionWidth = qMax(captionWidth, l->sizeHint().width());
    }
    const int gap = Twips::toPixelsX(60);
    const int boxesLeft = m_cboProfileName->x();
    // Needs a non-empty list; buildControls passes five. Example: captions at x 16, widest caption
    // 150, gap 4, boxes at 160 gives a shift of 16 + 150 + 4 − 160 = 10 pixels; a negative result
    // is clamped to 0, so boxes never move left.
    const int shift = qMax(0, captions.first()->x() + captionWidth + gap - boxesLeft);
    for (QLabel *l : captions) {
        l->resize(qMax(l->width(), captionWidth), l->height());
    }
    for (QWidget *w : std::initializer_list<QWidget *>{m_cboProfileName,
                                                       m_cboHostAddress,
                                                       m_txtUID,
                                                       m_txtPWD,
                                                       m_chkPwd,
                                                       m_txtRemoteFolder,
                                                       m_chkRequireTls}) {
        w->move(w->x() + shift, w->y());
    }
    for (QCheckBox *c : {m_chkPwd, m_chkRequireTls}) {
        c->resize(qMax(c->width(), c->sizeHint().width()), c->height());
    }
    int right = 0;
    for (const QWidget *w : std::initializer_list<QWidget *>{m_cboProfileName,
                                                             m_chkPwd,
                                                             m_txtRemoteFolder,
                                                             m_chkRequireTls}) {
        // The right edges of the two widest columns: the full-width boxes and the ticks that may
        // have grown.
        right = qMax(right, w->geometry().right());
    }
    // The buttons side by side, each at least as wide as its caption.
    int left = m_cmdNew->x();
    for (QPushButton *b : {m_cmdNew, m_cmdDelete, m_cmdApply, m_cmdOK, m_cmdCancel, m_cmdHelp}) {
        const int width = qMax(b->width(), b->sizeHint().width());
        // Fixed, not only resized, so layout can't squeeze it back; left then ends just past the
        // last button.
        b->setFixedWidth(width);
        b->move(left, b->y());
        left += width;
    }
    const int margin = Twips::toPixelsX(120);
    // Example: window 440, right 470, margin 8, buttons ending at 450 gives max(440, max(486,
    // 458)) = 486, so grow is 46.
    const int width = qMax(this->width(), qMax(right + 2 * margin, left + margin));
    const int grow = width - this->width();
    // The window only grows; the inner panel widens by the same amount and the outer panel is
    // reset to the new rect.
    if (grow > 0) {
        m_pnlGeneral->resize(m_pnlGeneral->width() + grow, m_pnlGeneral->height());
        setFixedSize(width, height());
        m_SSPanel1->setGeometry(rect());
    }
}

bool frmFTPProperties::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_cboHostAddress->lineEdit() && event->type() == QEvent::FocusIn) {
        // The host box selects its whole text when it gets the focus (after the click lands).
        QTimer::singleShot(0, m_cboHostAddress->lineEdit(), &QLineEdit::selectAll);
    }
    // The event is never swallowed; focus still proceeds normally.
    return QDialog::eventFilter(watched, event);
}

void frmFTPProperties::fillLists()
{
    // Cleared first so a refill after Delete does not duplicate items.
    m_cboProfileName->clear();
    m_cboHostAddress->clear();
    const QList<FtpProfile> &profiles = m_editor.profiles();
    for (qsizetype i = 0; i < profiles.size(); ++i) {
        // The item data is the profile's index; names are trimmed for display, hosts are shown as
        // stored.
        m_cboProfileName->addItem(profiles[i].name.trimmed(), int(i));
        m_cboHostAddress->addItem(profiles[i].host, int(i));
    }
    // No item chosen and empty edit text, so nothing reads as selected until the user picks one.
    m_cboProfileName->setCurrentIndex(-1);
    m_cboHostAddress->setCurrentIndex(-1);
}

void frmFTPProperties::pullBoxes()
{
    // For an editable combo currentText is the edit text, so typed names and hosts are captured,
    // not only list items.
    m_editor.profileText = m_cboProfileName->currentText();
    m_editor.hostText = m_cboHostAddress->currentText();
    m_editor.txtUID = m_txtUID->text();
    m_editor.txtPWD = m_txtPWD->text();
    m_editor.txtRemoteFolder = m_txtRemoteFolder->text();
    m_editor.chkPwd = m_chkPwd->isChecked();
    m_editor.requireEncryption = m_chkRequireTls->isChecked();
}

void frmFTPProperties::pushBoxes()
{
    m_cboProfileName->setEditText(m_editor.profileText);
    m_cboHostAddress->setEditText(m_editor.hostText);
    m_txtUID->setText(m_editor.txtUID);
    m_txtPWD->setText(m_editor.txtPWD);
    m_txtRemoteFolder->setText(m_editor.txtRemoteFolder);
    m_chkPwd->setChecked(m_editor.chkPwd);
    m_chkRequireTls->setChecked(m_editor.requireEncryption);
}

void frmFTPProperties::cboProfileName_Click(int index)
{
    m_editor.choose(index);
    // The editor may not accept the choice; the boxes change only when selected() now equals
    // index, and the host list's matching index is the same profile because both lists are filled
    // in one loop.
    if (m_editor.selected() == index) {
        m_cboHostAddress->setCurrentIndex(index);
        pushBoxes();
    }
}

void frmFTPProperties::cmdNew_Click()
{
    m_editor.pressNew();
    // Clears both lists' selection before pushBoxes writes the editor's fresh fields.
    m_cboProfileName->setCurrentIndex(-1);
    m_cboHostAddress->setCurrentIndex(-1);
    pushBoxes();
    m_cboProfileName->setFocus();
}

void frmFTPProperties::cmdDelete_Click()
{
    // With no profile selected Delete does nothing, not even pull the boxes.
    if (m_editor.selected() < 0) {
        return;
    }
    // The editor must see the current boxes before it deletes.
    pullBoxes();
    m_editor.pressDelete();
    fillLists();
    // Only user ID and password are cleared here; fillLists has already emptied both combo texts.
    m_txtUID->clear();
    m_txtPWD->clear();
}

void frmFTPProperties::cmdOK_Click()
{
    pullBoxes();
    // An empty notice means OK was accepted; otherwise the dialog closes as Rejected and the
    // notice is kept for showModal to show.
    m_notice = m_editor.pressOk();
    done(m_notice.isEmpty() ? QDialog::Accepted : QDialog::Rejected);
}

void frmFTPProperties::cmdCancel_Click()
{
    m_editor.pressCancel();
    done(QDialog::Rejected);
}

void frmFTPProperties::reject()
{
    // Routes Escape and close through cmdCancel_Click so the editor's pressCancel always runs.
    cmdCancel_Click();
}

frmFTPProperties::Outcome frmFTPProperties::showModal()
{
    // A Cancel of an earlier showing is not this showing's answer.
    m_editor.cmdCancelTag.clear();
    // QPointer turns null if the dialog is deleted during a modal run, so every later step checks
    // it first.
    QPointer<frmFTPProperties> self(this);
    m_program.showModalOver(*this);
    if (!self) {
        return Outcome::Cancelled;
    }
    // Without msgformloaded the run ended plainly: only a cmdCancelTag of exactly "cancel" counts
    // as Cancelled.
    if (m_editor.Tag != QLatin1String("msgformloaded")) {
        return m_editor.cmdCancelTag == QLatin1String("cancel") ? Outcome::Cancelled
                                                                : Outcome::Confirmed;
    }
    // The notice about the empty box stands in for the editor; once it is closed the editor
    // shows itself again, as often as OK finds an empty box.
    while (self && m_editor.Tag == QLatin1String("msgformloaded")) {
        showNotice(m_program, m_notice);
        if (!self) {
            break;
        }
        // Cleared before re-showing, so the loop repeats only if that next OK sets msgformloaded
        // again; however the last showing ends, the result is HandedOver.
        m_editor.Tag.clear();
        m_program.showModalOver(*this);
    }
    return Outcome::HandedOver;
}
