#include "frmftp.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTreeView>
#include <QTreeWidget>

#include "appstate.h"
#include "dialogs.h"
#include "drives.h"
#include "foldertreemodel.h"
#include "frmftpanimation.h"
#include "frmftpproperties.h"
#include "frmmsgbox.h"
#include "ftpsession.h"
#include "ftptransfer.h"
#include "namedcontrol.h"
#include "program.h"
#include "prompts.h"
#include "twips.h"

namespace {

QString certificateQuestion(const QString &host, const QString &fingerprint)
{
    return QStringLiteral("\nThe server ") + host
        + QStringLiteral(" shows a certificate that no known authority vouches for.\n"
                         "SHA-256 fingerprint: ")
        + fingerprint + QStringLiteral("\nDo you accept this certificate and connect encrypted?");
}

} // namespace

/// Held by a command of the window while it talks to the server. The session stays alive with
/// it, so a window unloaded meanwhile (the program closing its windows) never pulls the session
/// from under the running command; a close asked for meanwhile happens when the last one ends.
class frmFTP::Working
{
public:
    explicit Working(frmFTP &window)
        : m_window(&window)
        , m_session(window.m_session)
    {
        ++window.m_working;
    }
    ~Working()
    {
        if (m_window && --m_window->m_working == 0 && m_window->m_closeRequested) {
            m_window->unloadMe();
        }
    }
    Working(const Working &) = delete;
    Working &operator=(const Working &) = delete;
    bool windowGone() const { return m_window.isNull(); }

private:
    QPointer<frmFTP> m_window;
    std::shared_ptr<FtpSession> m_session;
};

FtpWindows::FtpWindows(Program &program)
{
    program.holdInSlot<frmFTP>(ftp, [&program](QWidget *parent) {
        return new frmFTP(program, parent);
    });
    program.holdInSlot<frmFTPProperties>(properties, [&program](QWidget *parent) {
        return new frmFTPProperties(program, parent);
    });
    program.holdInSlot<frmFTPAnimation>(animation, [](QWidget *parent) {
        return new frmFTPAnimation(parent);
    });
}

void showFtpWindow(Program &program)
{
    frmFTP &window = program.part<FtpWindows>().ftp.load();
    window.show();
    window.raise();
    window.activateWindow();
}

frmFTP::frmFTP(Program &program, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_program(program)
    , m_session(std::make_shared<FtpSession>(program.state().startup, program.state().log))
{
    setObjectName(QStringLiteral("frmFTP"));
    setWindowTitle(QStringLiteral("Glimmerbook File Transfer"));
    buildControls();

    FtpSession &session = *m_session;
    connect(&session, &FtpSession::lineAdded, this, &frmFTP::showLog);
    connect(&session, &FtpSession::logReplaced, this, [this](const QString &text) {
        m_txtMsgs->setPlainText(text.trimmed());
    });
    connect(&session, &FtpSession::remoteCurrentChanged, m_txtRemoteCurrent, &QLineEdit::setText);
    connect(&session, &FtpSession::remoteRowsChanged, this, &frmFTP::fillRemoteList);
    connect(&session, &FtpSession::localRowsChanged, this, &frmFTP::fillLocalList);
    connect(&session, &FtpSession::openChanged, this, [this] {
        m_cmdConnect->setText(m_session->connectCaption());
    });
    QPointer<frmFTP> self(this);
    session.transfer().setCertificateQuestion(
        [self, &program](const QString &host, const QString &fingerprint) {
            return self
                && askYesNo(program,
                            QStringLiteral("certificate"),
                            certificateQuestion(host, fingerprint));
        });
    Form_Load();
}

frmFTP::~frmFTP()
{
    if (m_working > 0) {
        // A command still waits: it ends at once and the session goes when it has returned.
        m_session->transfer().Cancel();
    }
}

void frmFTP::Form_Load()
{
    if (QWidget *main = m_program.mainWidget()) {
        const QRect g = main->geometry();
        move(g.x() + g.width() / 2 - width() / 2,
             g.y() + g.height() / 2 - height() / 2 - Twips::toPixelsY(1500));
    }
    const QString home = m_program.state().startup.ApplicationFolder;
    const QList<Drives::Drive> drives = Drives::mountedDrives();
    for (const Drives::Drive &drive : drives) {
        m_Drive1->addItem(Drives::caption(drive), drive.rootPath);
    }
    const QString root = Drives::rootPathOf(home);
    if (m_Drive1->findData(root) < 0) {
        m_Drive1->addItem(root, root);
    }
    m_Drive1->setCurrentIndex(m_Drive1->findData(root));
    m_Dir1->setRootIndex(m_folders->setRootPath(root));
    {
        QScopedValueRollback redirecting(Tag, QStringLiteral("redirecting"));
        setDir1Path(home);
    }
    m_txtLocalCurrent->setText(home);
    m_session->PopulateLocalList(home);
    arrangeFolderView(false);
}

void frmFTP::setDir1Path(const QString &path)
{
    m_dir1Path = path;
    {
        QScopedValueRollback quiet(m_quiet, true);
        const QModelIndex index = m_folders->index(path);
        m_Dir1->setCurrentIndex(index);
        m_Dir1->scrollTo(index);
    }
    if (Tag != QLatin1String("redirecting")) {
        Dir1_Change();
    }
}

void frmFTP::Dir1_Change()
{
    arrangeFolderView(true);
    m_txtLocalCurrent->setText(m_dir1Path);
    m_session->PopulateLocalList(m_dir1Path);
}

void frmFTP::Drive1_Change()
{
    const QString root = m_Drive1->currentData().toString();
    m_txtLocalCurrent->setText(root);
    // The folder list follows the drive when the drive can be opened now.
    if (Drives::checkReady(root)) {
        m_Dir1->setRootIndex(m_folders->setRootPath(root));
        setDir1Path(root);
    }
}

void frmFTP::showLog(const QString &line)
{
    // Newest first: only the new line goes in, on top, so a long batch costs one line per line.
    if (m_session->logLines.size() == 1) {
        m_txtMsgs->setPlainText(line);
    } else {
        QTextCursor(m_txtMsgs->document()).insertText(line + QLatin1Char('\n'));
    }
    m_txtMsgs->moveCursor(QTextCursor::Start);
}

bool frmFTP::startCommand()
{
    if (m_working > 0) {
        m_session->addLine(busyLine());
        return false;
    }
    return true;
}

void frmFTP::cmdConnect_Click()
{
    if (!startCommand()) {
        return;
    }
    const std::shared_ptr<FtpSession> session = m_session;
    if (session->sessionOpen()) {
        Working working(*this);
        session->disconnectSession();
        return;
    }
    FtpWindows &windows = m_program.part<FtpWindows>();
    QPointer<frmFTP> self(this);
    QPointer<frmFTPProperties> editor(&windows.properties.load());
    const frmFTPProperties::Outcome outcome = editor->showModal();
    if (!self || !editor) {
        return;
    }
    // The editor may have rewritten the profile file, which this folder may show.
    session->PopulateLocalList(m_dir1Path);
    if (outcome == frmFTPProperties::Outcome::HandedOver) {
        return; // the editor stays loaded; Connect asks again
    }
    if (outcome == frmFTPProperties::Outcome::Cancelled) {
        unloadFromSlot(windows.properties, editor.data());
        return;
    }
    const HostAndPort target = splitHostPort(editor->cboHostAddress()->currentText());
    const QString user = editor->txtUID()->text();
    const QString password = editor->txtPWD()->text();
    const QString folder = editor->txtRemoteFolder()->text();
    const bool requireTls = editor->chkRequireTls()->isChecked();
    unloadFromSlot(windows.properties, editor.data());
    Working working(*this);
    session->connectSession(user, password, target.host, folder, requireTls, target.port);
}

void frmFTP::lvRemote_DblClick(int row)
{
    if (row < 0 || !startCommand()) {
        return;
    }
    Working working(*this);
    m_session->openRemoteRow(row);
}

namespace {

/// The selected rows of list in list order.
QList<int> selectedRows(const QTreeWidget *list)
{
    QList<int> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->isSelected()) {
            rows.append(i);
        }
    }
    return rows;
}

} // namespace

void frmFTP::cmdGet_Click()
{
    const QList<int> rows = selectedRows(m_lvRemote);
    if (rows.isEmpty() || !startCommand() || m_program.refuseWhenBusy()) {
        return;
    }
    const BusyToken busy = m_program.busy();
    Working working(*this);
    QPointer<frmFTP> self(this);
    Program &program = m_program;
    TransferHooks hooks = busyHooks();
    hooks.confirmOverwrite = [&program, self](const QString &name) {
        return program.dialogs().messageBox(self,
                                            QMessageBox::Question,
                                            QStringLiteral("File Overwrite"),
                                            overwriteQuestion(name),
                                            QMessageBox::Yes | QMessageBox::No,
                                            QMessageBox::No)
            == QMessageBox::Yes;
    };
    // Copies: the window may be unloaded while the batch runs; the session stays with working.
    const QString folder = m_dir1Path;
    ::cmdGet(*m_session, rows, folder, hooks);
}

void frmFTP::cmdSend_Click()
{
    QStringList names;
    for (const int row : selectedRows(m_lvLocal)) {
        names.append(m_lvLocal->topLevelItem(row)->text(0));
    }
    if (names.isEmpty() || !startCommand() || m_program.refuseWhenBusy()) {
        return;
    }
    const BusyToken busy = m_program.busy();
    Working working(*this);
    const TransferHooks hooks = busyHooks();

    const QString folder = m_dir1Path;
    ::cmdSend(*m_session, names, folder, hooks);
}

TransferHooks frmFTP::busyHooks()
{
    QPointer<frmFTP> self(this);
    TransferHooks hooks;
    hooks.showBusy = [this, self] {
        if (self) {
            showAnimation();
        }
    };
    hooks.closeBusy = [this, self] {
        if (self) {
            closeAnimation();
        }
    };
    return hooks;
}

void frmFTP::showAnimation()
{
    frmFTPAnimation &busy = m_program.part<FtpWindows>().animation.load();
    if (!busy.isVisible()) {
        SetWindowTopmost(&busy, true);
        busy.show();
    }
}

void frmFTP::closeAnimation()
{
    WindowSlot<frmFTPAnimation> &slot = m_program.part<FtpWindows>().animation;
    if (frmFTPAnimation *busy = slot.loaded()) {
        SetWindowTopmost(busy, false);
        slot.unload();
    }
}

void frmFTP::cmdExit_Click()
{
    if (m_working > 0) {
        close(); // stops the waiting command; the window goes when it has returned
        return;
    }
    {
        Working working(*this);
        if (m_session->FtpConnected) {
            m_session->disconnectSession();
        }
        if (working.windowGone()) {
            return;
        }
    }
    SetWindowTopmost(this, false);
    unloadMe();
}

void frmFTP::closeEvent(QCloseEvent *event)
{
    if (m_working > 0) {
        m_closeRequested = true;
        m_session->transfer().Cancel();
        event->ignore();
        return;
    }
    event->accept();
    unloadMe();
}

void frmFTP::unloadMe()
{
    closeAnimation();
    unloadFromSlot(m_program.part<FtpWindows>().ftp, this);
}

bool frmFTP::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Enter && m_hints.contains(watched)) {
        m_pnlMsgs->setText(watched == m_cmdConnect
                               ? QString(m_cmdConnect->text()).remove(QLatin1Char('&'))
                                   + QStringLiteral(" Remote FTP Server")
                               : m_hints.value(watched));
    }
    return QWidget::eventFilter(watched, event);
}
