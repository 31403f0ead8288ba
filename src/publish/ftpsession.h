#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "errorlog.h"
#include "inettransfer.h"
#include "job.h"
#include "startupvalues.h"

/// A row of the remote list.
struct RemoteRow
{
    QString text;
    /// "Folder" + the line's position in the listing for a folder, else "".
    QString key;
    /// 1 a file, 2 the parent entry, 3 a folder.
    int icon = 1;
    /// A file whose name is safe to write locally; folders, ".." and hostile names are not.
    bool downloadable = false;

    bool operator==(const RemoteRow &) const = default;
};

/// A row of the local list.
struct LocalRow
{
    QString name;
    /// "yyyyMMdd hh:mm", 24-hour clock.
    QString date;
    QString size;
};

/// The host box's text as host and port: "name:2121" or "[::1]:2121" carry their own port; a
/// bare name or address (IPv6 literals included) uses defaultPort. A port that is not a number
/// from 1 to 65535 leaves the text whole as the host.
struct HostAndPort
{
    QString host;
    quint16 port = 21;
};
HostAndPort splitHostPort(const QString &text, quint16 defaultPort = 21);

/// The log line of a window command refused while another command of the window still runs.
QString busyLine();

/// Whether a name a server listed can be fetched into a local folder: a plain file name, not
/// "." or "..", without "/", "\\", control characters or NUL.
bool isSafeRemoteName(const QString &name);

/// The rows of the remote list for a listing (lines ended by CR LF, folders ending in "/"):
/// "..", the folders in listing order, then the files sorted without regard to letter case.
/// The text after the last line end is not examined.
QList<RemoteRow> PopulateRemoteRows(const QString &listing);
/// One row per file of folder (subfolders are not listed), in the file system's order.
Result<QList<LocalRow>> PopulateLocalRows(const QString &folder);

/// The question shown for a server certificate that no known authority vouches for; previous
/// is the fingerprint accepted before when the server now shows another one.
QString
certificateQuestion(const QString &host, const QString &fingerprint, const QString &previous);

/// What a command of the session changes besides the log and the lists.
struct FtpState
{
    QString LastCommand;
    QString ReplyStatus;
    /// The last DIR reply's data as received.
    QString RemoteListing;
    bool FtpConnected = false;
    QString RemoteHomeFolder;
    QString RemoteCurrentFolder;
};

/// The FTP session the FTP window drives: the session state, the message log and the lists,
/// all on the window thread. Its commands are jobs for the program's runner (one at a time):
/// each body talks to the server through the session's transfer thread and hands what changes
/// back to the session in order; each job holds the session until it ends, so a window closed
/// meanwhile never pulls the session from under it. The session state is its FtpState part.
class FtpSession : public QObject, public FtpState, public std::enable_shared_from_this<FtpSession>
{
    Q_OBJECT
public:
    FtpSession(StartupValues values, ErrorLog log, QObject *parent = nullptr);

    InetTransfer &transfer() { return m_inet; }
    const ErrorLog &errorLog() const { return m_errors; }
    const StartupValues &values() const { return m_values; }

    /// The connect button shows "&Disconnect" while this is true.
    bool sessionOpen() const { return m_open; }
    QString connectCaption() const;

    QList<RemoteRow> remoteRows;
    QList<LocalRow> localRows;
    /// The message log, newest line first.
    QStringList logLines;

    /// Connect: replaces the log by "New Connection ......", opens the session with the values
    /// of the profile editor and port 21 (PWD, the start folder, PWD, DIR), fills the remote
    /// rows, and marks the session open whatever the outcome. The server's certificate, when the
    /// user must accept it, is asked through the job.
    Job connectSession(const QString &user,
                       const QString &password,
                       const QString &host,
                       const QString &initialFolder,
                       bool requireEncryption,
                       quint16 port = 21);
    /// Disconnect: says goodbye when connected, cancels what is pending, empties the remote side.
    Job disconnectSession();
    /// Double-click on remote row index: ".." goes up, a folder row goes in; a file, a row out
    /// of range or a folder whose name is not a plain name (logged) starts nothing.
    std::optional<Job> openRemoteRow(int index);
    /// Refills localRows from folder; a failure is logged and the rows stay as they were.
    void PopulateLocalList(const QString &folder);
    /// Refills remoteRows from RemoteListing.
    void PopulateRemoteList();

    /// Adds a line on top of the log.
    void addLine(const QString &line);
    /// The state the next command starts from.
    FtpState state() const;
    /// Takes the state a command reached.
    void adopt(const FtpState &state);

Q_SIGNALS:
    void lineAdded(const QString &line);
    void logReplaced(const QString &text);
    void remoteCurrentChanged(const QString &folder);
    void remoteRowsChanged();
    void localRowsChanged();
    void openChanged(bool open);

private:
    friend class FtpCommand;
    void setOpen(bool open);

    StartupValues m_values;
    ErrorLog m_errors;
    InetTransfer m_inet;
    bool m_open = false;
};

/// One command's talk with the server, on its job's worker thread: it runs the operations
/// through the session's transfer thread, keeps the session's state as the command changes it,
/// and hands each change (state, log lines, lists) to the session on the window thread, in
/// order. The session itself is only touched there.
class FtpCommand
{
public:
    FtpCommand(std::shared_ptr<FtpSession> session, FtpState state, JobContext &work);

    /// Runs op as the session's command lastCommand ("PWD", "DIR", ...); its notifications
    /// become the session's state and log lines. The reply.
    InetReply run(const InetOperation &op, const QString &lastCommand);
    /// Hands the state reached so far to the session.
    void sync();
    /// Runs call with the session on the window thread, after what was handed over before.
    void toSession(std::function<void(FtpSession &)> call);
    /// A log line on top of the session's log (handed over in order).
    void addLine(const QString &line);

    /// PWD, then DIR, then the remote rows; with onlyAfterListing the rows are filled only when
    /// a listing (not an error) arrived.
    void readCurrentFolder(bool onlyAfterListing);

    bool cancelled() const { return m_work.isCancelled(); }
    JobContext &work() { return m_work; }
    FtpState &state() { return m_state; }
    const StartupValues &values() const { return m_values; }
    const ErrorLog &errorLog() const { return m_errors; }
    bool namesAreUtf8() const { return m_session->transfer().namesAreUtf8(); }

private:
    std::shared_ptr<FtpSession> m_session;
    FtpState m_state;
    JobContext &m_work;
    StartupValues m_values;
    ErrorLog m_errors;
};
