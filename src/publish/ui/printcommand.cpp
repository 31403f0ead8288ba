#include "printcommand.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>

#include "albumprint.h"
#include "appstate.h"
#include "dialogs.h"
#include "frmchildmain.h"
#include "program.h"
#include "prompts.h"
#include "taskseams.h"

namespace {

AlbumPrint::Orientation orientationOf(const QPrinter &printer)
{
    return printer.pageLayout().orientation() == QPageLayout::Landscape
        ? AlbumPrint::Orientation::Landscape
        : AlbumPrint::Orientation::Portrait;
}

} // namespace

void printAlbum(Program &program, const QString &albumPath, const QString &fallbackCaption)
{
    const BusyToken busy = program.busy();
    QPrinter printer(QPrinter::HighResolution);
    QWidget *owner = program.mainWidget();
    if (!program.dialogs().pageSetup(owner, printer) || !program.dialogs().print(owner, printer)) {
        return;
    }
    // Cancel alone, the text centred. Cancel closes the notice only; the print goes on.
    PromptSpec look;
    look.text = AlbumPrint::printingNotice();
    look.bold = false;
    look.centred = true;
    look.okShown = false;
    look.cancelShown = true;
    PromptProgress notice(program, look, 0);
    AppState &state = program.state();
    AlbumPrint::SheetPrinter sheets(printer, orientationOf(printer), &program.pauses(), state.log);
    (void)sheets.PrintPictureBoxThumbNails(albumPath, state.CurrentAlbumPath, fallbackCaption);
    if (MainWindowView *main = program.mainWindow()) {
        main->restoreCaption();
    }
}

void printPhoto(Program &program, const ImageMan &picture)
{
    const BusyToken busy = program.busy();
    QPrinter printer(QPrinter::HighResolution);
    if (!program.dialogs().print(program.mainWidget(), printer)) {
        return;
    }
    (void)AlbumPrint::PrintIMageBestFit(picture, printer, program.state().log);
}

void PrintCommand(Program &program)
{
    MainWindowView *main = program.mainWindow();
    QMdiSubWindow *active = main ? main->mdiArea()->activeSubWindow() : nullptr;
    if (main && !active) {
        active = main->mdiArea()->currentSubWindow();
    }
    if (!active) {
        const TaskSeams &seams = taskSeams(program);
        if (!seams.pickAlbumToPrint) {
            return;
        }
        if (const std::optional<QString> album = seams.pickAlbumToPrint()) {
            printAlbum(program, *album);
        }
        return;
    }
    if (auto *page = qobject_cast<frmChildMain *>(active->widget())) {
        const QString album = page->Tag;
        page->Tag.clear();
        printAlbum(program, album, page->windowTitle());
        return;
    }
    if (const PhotoViewer *viewer = taskSeams(program).viewer) {
        if (const std::optional<ImageMan> picture = viewer->activeViewerPicture()) {
            printPhoto(program, *picture);
        }
    }
}
