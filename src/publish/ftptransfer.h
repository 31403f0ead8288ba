#pragma once

#include <functional>

#include <QList>
#include <QString>
#include <QStringList>

#include "ftpsession.h"
#include "job.h"

/// Hooks of one transfer batch that the FTP window implements.
struct TransferHooks
{
    /// The overwrite question for name as the window shows it (overwriteQuestion(name) in a
    /// dialog of its own); without it the plain question. OK is Yes.
    std::function<JobQuestion(const QString &name)> overwriteLook;
    /// Shows the busy window (on the window thread, before each file; showing twice is
    /// harmless).
    std::function<void()> showBusy;
    /// Closes the busy window if it is shown (on the window thread).
    std::function<void()> closeBusy;
};

/// "File " + upper-case name + " already exists. Do you want to overwrite the existing file?"
QString overwriteQuestion(const QString &name);

/// Download of the remote rows at the given indexes into localFolder, in list order, each
/// through "Gb44_" + name in the owner-only temporary folder, as a job. A row that is not a safe
/// file name is refused and logged; an existing local file is replaced only after the user said
/// Yes; a failed transfer stops the batch and is reported in the session's log and the error
/// log; a cancelled one leaves no file. The local list is read again at the end.
Job cmdGet(FtpSession &session,
           const QList<int> &rows,
           const QString &localFolder,
           const TransferHooks &hooks);

/// Upload of the named files of localFolder into the current remote folder, in the given order,
/// as a job. A name with blanks is first renamed locally to the name with "_" (never over an
/// existing file); the server gets the name's bytes in lower case. A file is refused, logged and
/// skipped when its name is not one a server can take as a plain name, when it is not UTF-8 and
/// the server takes only UTF-8 names, or when another file of the batch already went to the same
/// remote name. A failed transfer stops the batch and is reported in the session's log and the
/// error log. After the batch the remote list is read again.
Job cmdSend(FtpSession &session,
            const QStringList &names,
            const QString &localFolder,
            const TransferHooks &hooks);
