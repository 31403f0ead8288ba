#include "ftpsession.h"

#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

#include <QDateTime>
#include <QEventLoop>

#include "filename.h"

bool isSafeRemoteName(const QString &name)
{
    // A server may also take "\\" as a separator, and a blank name is no file of its own.
    return FileName::isPlainName(name) && !name.trimmed().isEmpty()
        && !name.contains(QLatin1Char('\\'));
}

HostAndPort splitHostPort(const QString &text, quint16 defaultPort)
{
    const QString trimmed = text.trimmed();
    qsizetype colon = -1;
    if (trimmed.startsWith(QLatin1Char('['))) {
        const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
        if (close > 0 && close + 1 < trimmed.size() && trimmed[close + 1] == QLatin1Char(':')) {
            colon = close + 1;
        } else if (close == trimmed.size() - 1) {
            return {trimmed.mid(1, close - 1), defaultPort};
        }
    } else if (trimmed.count(QLatin1Char(':')) == 1) {
        colon = trimmed.indexOf(QLatin1Char(':'));
    }
    if (colon > 0) {
        bool number = false;
        const uint port = trimmed.mid(colon + 1).toUInt(&number);
        if (number && port >= 1 && port <= 65535) {
            QString host = trimmed.left(colon);
            if (host.startsWith(QLatin1Char('['))) {
                host = host.mid(1, host.size() - 2);
            }
            return {host, quint16(port)};
        }
    }
    return {trimmed, defaultPort};
}

QString busyLine()
{
    return QStringLiteral("Busy: please wait for the server's reply");
}

QList<RemoteRow> PopulateRemoteRows(const QString &listing)
{
    QStringList lines = listing.split(QStringLiteral("\r\n"));
    lines.removeLast(); // the text after the last line end is never examined
    QList<RemoteRow> rows{RemoteRow{QStringLiteral(".."), {}, 2, false}};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (line.contains(QLatin1Char('/')) && line.size() > 1) {
            rows.append(RemoteRow{QString(line).remove(QLatin1Char('/')),
                                  QStringLiteral("Folder") + QString::number(i + 1),
                                  3,
                                  false});
        }
    }
    QStringList files;
    for (const QString &line : std::as_const(lines)) {
        if (!line.contains(QLatin1Char('/')) && !line.trimmed().isEmpty()) {
            files.append(line);
        }
    }
    std::stable_sort(files.begin(), files.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    for (const QString &file : std::as_const(files)) {
        rows.append(RemoteRow{file, {}, 1, isSafeRemoteName(file)});
    }
    return rows;
}

namespace {

struct DirCloser
{
    void operator()(DIR *d) const { closedir(d); }
};

/// A file's row from what statx said about it: the creation time where the file system keeps
/// one, else the modification time.
LocalRow localRow(const QString &name, const struct statx &st)
{
    const bool born = st.stx_mask & STATX_BTIME;
    const struct statx_timestamp &time = born ? st.stx_btime : st.stx_mtime;
    const QDateTime date =
        QDateTime::fromMSecsSinceEpoch(time.tv_sec * 1000 + time.tv_nsec / 1000000);
    return {name, date.toString(QStringLiteral("yyyyMMdd hh:mm")), QString::number(st.stx_size)};
}

} // namespace

Result<QList<LocalRow>> PopulateLocalRows(const QString &folder)
{
    if (!FileName::isDir(folder)) {
        return Failures::pathNotFound();
    }
    QList<LocalRow> rows;
    // The entries as the file system holds their names, so a name that is not UTF-8 is listed
    // by its own bytes and can be sent.
    std::unique_ptr<DIR, DirCloser> dir(opendir(FileName::toBytes(folder).constData()));
    if (!dir) {
        return rows; // a folder that cannot be read shows no files
    }
    while (const dirent *entry = readdir(dir.get())) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        struct statx st;
        if (statx(dirfd(dir.get()),
                  name,
                  AT_STATX_SYNC_AS_STAT,
                  STATX_BASIC_STATS | STATX_BTIME,
                  &st)
            != 0) {
            rows.append(LocalRow{FileName::fromBytes(name), QString(), QStringLiteral("0")});
            continue; // one that cannot be looked at (a link to nowhere): no date, no size
        }
        if (!S_ISDIR(st.stx_mode)) {
            rows.append(localRow(FileName::fromBytes(name), st));
        }
    }
    return rows;
}

FtpSession::FtpSession(StartupValues values, ErrorLog log, QObject *parent)
    : QObject(parent)
    , m_values(std::move(values))
    , m_errors(std::move(log))
{
    connect(&m_inet, &InetTransfer::StateChanged, this, &FtpSession::onStateChanged);
}

QString FtpSession::connectCaption() const
{
    return m_open ? QStringLiteral("&Disconnect") : QStringLiteral("&Connect");
}

void FtpSession::addLine(const QString &line)
{
    logLines.prepend(line);
    Q_EMIT lineAdded(line);
}

void FtpSession::send(const InetOperation &op)
{
    m_inet.Execute(op);
}

void FtpSession::waitFor(const std::function<bool()> &done)
{
    if (done()) {
        return;
    }
    QEventLoop loop;
    auto check = [&] {
        if (done()) {
            loop.quit();
        }
    };
    connect(&m_inet, &InetTransfer::StateChanged, &loop, check);
    connect(&m_inet, &InetTransfer::idle, &loop, check);
    loop.exec();
}

void FtpSession::waitUntilIdle()
{
    waitFor([this] {
        return !m_inet.StillExecuting();
    });
}

void FtpSession::waitForListing()
{
    // Also ends when nothing is running any more, so a cancelled listing cannot hang the window.
    waitFor([this] {
        return !ReplyStatus.isEmpty() || !m_inet.StillExecuting();
    });
}

void FtpSession::onStateChanged(int state)
{
    switch (state) {
    case 1:
        addLine(QStringLiteral("Looking up Host IP Address"));
        break;
    case 2:
        addLine(QStringLiteral("Found Host IP Address"));
        break;
    case 3:
        addLine(QStringLiteral("Connecting to Host Computer"));
        break;
    case 4:
        FtpConnected = true;
        addLine(QStringLiteral("Connection Established with Host Computer"));
        addLine(m_inet.encrypted() ? QStringLiteral("The session is encrypted (TLS)")
                                   : QStringLiteral("The session is NOT encrypted"));
        break;
    case 9:
        FtpConnected = false;
        addLine(QStringLiteral("Disconnecting from Host"));
        break;
    case 10:
        FtpConnected = false;
        addLine(QStringLiteral("Successfully disconnected from Host"));
        break;
    case 11:
        ++m_errors11;
        ReplyStatus =
            QString::number(m_inet.ResponseCode()) + QLatin1Char(':') + m_inet.ResponseInfo();
        addLine(QStringLiteral("Communication error... ") + ReplyStatus);
        break;
    case 12: {
        addLine(QStringLiteral("Response Completed with Host"));
        QString data;
        for (QString chunk = m_inet.GetChunk(1024); !chunk.isEmpty();
             chunk = m_inet.GetChunk(1024)) {
            data += chunk;
        }
        if (LastCommand == QLatin1String("DIR")) {
            RemoteListing = data;
            ReplyStatus = QStringLiteral("DIR");
        } else if (LastCommand == QLatin1String("PWD")) {
            if (RemoteHomeFolder.isEmpty()) {
                RemoteHomeFolder = data;
            }
            RemoteCurrentFolder = data;
            Q_EMIT remoteCurrentChanged(data);
            addLine(QStringLiteral("Current Directory ") + data);
        }
        break;
    }
    default:
        break;
    }
}

void FtpSession::connectSession(const QString &user,
                                const QString &password,
                                const QString &host,
                                const QString &initialFolder,
                                bool requireEncryption,
                                quint16 port)
{
    ReplyStatus.clear();
    logLines.clear();
    Q_EMIT logReplaced(QStringLiteral("New Connection ......\r\n"));
    logLines.append(QStringLiteral("New Connection ......"));
    ConnectToHostComputer(user, password, host, port, initialFolder, requireEncryption);
    m_open = true;
    Q_EMIT openChanged(true);
}

void FtpSession::ConnectToHostComputer(const QString &user,
                                       const QString &password,
                                       const QString &host,
                                       quint16 port,
                                       const QString &initialFolder,
                                       bool requireEncryption)
{
    InetSettings settings;
    settings.host = host;
    settings.port = port;
    settings.user = user;
    settings.password = password;
    settings.requireEncryption = requireEncryption;
    settings.knownCertificatesPath = m_values.knownCertificatesPath();
    if (const int seconds = qEnvironmentVariableIntValue("GLIMMERBOOK_FTP_TIMEOUT"); seconds > 0) {
        settings.timeoutSeconds = seconds;
    }
    settings.commandLimitSeconds = 3 * settings.timeoutSeconds;
    m_inet.setSettings(settings);
    LastCommand = QStringLiteral("PWD");
    RemoteHomeFolder.clear();
    send({InetOperation::Kind::Pwd, {}, {}});
    waitUntilIdle();
    if (!FtpConnected) {
        // The login failed (refused, no answer, certificate declined): trying the remaining
        // commands would only log in again with the same values.
        return;
    }
    if (!initialFolder.trimmed().isEmpty() && RemoteHomeFolder == QLatin1String("/")) {
        send({InetOperation::Kind::Cd, initialFolder, {}});
        waitUntilIdle();
    }
    readCurrentFolder(true);
}

void FtpSession::readCurrentFolder(bool onlyAfterListing)
{
    LastCommand = QStringLiteral("PWD");
    send({InetOperation::Kind::Pwd, {}, {}});
    waitUntilIdle();
    LastCommand = QStringLiteral("DIR");
    // An earlier error (a start folder that could not be entered) must not pass for this
    // listing's answer.
    ReplyStatus.clear();
    send({InetOperation::Kind::Dir, {}, {}});
    if (onlyAfterListing) {
        waitForListing();
        if (ReplyStatus != QLatin1String("DIR")) {
            return;
        }
    } else {
        waitUntilIdle();
    }
    PopulateRemoteList();
}

void FtpSession::disconnectSession()
{
    ReplyStatus.clear();
    if (FtpConnected) {
        send({InetOperation::Kind::Close, {}, {}});
        send({InetOperation::Kind::Quit, {}, {}});
        FtpConnected = false;
    }
    waitUntilIdle();
    m_inet.Cancel();
    remoteRows.clear();
    Q_EMIT remoteRowsChanged();
    RemoteCurrentFolder.clear();
    Q_EMIT remoteCurrentChanged(QString());
    m_open = false;
    Q_EMIT openChanged(false);
}

void FtpSession::openRemoteRow(int index)
{
    if (index < 0 || index >= remoteRows.size()) {
        return;
    }
    if (m_inet.StillExecuting()) {
        // A double-click while the server is still busy is not queued behind it.
        addLine(busyLine());
        return;
    }
    const RemoteRow row = remoteRows[index];
    if (index == 0) {
        if (RemoteCurrentFolder != QLatin1String("/")) {
            send({InetOperation::Kind::CdUp, {}, {}});
            RemoteCurrentFolder.clear();
        } else {
            send({InetOperation::Kind::Cd, QString(RemoteHomeFolder).remove(QLatin1Char('/')), {}});
        }
    } else if (row.key.contains(QLatin1String("Folder"))) {
        send({InetOperation::Kind::Cd, row.text, {}});
    } else {
        return;
    }
    waitUntilIdle();
    // Browsing fills the list from whatever the last listing was, even after an error.
    readCurrentFolder(false);
}

void FtpSession::PopulateRemoteList()
{
    remoteRows = PopulateRemoteRows(RemoteListing);
    for (const RemoteRow &row : std::as_const(remoteRows)) {
        if (row.icon == 1 && !row.downloadable) {
            m_errors.error(u"modMain - PopulateListViewFiles",
                           Failure{FailureNumber::PathFileAccessError,
                                   QStringLiteral("Unsafe remote file name refused: ")
                                       + QString(row.text).replace(QChar(0), QLatin1Char('?'))});
        }
    }
    Q_EMIT remoteRowsChanged();
}

void FtpSession::PopulateLocalList(const QString &folder)
{
    const Result<QList<LocalRow>> rows = PopulateLocalRows(folder);
    if (!rows.ok()) {
        m_errors.error(u"modMain - PopulateListViewFiles", rows.failure());
        return;
    }
    localRows = rows.value();
    Q_EMIT localRowsChanged();
}
