#include "printcommand.h"

#include <memory>
#include <optional>

#include <QBuffer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPdfWriter>
#include <QPrinter>

#include "albumdocument.h"
#include "albumpages.h"
#include "albumprint.h"
#include "appstate.h"
#include "dialogs.h"
#include "imageman.h"
#include "job.h"
#include "pause.h"
#include "photoseams.h"
#include "program.h"
#include "prompts.h"
#include "safefile.h"

namespace {

const char16_t kPrintTag[] = u"modmain - PrintPictureBoxThumbNails";
const char16_t kPhotoTag[] = u"modMain - PrintIMageBestFit";

AlbumPrint::Orientation orientationOf(const QPrinter &printer)
{
    return printer.pageLayout().orientation() == QPageLayout::Landscape
        ? AlbumPrint::Orientation::Landscape
        : AlbumPrint::Orientation::Portrait;
}

/// Where a print's pages go; made and used on the job's worker only.
///
/// The pages are painted on the worker, the real printer included: Qt lets a QPainter paint on
/// a QPrinter (as on a QImage or a PDF writer) from a thread other than the window thread, as
/// long as one thread alone paints on it. The printer is set up by the dialogs on the window
/// thread before the job starts and is not touched there again until the job has ended.
///
/// A printer that writes a PDF file gets its pages through a PDF writer of our own, in memory,
/// written whole at the end through the safe writer: a print stopped half-way (its Cancel, the
/// program shutting down) leaves nothing under the name the user chose, and a finished one
/// appears whole.
class PrintOutput
{
public:
    explicit PrintOutput(QPrinter &printer)
        : m_printer(printer)
    {
        if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty()) {
            return;
        }
        m_path = printer.outputFileName();
        m_buffer.open(QIODevice::WriteOnly);
        m_pdf = std::make_unique<QPdfWriter>(&m_buffer);
        m_pdf->setResolution(printer.resolution());
        m_pdf->setPageLayout(printer.pageLayout());
        m_pdf->setPdfVersion(printer.pdfVersion());
        m_pdf->setTitle(printer.docName());
        m_pdf->setCreator(printer.creator());
    }

    QPagedPaintDevice &device()
    {
        if (m_pdf) {
            return *m_pdf;
        }
        return m_printer;
    }

    /// Drops what was painted, while the painter is still active: the PDF is never written;
    /// a printer drops its job where its driver allows it (else the sheets already composed
    /// are printed).
    void abandon()
    {
        m_abandoned = true;
        if (!m_pdf) {
            m_printer.abort();
        }
    }

    /// After the painter has ended: the PDF is written whole under its name, replacing the file
    /// the print dialog agreed to overwrite.
    Result<void> finish()
    {
        // Nothing painted (an empty picture) writes no file.
        if (!m_pdf || m_abandoned || m_buffer.data().isEmpty()) {
            return {};
        }
        m_buffer.close();
        return replaceWhole(m_path, m_buffer.data());
    }

private:
    QPrinter &m_printer;
    QString m_path;
    QBuffer m_buffer;
    std::unique_ptr<QPdfWriter> m_pdf;
    bool m_abandoned = false;
};

/// The printing notice's look: Cancel alone, the text centred.
PromptSpec printingNoticeLook()
{
    PromptSpec look;
    look.text = AlbumPrint::printingNotice();
    look.bold = false;
    look.centred = true;
    look.okShown = false;
    look.cancelShown = true;
    return look;
}

/// The notice's Cancel (or its title bar's close) cancels the print; a later use of the prompt
/// dialog for another message does not.
void cancelPrintFromNotice(Program &program)
{
    frmMsgBox *box = program.msgBox.loaded();
    if (!box) {
        return;
    }
    QObject::connect(box, &frmMsgBox::answered, box, [&program, box](bool ok) {
        if (!ok && box->helpText() == AlbumPrint::printingNotice()) {
            program.jobs().cancel();
        }
    });
}

} // namespace

void printAlbum(Program &program, const QString &albumPath, const QString &fallbackCaption)
{
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    {
        // The dialogs belong to the print: no other long work starts while they are open.
        const BusyToken busy = program.busy();
        QWidget *owner = program.mainWidget();
        if (!program.dialogs().pageSetup(owner, *printer)
            || !program.dialogs().print(owner, *printer)) {
            return;
        }
    }
    AppState &state = program.state();
    chooseCurrentAlbum(
        state,
        AlbumPrint::albumToPrint(albumPath, state.CurrentAlbumPath, fallbackCaption));
    const QString album = state.CurrentAlbumPath;
    const AlbumPrint::Orientation orientation = orientationOf(*printer);
    const ErrorLog log = state.log;
    Pauses *pauses = &program.pauses(); // the program's: it outlives every job
    const auto pauseBreak = std::make_shared<PauseBreak>();

    // Shown at once, on the window thread; the job only closes it.
    const auto notice = std::make_shared<std::optional<PromptProgress>>();
    notice->emplace(program, printingNoticeLook(), 0);
    cancelPrintFromNotice(program);

    Job job;
    job.name = QStringLiteral("Print");
    job.body = [printer, album, orientation, log, pauses, pauseBreak](JobContext &work) {
        // A cancel ends the print pause at once instead of after its interval.
        work.whenCancelled([pauseBreak] {
            pauseBreak->end();
        });
        PrintOutput output(*printer);
        AlbumPrint::SheetPrinter sheets(output.device(), orientation, pauses, log);
        sheets.setStop(
            [&work] {
                return work.isCancelled();
            },
            pauseBreak.get(),
            [&output] {
                output.abandon();
            });
        QString current = album;
        if (!sheets.PrintPictureBoxThumbNails(album, current) || sheets.wasStopped()) {
            return;
        }
        if (const Result<void> written = output.finish(); !written) {
            log.error(kPrintTag, written.failure());
        }
    };
    job.finished = [&program, notice](JobEnd) {
        if (*notice) {
            SetWindowTopmost(program.msgBox.loaded(), false);
            notice->reset();
        }
        if (MainWindowView *main = program.mainWindow()) {
            main->restoreCaption();
        }
    };
    if (!program.startJob(std::move(job))) {
        notice->reset();
    }
}

void printPhoto(Program &program, const ImageMan &picture)
{
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    {
        const BusyToken busy = program.busy();
        if (!program.dialogs().print(program.mainWidget(), *printer)) {
            return;
        }
    }
    const ErrorLog log = program.state().log;
    Job job;
    job.name = QStringLiteral("Print Photo");
    job.body = [printer, picture, log](JobContext &work) {
        PrintOutput output(*printer);
        if (!AlbumPrint::PrintIMageBestFit(picture, output.device(), log) || work.isCancelled()) {
            return;
        }
        if (const Result<void> written = output.finish(); !written) {
            log.error(kPhotoTag, written.failure());
        }
    };
    program.startJob(std::move(job));
}

void PrintCommand(Program &program)
{
    MainWindowView *main = program.mainWindow();
    QMdiSubWindow *active = main ? main->mdiArea()->activeSubWindow() : nullptr;
    if (main && !active) {
        active = main->mdiArea()->currentSubWindow();
    }
    if (!active) {
        AlbumToPrintPicker *picker = program.links().albumToPrintPicker;
        if (!picker) {
            return;
        }
        if (const std::optional<QString> album = picker->pickAlbumToPrint()) {
            printAlbum(program, *album);
        }
        return;
    }
    if (AlbumDocument *shown = albumShownIn(active->widget())) {
        const QString album = shown->Tag;
        shown->Tag.clear();
        printAlbum(program, album, shown->caption());
        return;
    }
    if (const PhotoViewer *viewer = program.links().viewer) {
        if (const std::optional<ImageMan> picture = viewer->activeViewerPicture()) {
            printPhoto(program, *picture);
        }
    }
}
