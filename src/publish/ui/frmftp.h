#pragma once

#include <memory>

#include <QHash>
#include <QString>
#include <QWidget>

#include "job.h"
#include "windowslot.h"

class FolderTreeModel;
class FtpSession;
class Program;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeView;
class QTreeWidget;
struct TransferHooks;
class frmFTP;
class frmFTPAnimation;
class frmFTPProperties;

/// The FTP windows of the program: the transfer window, its profile editor and the busy window,
/// one of each (Program::part<FtpWindows>()).
struct FtpWindows
{
    explicit FtpWindows(Program &program);

    WindowSlot<frmFTP> ftp;
    WindowSlot<frmFTPProperties> properties;
    WindowSlot<frmFTPAnimation> animation;
};

/// The FTP command: shows the transfer window modelessly (the same one while it is loaded).
void showFtpWindow(Program &program);

/// "Glimmerbook File Transfer": the local side (drives, folders, the folder's files), the remote
/// side (the server's folder), the message log with the newest line on top, Connect/Disconnect,
/// Get, Send and Exit. The window only shows the session: each button starts the session's
/// command as a job on the program's runner, so the window stays live while the server works. A
/// command pressed while another one of the window runs is refused with a log line (and one
/// pressed while other work runs gets the busy notice); closing the window cancels the running
/// command and unloads the window at once.
class frmFTP : public QWidget
{
    Q_OBJECT

public:
    explicit frmFTP(Program &program, QWidget *parent = nullptr);
    ~frmFTP() override;

    FtpSession &session() const { return *m_session; }

    QComboBox *Drive1() const { return m_Drive1; }
    QTreeView *Dir1() const { return m_Dir1; }
    QTreeWidget *lvLocal() const { return m_lvLocal; }
    QTreeWidget *lvRemote() const { return m_lvRemote; }
    QLineEdit *txtLocalCurrent() const { return m_txtLocalCurrent; }
    QLineEdit *txtRemoteCurrent() const { return m_txtRemoteCurrent; }
    QPlainTextEdit *txtMsgs() const { return m_txtMsgs; }
    QLabel *pnlMsgs() const { return m_pnlMsgs; }
    QPushButton *cmdConnect() const { return m_cmdConnect; }
    QPushButton *cmdGet() const { return m_cmdGet; }
    QPushButton *cmdSend() const { return m_cmdSend; }
    QPushButton *cmdExit() const { return m_cmdExit; }

    /// The current local folder: the local side of every transfer.
    QString dir1Path() const { return m_dir1Path; }
    /// Opens path in the folder list, which runs the folder change (unless redirecting).
    void setDir1Path(const QString &path);
    /// Whether a command of this window runs.
    bool isWorking() const { return m_running; }

    /// "redirecting" while the window moves its own folder list.
    QString Tag;

public Q_SLOTS:
    void cmdConnect_Click();
    void cmdGet_Click();
    void cmdSend_Click();
    void cmdExit_Click();
    /// Double-click on a remote row: into a folder or up.
    void lvRemote_DblClick(int row);
    void Drive1_Change();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    /// Widens what is narrower than its text at the fonts at hand.
    void fitToTexts();
    void Form_Load();
    void Dir1_Change();
    void arrangeFolderView(bool folderView);
    /// Puts the session's new log line on top of the message box.
    void showLog(const QString &line);
    void fillLocalList();
    void fillRemoteList();
    /// Shows and closes the busy window for a transfer batch.
    TransferHooks busyHooks();
    void showAnimation();
    void closeAnimation();
    /// False when a command cannot start now: another one of the window runs (a log line) or
    /// other work does (the busy notice).
    bool startCommand();
    /// Starts job as the window's command. False when the program refused it (busy).
    bool runCommand(Job job);
    void unloadMe();

    Program &m_program;
    /// Held by the command that runs too, so the session outlives a window unloaded meanwhile.
    std::shared_ptr<FtpSession> m_session;
    QString m_dir1Path;
    /// A command of this window runs.
    bool m_running = false;
    /// Set while the window moves the folder list itself: no folder change runs then.
    bool m_quiet = false;
    /// The message panel's hint for each control under the mouse.
    QHash<QObject *, QString> m_hints;

    QLabel *m_pnlMain = nullptr;
    QComboBox *m_Drive1 = nullptr;
    QTreeView *m_Dir1 = nullptr;
    FolderTreeModel *m_folders = nullptr;
    QTreeWidget *m_lvLocal = nullptr;
    QTreeWidget *m_lvRemote = nullptr;
    QLineEdit *m_txtLocalCurrent = nullptr;
    QLineEdit *m_txtRemoteCurrent = nullptr;
    QPlainTextEdit *m_txtMsgs = nullptr;
    QLabel *m_pnlMsgs = nullptr;
    QPushButton *m_cmdConnect = nullptr;
    QPushButton *m_cmdGet = nullptr;
    QPushButton *m_cmdSend = nullptr;
    QPushButton *m_cmdExit = nullptr;
};
