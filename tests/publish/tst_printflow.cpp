/*
 * Runs the Print command and the viewer's Print button end to end through an AppFixture, and
 * checks the PDF the printer writes. Each test builds a fixture, makes an album of generated
 * photos and opens a folder page, a viewer or neither. It then queues the answers for the page
 * set-up and print dialogs, runs or starts MainCommand::Print, and reads the result back with the
 * PdfReader helpers (pages, text, images). Pauses are either disabled or replaced by
 * DrivenTicker-driven ones, so timing is controlled. Dialog answers must be queued before the
 * command runs, because the command consumes them as the dialogs appear.
 */
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QTreeView>

#include "appfixture.h"
#include "appstate.h"
#include "driventicker.h"
#include "foldertreemodel.h"
#include "frmchildmain.h"
#include "frmdirlistbox.h"
#include "frmmsgbox.h"
#include "mdimain.h"
#include "pause.h"
#include "pdfreader.h"
#include "picturemaker.h"
#include "press.h"
#include "program.h"
#include "promptcontrols.h"

using namespace Qt::StringLiterals;
using namespace PdfReader;

namespace {

/// An album folder of count small photos.
QString makeAlbum(AppFixture &f, const QString &name, int count)
{
    const QString album = f.home.makeFolder(name);
    for (int i = 0; i < count; ++i) {
        // Names are zero-padded to two digits, so i = 2 gives photo02.jpg; noWindowAsksForTheAlbum
        // relies on that name for the last of three photos.
        if (!PictureMaker::writePhoto(album + u"/photo%1.jpg"_s.arg(i, 2, 10, QChar(u'0')),
                                      QSize(64, 48),
                                      i)) {
            // Stops at the first photo that fails to write and returns an empty path, which the
            // callers' isEmpty checks turn into a test failure.
            return {};
        }
    }
    return album;
}

/// The page set-up and the print dialog confirmed, the printer writing pdf. busySeen records
/// whether the program held its busy guard while the dialogs were up.
void answerPrintingTo(AppFixture &f, const QString &pdf, bool *busySeen = nullptr)
{
    f.dialogs.answerPageSetup(true);
    // The callback runs only when the print dialog is confirmed, so the printer is pointed at the
    // PDF just before the program prints through it.
    f.dialogs.answerPrint(true, [&f, pdf, busySeen](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        // Sampled inside the print dialog's callback, which shows whether the busy guard is
        // already held while the dialogs are up.
        if (busySeen) {
            *busySeen = f.program().isBusy();
        }
    });
}

} // namespace

/// The Print command and the viewer's Print Photo in the whole program, printed to PDF.
class TestPrintFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void albumPageActivePrintsItsSheets();
    void printingAgainNamesTheAlbumOnEverySheet_data();
    void printingAgainNamesTheAlbumOnEverySheet();
    void printingNoticeOffersCancelOnly();
    void cancelledDialogsPrintNothing_data();
    void cancelledDialogsPrintNothing();
    void noWindowAsksForTheAlbum();
    void viewerActivePrintsItsPhotoAlone();
    void mainWindowClosedWhilePrinting();
    void printStoppedInItsPause_data();
    void printStoppedInItsPause();
};

void TestPrintFlow::albumPageActivePrintsItsSheets()
{
    AppFixture f;
    // Disabled pauses return at once but are still recorded, which is why requested() can be
    // checked below.
    f.program().pauses().setEnabled(false);
    // The ampersand, apostrophe, semicolon and hash check that the name survives unaltered into
    // the sheet heading.
    const QString album = makeAlbum(f, u"Tom & Jerry's; #43"_s, 43);
    QVERIFY(!album.isEmpty());
    frmChildMain *page = f.openFolderPage(album);
    QVERIFY(page);
    // Before printing, the page's document Tag holds the album path; the last check shows the
    // print clears it.
    QCOMPARE(page->document().Tag, album);
    const QString pdf = f.home.root() + u"/album.pdf"_s;
    bool busy = false;
    answerPrintingTo(f, pdf, &busy);

    QVERIFY(f.run(MainCommand::Print));

    // Busy while the dialogs were up, released once the command returns.
    QVERIFY(busy);
    QVERIFY(!f.program().isBusy());
    QCOMPARE(pdfPages(pdf), 2); // 42 photos on the first sheet, the 43rd on the second
    // The first sheet goes at once, the last after the print pause.
    QCOMPARE(f.program().pauses().requested(), QList<int>{8000});
    // Every sheet is headed with the album (the reader may join "fl" of the temporary folder's
    // name into one letter, so the album's own name is looked for).
    for (int sheet = 1; sheet <= 2; ++sheet) {
        const QString text = pdfText(pdf, sheet);
        QVERIFY(text.contains(u"PHOTO THUMBNAIL PRINT FOR ALBUM /"_s));
        QVERIFY(text.contains(u"/Tom & Jerry's; #43"_s));
    }
    QCOMPARE(pdfText(pdf, 1).count(u".jpg"_s), 42);
    QCOMPARE(pdfText(pdf, 2).count(u".jpg"_s), 1);
    QCOMPARE(page->document().Tag, QString()); // the album path is used up by the print
}

void TestPrintFlow::printingAgainNamesTheAlbumOnEverySheet_data()
{
    QTest::addColumn<bool>("printedBefore");
    QTest::newRow("printed before") << true;
    QTest::newRow("page set-up cancelled before") << false;
}

// A second print must still head every sheet with the album, both after an earlier print has used
// up the Tag and after an earlier page set-up was cancelled.
void TestPrintFlow::printingAgainNamesTheAlbumOnEverySheet()
{
    QFETCH(bool, printedBefore);
    AppFixture f;
    f.program().pauses().setEnabled(false);
    const QString album = makeAlbum(f, u"Again #2"_s, 43);
    QVERIFY(!album.isEmpty());
    QVERIFY(f.openFolderPage(album));
    if (printedBefore) {
        answerPrintingTo(f, f.home.root() + u"/first.pdf"_s);
    } else {
        f.dialogs.answerPageSetup(false);
    }
    // The first run either prints to first.pdf or stops at the cancelled page set-up; only the
    // second run's PDF is checked.
    QVERIFY(f.run(MainCommand::Print));

    const QString pdf = f.home.root() + u"/again.pdf"_s;
    answerPrintingTo(f, pdf);
    QVERIFY(f.run(MainCommand::Print));
    QCOMPARE(pdfPages(pdf), 2);
    for (int sheet = 1; sheet <= 2; ++sheet) {
        QVERIFY2(pdfText(pdf, sheet).contains(u"/Again #2"_s), qPrintable(pdfText(pdf, sheet)));
    }
}

void TestPrintFlow::printingNoticeOffersCancelOnly()
{
    AppFixture f;
    // The print pause serves events at once, so the notice can be looked at while it shows.
    f.program().pauses() = Pauses(DrivenTicker::factory(nullptr));
    const QString album = makeAlbum(f, u"notice"_s, 2);
    QVERIFY(f.openFolderPage(album));
    const QString pdf = f.home.root() + u"/notice.pdf"_s;
    f.dialogs.answerPageSetup(true);
    bool seen = false;
    // Starts true so that only an actual look at a hidden OK button can pass the check below.
    bool okShown = true;
    bool cancelShown = false;
    bool centred = false;
    QString text;
    f.dialogs.answerPrint(true, [&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        // A zero-delay timer fires only when events are next served, which happens during the
        // print pause while the notice is up.
        QTimer::singleShot(0, [&] {
            const frmMsgBox *box = f.program().msgBox.loaded();
            // If the notice is absent or hidden, nothing is recorded, seen stays false and the
            // test fails.
            if (!box || !box->isVisible()) {
                return;
            }
            seen = true;
            okShown = PromptControls::cmdOK(*box)->isVisible();
            cancelShown = PromptControls::cmdCancel(*box)->isVisible();
            centred = box->isHelpCentred()
                && PromptControls::txtHelpMsg(*box)->document()->defaultTextOption().alignment()
                    == Qt::AlignHCenter;
            text = box->helpText();
        });
    });

    QVERIFY(f.run(MainCommand::Print));

    QVERIFY(seen);
    QCOMPARE(text, u"\nSENDING PHOTOS TO THE PRINTER ........Please wait"_s);
    QVERIFY(!okShown);
    QVERIFY(cancelShown);
    QVERIFY(centred);
    // Two photos fit on one sheet.
    QCOMPARE(pdfPages(pdf), 1);
    // The notice is unloaded once the print ends.
    QVERIFY(!f.program().msgBox.loaded());
}

void TestPrintFlow::cancelledDialogsPrintNothing_data()
{
    QTest::addColumn<bool>("setUpConfirmed");
    QTest::newRow("page set-up cancelled") << false;
    QTest::newRow("print dialog cancelled") << true;
}

// In both rows the print dialog answer is a cancel, so the rows differ only in whether page set-up
// is confirmed first.
void TestPrintFlow::cancelledDialogsPrintNothing()
{
    QFETCH(bool, setUpConfirmed);
    AppFixture f;
    f.program().pauses().setEnabled(false);
    const QString album = makeAlbum(f, u"two"_s, 2);
    QVERIFY(f.openFolderPage(album));
    const QString pdf = f.home.root() + u"/none.pdf"_s;
    f.dialogs.answerPageSetup(setUpConfirmed);
    f.dialogs.answerPrint(false, [pdf](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    });

    QVERIFY(f.run(MainCommand::Print));

    // A cancel at either dialog must leave no file, request no pause, log nothing and release the
    // busy guard.
    QVERIFY(!QFileInfo::exists(pdf));
    QVERIFY(f.program().pauses().requested().isEmpty());
    QVERIFY(f.home.logText().isEmpty());
    QVERIFY(!f.program().isBusy());
}

// With no page open, Print asks for the album in a folder picker instead.
void TestPrintFlow::noWindowAsksForTheAlbum()
{
    AppFixture f;
    f.program().pauses().setEnabled(false);
    const QString album = makeAlbum(f, u"picked"_s, 3);

    // Cancel in the picker prints nothing.
    f.scriptPicker([](frmDirListBox &picker) {
        QTest::mouseClick(picker.cmdCancel(), Qt::LeftButton);
    });
    QVERIFY(f.run(MainCommand::Print));
    // Cancelling the picker ends the command before page set-up is shown.
    QVERIFY(f.dialogs.shownOfKind(u"pageSetup"_s).isEmpty());

    QString mode;
    bool readOnly = false;
    f.scriptPicker([&](frmDirListBox &picker) {
        // The picker's Tag carries the mode it was opened in.
        mode = picker.Tag;
        readOnly = picker.txtAlbum()->isReadOnly();
        QVERIFY(selectPickerFolder(picker, album));
        QTest::mouseClick(picker.cmdOK(), Qt::LeftButton);
    });
    const QString pdf = f.home.root() + u"/picked.pdf"_s;
    answerPrintingTo(f, pdf);
    QVERIFY(f.run(MainCommand::Print));

    QCOMPARE(mode, u"print"_s);
    QVERIFY(readOnly);
    QCOMPARE(pdfPages(pdf), 1);
    // Three photos make one sheet, and photo02.jpg is the last of them.
    QVERIFY(pdfText(pdf, 1).contains(u"photo02.jpg"_s));
    // Printing a picked album opens no folder page.
    QVERIFY(f.pages().isEmpty());
}

void TestPrintFlow::viewerActivePrintsItsPhotoAlone()
{
    AppFixture f;
    const QString folder = f.home.makeFolder(u"one"_s);
    const QString photo = folder + u"/alone.jpg"_s;
    // A single large photo makes the viewer the only subwindow.
    QVERIFY(PictureMaker::write(PictureMaker::photo(QSize(600, 400)), photo, 300, 300));
    f.dialogs.answerOpenFileName(photo);
    QVERIFY(f.run(MainCommand::OpenImage));
    QCOMPARE(f.main().mdiArea()->subWindowList().size(), 1);

    const QString fromCommand = f.home.root() + u"/command.pdf"_s;
    f.dialogs.answerPrint(true, [fromCommand](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(fromCommand);
    });
    QVERIFY(f.run(MainCommand::Print));
    QCOMPARE(pdfPages(fromCommand), 1);
    QCOMPARE(pdfImages(fromCommand), 1);
    // Printing from a viewer skips the page set-up dialog.
    QVERIFY(f.dialogs.shownOfKind(u"pageSetup"_s).isEmpty());

    const QString fromButton = f.home.root() + u"/button.pdf"_s;
    f.dialogs.answerPrint(true, [fromButton](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(fromButton);
    });
    QWidget *viewer = f.main().mdiArea()->subWindowList().constFirst()->widget();
    // The button is found by its object name; the click starts a job rather than waiting for it,
    // hence waitForJobs.
    QTest::mouseClick(viewer->findChild<QPushButton *>(u"cmdPrint"_s), Qt::LeftButton);
    QVERIFY(f.waitForJobs());
    QCOMPARE(pdfPages(fromButton), 1);
    QCOMPARE(pdfImages(fromButton), 1);
}

void TestPrintFlow::mainWindowClosedWhilePrinting()
{
    AppFixture f;
    // A DrivenTicker-driven pause keeps the print running long enough for the window to close
    // mid-job.
    f.program().pauses() = Pauses(DrivenTicker::factory(nullptr));
    const QString album = makeAlbum(f, u"closed"_s, 43);
    QVERIFY(f.openFolderPage(album));
    const QString pdf = f.home.root() + u"/closed.pdf"_s;
    answerPrintingTo(f, pdf);
    // start returns while the print job is still running, unlike run.
    QVERIFY(f.start(MainCommand::Print));
    QVERIFY(f.program().jobs().isRunning());

    // Closing the main window must not abort the job: both sheets still appear, whole, and nothing
    // is logged.
    f.main().close();
    QVERIFY(!f.main().isVisible());
    QVERIFY(f.waitForJobs());

    // The print went on to its end: both sheets, whole.
    QCOMPARE(pdfPages(pdf), 2);
    QCOMPARE(pdfText(pdf, 1).count(u".jpg"_s), 42);
    QCOMPARE(pdfText(pdf, 2).count(u".jpg"_s), 1);
    QVERIFY(!f.program().msgBox.loaded());
    QVERIFY(!f.program().isBusy());
    QVERIFY2(f.home.logText().isEmpty(), f.home.logText().constData());
}

void TestPrintFlow::printStoppedInItsPause_data()
{
    QTest::addColumn<bool>("shutDown");
    QTest::newRow("notice's Cancel") << false;
    QTest::newRow("program shut down") << true;
}

void TestPrintFlow::printStoppedInItsPause()
{
    // The print is stopped either by the notice's Cancel button or by destroying the application.
    QFETCH(bool, shutDown);
    AppFixture f;
    // A print pause that its clock never ends: only stopping the print ends it.
    f.program().pauses() = Pauses([] {
        return std::make_unique<DrivenTicker>(false);
    });
    const QString album = makeAlbum(f, u"stopped"_s, 43);
    QVERIFY(f.openFolderPage(album));
    const QString pdf = f.home.root() + u"/stopped.pdf"_s;
    answerPrintingTo(f, pdf);
    QVERIFY(f.start(MainCommand::Print));
    // The first sheet is composed; the pause before the last one waits on the worker while
    // the windows stay live.
    QTRY_COMPARE(f.program().pauses().waiting(), 1);

    if (shutDown) {
        // Resetting the app tears the program down while the worker is still waiting in the pause.
        f.app.reset();
    } else {
        frmMsgBox *notice = f.program().msgBox.loaded();
        QVERIFY(notice && notice->isVisible());
        press(PromptControls::cmdCancel(*notice));
        QVERIFY(f.waitForJobs());
        // Cancel ends the waiting pause, unloads the notice and releases the busy guard.
        QCOMPARE(f.program().pauses().waiting(), 0);
        QVERIFY(!f.program().msgBox.loaded());
        QVERIFY(!f.program().isBusy());
    }
    // Nothing half-written under the chosen name, and nothing left beside it.
    QVERIFY(!QFileInfo::exists(pdf));
    // Hidden files are listed too, so any temporary file whose name contains "stopped" also counts
    // as left behind.
    QCOMPARE(QDir(f.home.root()).entryList({u"*stopped*"_s}, QDir::Files | QDir::Hidden),
             QStringList());
    QVERIFY2(f.home.logText().isEmpty(), f.home.logText().constData());
}

// QTEST_MAIN supplies main; the moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestPrintFlow)
#include "tst_printflow.moc"
