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
    BusyWindow(FtpCommand &command, const TransferHooks &hooks)
        : m_command(command)
        , m_hooks(hooks)
    {}
    ~BusyWindow()
    {
        if (m_shown && m_hooks.closeBusy) {
            m_command.work().toWindow(m_hooks.closeBusy);
        }
    }
    BusyWindow(const BusyWindow &) = delete;
    BusyWindow &operator=(const BusyWindow &) = delete;
    void show()
    {
        m_shown = true;
        if (m_hooks.showBusy) {
            m_command.work().toWindow(m_hooks.showBusy);
        }
    }

private:
    FtpCommand &m_command;
    const TransferHooks &m_hooks;
    bool m_shown = false;
};

void reportFailure(FtpCommand &command,
                   const QString &handler,
                   const QString &name,
                   const Failure &failure)
{
    command.errorLog().ftpError(handler, failure);
    command.addLine(QStringLiteral("Transfer Failed --> ") + name + QStringLiteral(" : ")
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
void refuse(FtpCommand &command, const QString &handler, const QString &name, const QString &why)
{
    command.errorLog().ftpError(handler,
                                Failure{FailureNumber::PathFileAccessError,
                                        QStringLiteral("Not sent: ") + FileName::display(name)
                                            + QStringLiteral(": ") + why});
    command.addLine(QStringLiteral("Transfer Refused --> ") + FileName::display(name)
                    + QStringLiteral(" : ") + why);
}

/// The server's failure of a reply (its error step); a transfer that stopped without one (the
/// connection went) says so.
Failure serverFailure(const InetReply &reply)
{
    if (const InetStep *error = reply.error()) {
        return Failure{error->code, error->info};
    }
    return Failure{long(FailureNumber::PathFileAccessError),
                   QStringLiteral("The transfer ended before the whole file arrived")};
}

/// The command ran to its end: the server's reply came, and no error.
bool completed(const InetReply &reply)
{
    return !reply.error()
        && std::any_of(reply.steps.cbegin(), reply.steps.cend(), [](const InetStep &step) {
               return step.state == 12;
           });
}

/// The overwrite question for name: the window's look, or the plain question.
JobQuestion overwriteAsked(const TransferHooks &hooks, const QString &name)
{
    if (hooks.overwriteLook) {
        return hooks.overwriteLook(name);
    }
    JobQuestion question;
    question.mode = QStringLiteral("overwrite");
    question.text = overwriteQuestion(name);
    return question;
}

} // namespace

QString overwriteQuestion(const QString &name)
{
    return QStringLiteral("File ") + name.toUpper()
        + QStringLiteral(" already exists. Do you want to overwrite the existing file?");
}

Job cmdGet(FtpSession &session,
           const QList<int> &rows,
           const QString &localFolder,
           const TransferHooks &hooks)
{
    Job job;
    job.name = QStringLiteral("FTP Get");
    if (rows.isEmpty()) {
        return job;
    }
    QList<int> ordered = rows;
    std::sort(ordered.begin(), ordered.end());
    // The rows as they are now: the list may change while the batch runs.
    job.body = [held = session.shared_from_this(),
                state = session.state(),
                remote = session.remoteRows,
                ordered,
                localFolder,
                hooks](JobContext &work) {
        static const QString handler = QStringLiteral("FrmFTP_cmdGet_Click");
        FtpCommand command(held, state, work);
        const Result<QString> temp = command.values().ensureTempFolder();
        if (!temp.ok()) {
            reportFailure(command, handler, QString(), temp.failure());
            return;
        }
        BusyWindow busy(command, hooks);
        const auto readLocalList = [&command, localFolder] {
            command.toSession([localFolder](FtpSession &s) {
                s.PopulateLocalList(localFolder);
            });
        };
        for (const int index : std::as_const(ordered)) {
            if (index < 0 || index >= remote.size()) {
                continue;
            }
            const RemoteRow row = remote[index];
            const QString name = row.text;
            if (!row.downloadable) {
                // A folder, ".." or a name that would leave the chosen folder ("../x", "a/b").
                command.errorLog().ftpError(
                    handler,
                    Failure{FailureNumber::PathFileAccessError,
                            QStringLiteral("Not a file name that can be "
                                           "downloaded: ")
                                + QString(name).replace(QChar(0), QLatin1Char('?'))});
                command.addLine(QStringLiteral("Transfer Refused --> ") + name);
                continue;
            }
            const QString target = joinPath(localFolder, name);
            const bool exists = FileName::exists(target);
            if (command.cancelled()
                || (exists && !work.askAndWait(overwriteAsked(hooks, name)).ok)) {
                command.addLine(QStringLiteral("Transfer Cancelled -->") + name);
                break;
            }
            busy.show();
            const QString temporary = joinPath(temp.value(), QStringLiteral("Gb44_") + name);
            (void)FileName::remove(temporary); // a stale copy of an earlier fetch is not this file
            const InetReply reply = command.run({InetOperation::Kind::Get, name, temporary},
                                                command.state().LastCommand);
            if (!completed(reply) || !FileName::exists(temporary)) {
                (void)FileName::remove(temporary);
                if (command.cancelled() && !reply.error()) {
                    command.addLine(QStringLiteral("Transfer Cancelled -->") + name);
                    readLocalList();
                } else {
                    reportFailure(command, handler, name, serverFailure(reply));
                }
                return;
            }
            // Replaced only when the user agreed to lose the file, and then never half-written:
            // the download reaches the disk before it is named.
            const Result<void> flushed = flushFile(temporary);
            const Result<void> placed = !flushed.ok() ? flushed
                : exists                              ? moveReplacing(temporary, target)
                                                      : moveFile(temporary, target);
            if (!placed.ok()) {
                (void)FileName::remove(temporary);
                reportFailure(command, handler, name, placed.failure());
                return;
            }
            command.addLine(QStringLiteral("TRANSFERRED --> ") + name);
        }
        readLocalList();
    };
    return job;
}

Job cmdSend(FtpSession &session,
            const QStringList &names,
            const QString &localFolder,
            const TransferHooks &hooks)
{
    Job job;
    job.name = QStringLiteral("FTP Send");
    if (names.isEmpty()) {
        return job;
    }
    job.body = [held = session.shared_from_this(),
                state = session.state(),
                names,
                localFolder,
                hooks](JobContext &work) {
        static const QString handler = QStringLiteral("FrmFTP_cmdSend_Click");
        FtpCommand command(held, state, work);
        BusyWindow busy(command, hooks);
        // The server's names of this batch by their bytes: two local names that give one remote
        // name ("A.jpg" and "a.jpg") never both go to it.
        QSet<QByteArray> sent;
        for (QString name : names) {
            if (command.cancelled()) {
                command.addLine(QStringLiteral("Transfer Cancelled -->") + name);
                return;
            }
            const QString renamed = QString(name).replace(QLatin1Char(' '), QLatin1Char('_'));
            // The remote name is the local name's bytes in lower case; bytes that are not UTF-8
            // stay as they are, and go only to a server that takes names as bytes.
            const QString remote = lowerKeepingRawBytes(renamed);
            const QByteArray remoteBytes = FileName::toBytes(remote);
            if (!isSafeRemoteName(remote)) {
                refuse(command,
                       handler,
                       name,
                       QStringLiteral("a server cannot take this name as the name of one file"));
                continue;
            }
            if (FileName::hasRawBytes(remote) && command.namesAreUtf8()) {
                refuse(command,
                       handler,
                       name,
                       QStringLiteral("the server takes only UTF-8 names, and this name is not "
                                      "UTF-8"));
                continue;
            }
            if (sent.contains(remoteBytes)) {
                refuse(command,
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
                    reportFailure(command, handler, name, moved.failure());
                    return;
                }
                name = renamed;
                command.toSession([localFolder](FtpSession &s) {
                    s.PopulateLocalList(localFolder);
                });
            }
            busy.show();
            sent.insert(remoteBytes);
            const InetReply reply =
                command.run({InetOperation::Kind::Put, joinPath(localFolder, name), remote},
                            command.state().LastCommand);
            if (!completed(reply)) {
                if (command.cancelled() && !reply.error()) {
                    command.addLine(QStringLiteral("Transfer Cancelled -->") + name);
                } else {
                    reportFailure(command, handler, name, serverFailure(reply));
                }
                return;
            }
            command.addLine(QStringLiteral("TRANSFERRED --> ") + name);
        }
        command.run({InetOperation::Kind::Dir, {}, {}}, QStringLiteral("DIR"));
        if (command.state().ReplyStatus == QLatin1String("DIR") && !command.cancelled()) {
            command.toSession([](FtpSession &s) {
                s.PopulateRemoteList();
            });
        }
    };
    return job;
}
