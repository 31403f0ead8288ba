#include "webpagecommand.h"

#include <memory>

#include <QDate>
#include <QLineEdit>
#include <QPointer>

#include "albumdocument.h"
#include "albumpages.h"
#include "appstate.h"
#include "frmhtml.h"
#include "job.h"
#include "program.h"
#include "prompts.h"
#include "resizecommand.h"
#include "webpage.h"

namespace {

/// The options window's slot and the values it edits, for the program's run.
struct WebPagePart
{
    explicit WebPagePart(Program &program)
    {
        program.holdInSlot<frmHTML>(slot, [&program, this](QWidget *owner) {
            return new frmHTML(program, state, owner);
        });
    }
    ~WebPagePart()
    {
        // A window without an owner would outlive the program otherwise.
        delete slot.loaded();
    }
    WebPagePart(const WebPagePart &) = delete;
    WebPagePart &operator=(const WebPagePart &) = delete;

    WindowSlot<frmHTML> slot;
    WebPageState state;
};

/// Shows the options window with the suggested name; true after its OK.
bool askWebPageOptions(Program &program, const QString &pageName)
{
    WindowSlot<frmHTML> &slot = program.part<WebPagePart>().slot;
    slot.unload(); // every use starts from the window's load state
    const QPointer<frmHTML> form = &slot.load();
    form->txtPageName()->setText(pageName);
    const int result = program.showModalOver(*form);
    // Closed from elsewhere (the main window closing) counts as Cancel.
    const bool accepted = form && result == QDialog::Accepted && form->cmdCancelTag != u"cancel";
    slot.unload();
    return accepted;
}

} // namespace

WebPageState &webPageState(Program &program)
{
    return program.part<WebPagePart>().state;
}

void runWebPageCommand(Program &program)
{
    AppState &state = program.state();
    if (!state.AlbumWindowOpen) {
        showNotice(program, WebPageTextUi::noAlbumNotice());
        return;
    }
    const QPointer<AlbumDocument> page = activeAlbum(program);
    {
        // The options window belongs to the command: no other long work starts while it is open.
        const BusyToken busy = program.busy();
        const QString caption = page ? page->caption() : QString();
        const QString pageName = suggestedPageName(state.CurrentAlbumPath, caption);
        if (state.CurrentAlbumPath.trimmed().isEmpty()) {
            chooseCurrentAlbum(state, caption);
        }
        if (!askWebPageOptions(program, pageName)) {
            return;
        }
        // Every photo of the page goes onto the web page.
        SelectAllPhotos(program);
    }

    // The job gets values only: the options of this run, the album, the photos as they are
    // ticked now. The page and the windows may close while it works.
    ResizeContext context = resizeContext(program);
    const QString album = state.CurrentAlbumPath;
    const QStringList extensions = state.startup.PictureExtensions;
    const QList<ResizePhoto> photos = tickedPhotos(program, page);
    const QDate today = QDate::currentDate();
    // The run's copy of the web page's values: the page path completed, the options as written.
    const auto written = std::make_shared<WebPageState>(webPageState(program));
    const auto outcome = std::make_shared<ResizeOutcome>();

    Job job;
    job.name = QStringLiteral("Web Page");
    job.body =
        [context, album, extensions, photos, today, written, outcome](JobContext &work) mutable {
            context.stopRequested = [&work] {
                return work.isCancelled();
            };
            *outcome = createWebPage(context, *written, album, extensions, photos, today);
        };
    job.finished = [&program, page, written, outcome](JobEnd end) {
        WebPageState &kept = webPageState(program);
        kept.WebPagePath = written->WebPagePath;
        kept.options = written->options;
        if (end == JobEnd::Completed && !outcome->cancelled) {
            finishResize(program, page, *outcome);
        }
    };
    program.startJob(std::move(job));
}
