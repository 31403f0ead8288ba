#include "resizecommand.h"

#include <memory>
#include <optional>

#include <QClipboard>
#include <QGuiApplication>

#include "albumdocument.h"
#include "albumpages.h"
#include "appstate.h"
#include "frmmsgbox.h"
#include "job.h"
#include "librarycontext.h"
#include "pagemodel.h"
#include "program.h"
#include "prompts.h"
#include "shellcommands.h"

namespace {

/// The closing message: a fresh prompt dialog, its message read-only, bold, centred, in Arial and
/// sized to the text; OK and Cancel, and after a web page the button that opens it.
void showClosingMessage(Program &program, const ResizeOutcome &outcome)
{
    // A fresh load: nothing an earlier use left in a hidden dialog shows through.
    program.msgBox.unload();
    frmMsgBox &box = program.msgBox.load();
    box.setHelpBold(true);
    box.setHelpFont(QStringLiteral("Arial"), 0);
    box.setHelpCentred(true);
    box.setHelpText(outcome.closingMessage);
    if (outcome.showWebPageButton) {
        box.showWebPageButton(outcome.cmdWebPageTag);
    }
    box.setOkShown(true);
    box.setEntryShown(false);
    box.showModal();
}

} // namespace

ResizeContext resizeContext(const Program &program)
{
    ResizeContext context;
    context.log = program.state().log;
    context.applicationFolder = program.state().startup.ApplicationFolder;
    context.workers = defaultWorkerCount();
    return context;
}

QList<ResizePhoto> tickedPhotos(const Program &program, const AlbumDocument *album)
{
    return photosToResize(program.state().SelectedPhotos.values(),
                          album ? album->model().cells() : QList<PageCell>());
}

void runResizeCommand(Program &program)
{
    const QPointer<AlbumDocument> page = activeAlbum(program);
    // The job gets values only: the photos as they are ticked now, the folders, the log. The
    // page and the windows may close while it works.
    ResizeContext context = resizeContext(program);
    const QList<ResizePhoto> photos = tickedPhotos(program, page);
    const auto outcome = std::make_shared<ResizeOutcome>();
    // The progress window, on the window thread only.
    const auto window = std::make_shared<std::optional<PromptProgress>>();

    Job job;
    job.name = QStringLiteral("Resize");
    job.body = [context, photos, outcome](JobContext &work) mutable {
        context.stopRequested = [&work] {
            return work.isCancelled();
        };
        ResizeProgress progress;
        progress.started = [&work](const QString &text, int maximum) {
            work.report({text, QString(), 0, maximum});
        };
        progress.advanced = [&work](int value) {
            work.report({QString(), QString(), value, -1});
        };
        *outcome =
            ResizeEmailImages(context, ResizeMode::Email, QString(), photos, QString(), progress);
    };
    job.progressed = [&program, window](const JobProgress &step) {
        if (step.maximum >= 0) {
            window->emplace(program, step.text, step.maximum);
        } else if (step.value >= 0 && *window) {
            (*window)->setValue(step.value);
        }
    };
    job.finished = [&program, page, window, outcome](JobEnd end) {
        if (*window) {
            SetWindowTopmost(program.msgBox.loaded(), false);
            window->reset();
        }
        if (end == JobEnd::Completed && !outcome->cancelled) {
            finishResize(program, page, *outcome);
        }
    };
    program.startJob(std::move(job));
}

void finishResize(Program &program,
                  const QPointer<AlbumDocument> &album,
                  const ResizeOutcome &outcome)
{
    if (outcome.noPhotos) {
        showNoPhotosSelected(program, outcome.notice);
        return;
    }
    if (album && !album->isClosed() && outcome.clearSelection) {
        album->changeMarks([&outcome](PageSelection &selection) {
            clearResizedSelection(outcome, selection);
        });
    }
    if (!outcome.clipboardText.isEmpty()) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(outcome.clipboardText);
    }
    if (!outcome.closingMessage.isEmpty()) {
        showClosingMessage(program, outcome);
    }
}
