#include "ftptransfer.h"

#include <algorithm>

#include <QSet>

#include "filename.h"
#include "joinpath.h"
#include "safefile.h"

namespace {

// Guards the busy window: closed once at the end of a batch, whichever way it ends.
class BusyWindow
{
public:
    explicit BusyWindow(const TransferHooks &hooks)
        : m_hooks(hooks)
    {}
    ~BusyWindow()
    {
        if (m_shown && m_hooks.closeBusy) {
            m_hooks.closeBusy();
        }
    }
    void show()
    {
        m_shown = true;
        if (m_hooks.showBusy) {
            m_hooks.showBusy();
        }
    }

private:
    const TransferHooks &m_hooks;
    bool m_shown = false;
};

void reportFailure(FtpSession &session,
                   const QString &handler,
                   const QString &name,
                   const Failure &failure)
{
    session.errorLog().ftpError(handler, failure);
    session.addLine(QStringLiteral("Transfer Failed --> ") + name + QStringLiteral(" : ")
                    + failure.description);
}

/// The name in lower case, its bytes that are not UTF-8 (lone surrogates U+DC80..U+DCFF, see
/// FileName) left as they are: QString::toLower would make each of them U+FFFD.
QString lowerKeepingRawBytes(const QString &name)
{
    QString out;
    QString text;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool pairLow = c.isLowSurrogate() && i > 0 && name[i - 1].isHighSurrogate();
        if (c.isLowSurrogate() && !pairLow) {
            out += text.toLower();
            text.clear();
            out += c;
        } else {
            text += c;
        }
    }
    return out + text.toLower();
}

/// A file of a batch that is not sent: a log line for the user, a line in the error log, and
/// the batch goes on.
void refuse(FtpSession &session, const QString &handler, const QString &name, const QString &why)
{
    session.errorLog().ftpError(handler,
                                Failure{FailureNumber::PathFileAccessError,
                                        QStringLiteral("Not sent: ") + FileName::display(name)
                                            + QStringLiteral(": ") + why});
    session.addLine(QStringLiteral("Transfer Refused --> ") + FileName::display(name)
                    + QStringLiteral(" : ") + why);
}

Failure serverFailure(FtpSession &session)
{
    return Failure{session.transfer().ResponseCode(), session.transfer().ResponseInfo()};
}

} // namespace

QString overwriteQuestion(const QString &name)
{
    return QStringLiteral("File ") + name.toUpper()
        + QStringLiteral(" already exists. Do you want to overwrite the existing file?");
}

void cmdGet(FtpSession &session,
            const QList<int> &rows,
            const QString &localFolder,
            const TransferHooks &hooks)
{
    static const QString handler = QStringLiteral("FrmFTP_cmdGet_Click");
    if (rows.isEmpty()) {
        return;
    }
    const Result<QString> temp = session.values().ensureTempFolder();
    if (!temp.ok()) {
        reportFailure(session, handler, QString(), temp.failure());
        return;
    }
    BusyWindow busy(hooks);
    QList<int> ordered = rows;
    std::sort(ordered.begin(), ordered.end());
    const QList<RemoteRow> remote = session.remoteRows; // taken once, at the start
    for (const int index : std::as_const(ordered)) {
        if (index < 0 || index >= remote.size()) {
            continue;
        }
        const RemoteRow row = remote[index];
        const QString name = row.text;
        if (!row.downloadable) {
            // A folder, ".." or a name that would leave the chosen folder ("../x", "a/b").
            session.errorLog().ftpError(
                handler,
                Failure{FailureNumber::PathFileAccessError,
                        QStringLiteral("Not a file name that can be "
                                       "downloaded: ")
                            + QString(name).replace(QChar(0), QLatin1Char('?'))});
            session.addLine(QStringLiteral("Transfer Refused --> ") + name);
            continue;
        }
        const QString target = joinPath(localFolder, name);
        const bool exists = FileName::exists(target);
        if (exists && !(hooks.confirmOverwrite && hooks.confirmOverwrite(name))) {
            session.addLine(QStringLiteral("Transfer Cancelled -->") + name);
            break;
        }
        busy.show();
        const QString temporary = joinPath(temp.value(), QStringLiteral("Gb44_") + name);
        (void)FileName::remove(temporary); // a stale copy of an earlier fetch is not this file
        const int errorsBefore = session.errorCount();
        session.send({InetOperation::Kind::Get, name, temporary});
        session.waitUntilIdle();
        if (session.errorCount() != errorsBefore || !FileName::exists(temporary)) {
            reportFailure(session, handler, name, serverFailure(session));
            (void)FileName::remove(temporary);
            return;
        }
        // Replaced only when the user agreed to lose the file, and then never half-written: the
        // download reaches the disk before it is named.
        const Result<void> flushed = flushFile(temporary);
        const Result<void> placed = !flushed.ok() ? flushed
            : exists                              ? moveReplacing(temporary, target)
                                                  : moveFile(temporary, target);
        if (!placed.ok()) {
            reportFailure(session, handler, name, placed.failure());
            return;
        }
        session.addLine(QStringLiteral("TRANSFERRED --> ") + name);
    }
    session.PopulateLocalList(localFolder);
}

void cmdSend(FtpSession &session,
             const QStringList &names,
             const QString &localFolder,
             const TransferHooks &hooks)
{
    static const QString handler = QStringLiteral("FrmFTP_cmdSend_Click");
    if (names.isEmpty()) {
        return;
    }
    BusyWindow busy(hooks);
    // The server's names of this batch by their bytes: two local names that give one remote
    // name ("A.jpg" and "a.jpg") never both go to it.
    QSet<QByteArray> sent;
    for (QString name : names) {
        const QString renamed = QString(name).replace(QLatin1Char(' '), QLatin1Char('_'));
        // The remote name is the local name's bytes in lower case; bytes that are not UTF-8
        // stay as they are, and go only to a server that takes names as bytes.
        const QString remote = lowerKeepingRawBytes(renamed);
        const QByteArray remoteBytes = FileName::toBytes(remote);
        if (FileName::hasRawBytes(remote) && session.transfer().namesAreUtf8()) {
            refuse(session,
                   handler,
                   name,
                   QStringLiteral("the server takes only UTF-8 names, and this name is not "
                                  "UTF-8"));
            continue;
        }
        if (sent.contains(remoteBytes)) {
            refuse(session,
                   handler,
                   name,
                   QStringLiteral("another file of this batch was sent as ")
                       + FileName::display(remote));
            continue;
        }
        if (renamed != name) {
            // moveFile never replaces: an existing "My_Photo.jpg" stops the batch instead of
            // being overwritten by "My Photo.jpg".
            const Result<void> moved =
                moveFile(joinPath(localFolder, name), joinPath(localFolder, renamed));
            if (!moved.ok()) {
                reportFailure(session, handler, name, moved.failure());
                return;
            }
            name = renamed;
            session.PopulateLocalList(localFolder);
        }
        busy.show();
        const int errorsBefore = session.errorCount();
        sent.insert(remoteBytes);
        session.send({InetOperation::Kind::Put, joinPath(localFolder, name), remote});
        session.waitUntilIdle();
        if (session.errorCount() != errorsBefore) {
            reportFailure(session, handler, name, serverFailure(session));
            return;
        }
        session.addLine(QStringLiteral("TRANSFERRED --> ") + name);
    }
    session.LastCommand = QStringLiteral("DIR");
    session.send({InetOperation::Kind::Dir, {}, {}});
    session.waitUntilIdle();
    session.waitForListing();
    if (session.ReplyStatus == QLatin1String("DIR")) {
        session.PopulateRemoteList();
    }
}
