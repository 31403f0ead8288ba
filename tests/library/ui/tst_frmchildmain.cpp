/*
 * Tests the album page window through a PageFixture. The fixture builds a program on a fresh test
 * home, with async dialogs and the main MDI window shown, and writes folders of numbered JPEGs. It
 * fills folder or catalogue pages and waits with settle() until the program's job runner is idle.
 * The click and hover helpers aim at the centre of a cell part taken from the canvas's partRect,
 * so every click follows the page layout. The tests then read cell marks, the model,
 * SelectedPhotos and HighlightedCell, the dialogs shown and the catalogue records.
 */
#include <cmath>
#include <memory>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "albumpages.h"
#include "albumsync.h"
#include "appstate.h"
#include "asyncdialogs.h"
#include "cataloguebuilder.h"
#include "frmchildmain.h"
#include "frmmsgbox.h"
#include "jobrunner.h"
#include "libraryfixture.h"
#include "mdimain.h"
#include "msgboxprogress.h"
#include "pagecanvas.h"
#include "pagelayout.h"
#include "pagemodel.h"
#include "photoseams.h"
#include "picturemaker.h"
#include "program.h"
#include "promptcontrols.h"
#include "scripteddialogs.h"
#include "startupvalues.h"
#include "testhome.h"

using namespace PromptControls;

using namespace Qt::StringLiterals;

namespace {

/// A program on a fresh home with scripted dialogs and its main window shown; album folders are
/// made below the fixture's folder.
/// What the page asks of the photo tasks, as a test watches it.
struct WatchedPageActions : AlbumPageActions
{
    // Hooks a test sets to record calls; while they are empty, the overrides below do nothing.
    std::function<void(int, AlbumDocument &, const QString &, const QString &)> rename;
    std::function<void(int, AlbumDocument &, bool)> viewer;

    // Hands the call to the rename hook with the index moved to the front, matching the hook's
    // argument order.
    void renameFile(AlbumDocument &album,
                    int index,
                    const QString &mode,
                    const QString &oldPath) override
    {
        if (rename) {
            rename(index, album, mode, oldPath);
        }
    }
    void showPhotoInViewer(AlbumDocument &album, int index, bool pasted) override
    {
        if (viewer) {
            viewer(index, album, pasted);
        }
    }
    // Photo information is not watched, so this call is dropped.
    void showPhotoInformation(AlbumDocument &, int, const QString &) override {}
};

struct PageFixture
{
    // The watched actions are installed before any page is made, so every page of this fixture
    // reports to them; the window is sized and shown so the canvas has real geometry for partRect
    // and grabs.
    PageFixture()
    {
        program.links().pageActions = &actions;
        main->resize(1000, 700);
        main->show();
    }
    ~PageFixture()
    {
        // The main window goes first, then posted deferred deletes are flushed, so pages queued
        // with deleteLater are gone before program, dialogs and state are destroyed in reverse
        // member order.
        main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    /// A folder holding count photos p0.jpg, p1.jpg, ...
    QString album(const QString &name, int count) const
    {
        // Each photo gets its own seed i, so the files differ; the folder is made below the test
        // home.
        const QString folder = home.makeFolder(name);
        for (int i = 0; i < count; ++i) {
            LibraryFixture::photo(folder + u"/p%1.jpg"_s.arg(i), QSize(320, 240), {}, i);
        }
        return folder;
    }

    frmChildMain *folderPage(const QString &folder)
    {
        // The page is created empty, then filled from the folder by a job; settle waits for that
        // fill, and its result is ignored here.
        frmChildMain *page = loadAlbumPage(program);
        buildFolderPage(program, *page, folder);
        settle();
        return page;
    }

    frmChildMain *cataloguePage(const QString &folder)
    {
        // The folder is catalogued first, so the catalogue page reads records that already exist;
        // the builder's result is not checked here.
        ResizeAndWriteImagesToDatabase(libraryContext(program), folder, QString(), false, false);
        frmChildMain *page = loadAlbumPage(program);
        buildCataloguePage(program, *page, folder);
        settle();
        return page;
    }

    /// Waits until the page fills started (jobs of the program's runner) have ended.
    bool settle()
    {
        // Both conditions are needed, because a job may have ended while calls it queued are still
        // waiting; qWaitFor returns false if its default timeout passes first.
        return QTest::qWaitFor([this] {
            return !program.jobs().isRunning() && program.jobs().waitingCalls() == 0;
        });
    }

    QList<StoredRecord> records() const
    {
        return LibraryFixture::readRecords(home.values().cataloguePath());
    }

    TestHome home;
    // Members are built in declaration order: state from home, program from state and dialogs,
    // main from program, so this order must stay.
    std::unique_ptr<AppState> state = home.makeState();
    AsyncDialogs dialogs;
    Program program{*state, dialogs};
    WatchedPageActions actions;
    std::unique_ptr<MDIMain> main = std::make_unique<MDIMain>(program);
};

// Centre of a cell part in canvas coordinates; PagePart::None gives the whole cell frame, which
// other tests use to click just beside a cell.
QPoint at(frmChildMain *page, int index, PagePart part)
{
    return page->Picture1()->partRect(index, part).center();
}

void click(frmChildMain *page, int index, PagePart part, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(page->Picture1(), button, {}, at(page, index, part));
}

void hover(QWidget *widget, const QPoint &pos)
{
    // A move with no button held, sent directly so the hover handling runs before this returns.
    QMouseEvent move(QEvent::MouseMove,
                     pos,
                     widget->mapToGlobal(pos),
                     Qt::NoButton,
                     Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

/// The four highlight parts of a cell: frame, picture, name box, name label ("-" when normal).
QString whiteParts(const CellMarks &m)
{
    // A cell whose frame alone is white gives "F---"; a fully white cell gives "FPBL".
    return QString(m.frameWhite ? u'F' : u'-') + (m.pictureWhite ? u'P' : u'-')
        + (m.nameBoxWhite ? u'B' : u'-') + (m.nameLabelWhite ? u'L' : u'-');
}

bool goneAfterDeletion(const QPointer<frmChildMain> &page)
{
    // Pages are removed by deferred deletion; flushing those events first lets the QPointer show
    // whether the page was really destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return page.isNull();
}

} // namespace

class TestFrmChildMain : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tickingKeepsSelectedPhotosInTickingOrder();
    void selectAllTicksEveryPhotoAndUntickingClearsThem();
    void highlightFollowsClicks_data();
    void highlightFollowsClicks();
    void closeWithTickedPhotosAsksOnce_data();
    void closeWithTickedPhotosAsksOnce();
    void wizardPageNeverAsksAndIgnoresDoubleClicks();
    void rightClickOnCatalogueCellDeletesThatPhoto();
    void rightClickOnCanvasShowsPageMenu();
    void renameInPlace();
    void doubleClickShowsViewerOrInvalidMessage();
    void hoverTextsGoToMessagePanel_data();
    void hoverTextsGoToMessagePanel();
    void backgroundColourCommand_data();
    void backgroundColourCommand();
    void cellsArePaintedAtTheirLayoutPlaces();
    void cellsArePaintedWhileThePageIsBuilt();
    void openAlbumCategorizedAndReopened();
    void openAlbumNotCategorized();
    void closingThePageDuringItsFillEndsTheFill_data();
    void closingThePageDuringItsFillEndsTheFill();
    void openAlbumShowsRecordsThenTheSyncUpdatesCells_data();
    void openAlbumShowsRecordsThenTheSyncUpdatesCells();
    void ticksAndHighlightFollowTheirPhotosWhenTheSyncAddsAndRemovesCells();
    void openAlbumWithCorruptCatalogueShowsFolder();
    void builderProgressDialog();
    void promotionPicturesAreCatalogued();
};

void TestFrmChildMain::tickingKeepsSelectedPhotosInTickingOrder()
{
    PageFixture f;
    const QString folder = f.album(u"ticks"_s, 5);
    frmChildMain *page = f.folderPage(folder);
    QCOMPARE(page->model().count(), 5);

    // Ticking cell 3 and then cell 1 stores index#path entries in ticking order, not cell order.
    click(page, 3, PagePart::chkSelected);
    click(page, 1, PagePart::chkSelected);
    QCOMPARE(f.state->SelectedPhotos.values(),
             (QStringList{u"3#"_s + folder + u"/p3.jpg"_s, u"1#"_s + folder + u"/p1.jpg"_s}));
    QVERIFY(page->marks(3).ticked);

    // Unticking removes only that photo's entry and leaves the other in place.
    click(page, 3, PagePart::chkSelected);
    QCOMPARE(f.state->SelectedPhotos.values(), QStringList{u"1#"_s + folder + u"/p1.jpg"_s});
    QVERIFY(!page->marks(3).ticked);

    // A band tagged "skip" changes its tick without touching the selection.
    CellMarks skip = page->marks(4);
    // With chkSelectedTag "skip" the click still flips the tick, but SelectedPhotos keeps its one
    // entry and nothing is logged.
    skip.chkSelectedTag = u"skip"_s;
    page->document().setMarks(4, skip);
    click(page, 4, PagePart::chkSelected);
    QVERIFY(page->marks(4).ticked);
    QCOMPARE(f.state->SelectedPhotos.count(), 1);
    QVERIFY(f.home.logText().isEmpty());
}

void TestFrmChildMain::selectAllTicksEveryPhotoAndUntickingClearsThem()
{
    PageFixture f;
    const QString folder = f.album(u"five"_s, 5);
    frmChildMain *page = f.folderPage(folder);

    // One click of the select-all box ticks every cell and adds entries in cell order 0 to 4; a
    // second click clears both the entries and the ticks.
    page->chkSelect()->click();
    QStringList expected;
    for (int i = 0; i < 5; ++i) {
        // arg(i) fills both %1 marks, then arg(folder) fills %2, e.g. i = 2 gives
        // "2#<folder>/p2.jpg".
        expected.append(u"%1#%2/p%1.jpg"_s.arg(i).arg(folder));
        QVERIFY(page->marks(i).ticked);
    }
    QCOMPARE(f.state->SelectedPhotos.values(), expected);

    page->chkSelect()->click();
    QVERIFY(f.state->SelectedPhotos.isEmpty());
    QVERIFY(!page->document().selection().anyTicked());
}

void TestFrmChildMain::highlightFollowsClicks_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QStringList>("white");
    QTest::addColumn<int>("highlighted");

    // The rows set the rule: the very first click whitens only the frame, a click on another cell
    // leaves that cell fully white and clears the last one, and a repeat click on the same cell
    // clears all, while HighlightedCell keeps the index last clicked.
    QTest::newRow("first click turns only the frame white")
        << QStringList{u"imX 0"_s} << QStringList{u"F---"_s, u"----"_s, u"----"_s} << 0;
    QTest::newRow("0 then 2 leaves only 2 white")
        << QStringList{u"imX 0"_s, u"imX 2"_s} << QStringList{u"----"_s, u"----"_s, u"FPBL"_s} << 2;
    QTest::newRow("2 twice leaves none white")
        << QStringList{u"imX 2"_s, u"imX 2"_s} << QStringList{u"----"_s, u"----"_s, u"----"_s} << 2;
    QTest::newRow("0, 2, 0") << QStringList{u"imX 0"_s, u"imX 2"_s, u"imX 0"_s}
                             << QStringList{u"FPBL"_s, u"----"_s, u"----"_s} << 0;
    QTest::newRow("dates highlight like pictures")
        << QStringList{u"lblDate 0"_s, u"lblDate 1"_s}
        << QStringList{u"----"_s, u"FPBL"_s, u"----"_s} << 1;
}

void TestFrmChildMain::highlightFollowsClicks()
{
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, white);
    QFETCH(int, highlighted);
    PageFixture f;
    frmChildMain *page = f.folderPage(f.album(u"light"_s, 3));
    // A fresh page has no highlighted cell.
    QVERIFY(!f.state->HighlightedCell);

    for (const QString &c : clicks) {
        const QStringList parts = c.split(u' ');
        // Each click string is "part index"; any part other than imX is taken as lblDate.
        click(page, parts.at(1).toInt(), parts.at(0) == u"imX" ? PagePart::imX : PagePart::lblDate);
    }
    QStringList actual;
    for (int i = 0; i < 3; ++i) {
        actual.append(whiteParts(page->marks(i)));
    }
    QCOMPARE(actual, white);
    QCOMPARE(f.state->HighlightedCell, std::optional<int>(highlighted));
}

void TestFrmChildMain::closeWithTickedPhotosAsksOnce_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("stays");
    QTest::addColumn<bool>("byExit");
    QTest::newRow("Yes keeps the page") << QMessageBox::Yes << true << false;
    QTest::newRow("No closes it") << QMessageBox::No << false << false;
    // The main window's Exit only hides it and closes the pages: a page kept keeps its ticks and
    // SelectedPhotos with them.
    QTest::newRow("Exit, Yes keeps the page and its ticks") << QMessageBox::Yes << true << true;
    QTest::newRow("Exit, No closes it") << QMessageBox::No << false << true;
}

void TestFrmChildMain::closeWithTickedPhotosAsksOnce()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, stays);
    QFETCH(bool, byExit);
    PageFixture f;
    const QString folder = f.album(u"close"_s, 3);
    // The album is made current, so a closing page must clear CurrentAlbumPath and AlbumWindowOpen
    // and a kept page must leave them set.
    chooseCurrentAlbum(*f.state, folder);
    QPointer<frmChildMain> page = f.folderPage(folder);
    QVERIFY(f.state->AlbumWindowOpen);
    click(page, 0, PagePart::chkSelected);
    click(page, 2, PagePart::chkSelected);
    // A highlight is set as well, so a closed page is seen to clear HighlightedCell too.
    click(page, 1, PagePart::imX);

    // The answer is queued before the close, because the question is asked during the close.
    f.dialogs.answerMessageBox(answer);
    if (byExit) {
        f.main->menuItem(QStringLiteral("MnuExit"))->trigger();
        QVERIFY(!f.main->isVisible());
    } else {
        // unload returns true only when the page actually closed, the opposite of stays.
        QCOMPARE(page->unload(), !stays);
    }
    const QList<ScriptedDialogs::Shown> asked = f.dialogs.shownOfKind(u"messageBox"_s);
    // Exactly one question is asked, whether the close comes from the page itself or from Exit.
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0).title, u"Unsaved Photo's Exist"_s);
    QCOMPARE(asked.at(0).text,
             u"You have unsaved Photo's on this page. Do you want to save these photo's?\n"
             "All photo's with a Tick on the left are unsaved.\n"
             "Enter a new Name for them by clicking the Name above the photo and then press "
             "Enter."_s);
    QCOMPARE(asked.at(0).icon, QMessageBox::Question);
    QCOMPARE(asked.at(0).buttons, QMessageBox::Yes | QMessageBox::No);

    QCOMPARE(goneAfterDeletion(page), !stays);
    if (stays) {
        QCOMPARE(f.state->SelectedPhotos.count(), 2);
        QCOMPARE(f.state->CurrentAlbumPath, folder);
        QVERIFY(f.state->AlbumWindowOpen);
        // Two windows stay loaded while the page is kept; one fewer once it has closed.
        QCOMPARE(f.program.loadedWindowCount(), 2);
    } else {
        QVERIFY(f.state->SelectedPhotos.isEmpty());
        QVERIFY(!f.state->HighlightedCell);
        QVERIFY(f.state->CurrentAlbumPath.isEmpty());
        QVERIFY(!f.state->AlbumWindowOpen);
        QCOMPARE(f.program.loadedWindowCount(), 1);
    }
}

void TestFrmChildMain::wizardPageNeverAsksAndIgnoresDoubleClicks()
{
    PageFixture f;
    const QString folder = f.album(u"wizard"_s, 3);
    // WizardPageMode is set before the page is shown.
    f.state->WizardPageMode = true;
    int viewerCalls = 0;
    f.actions.viewer = [&](int, AlbumDocument &, bool) {
        ++viewerCalls;
    };
    QPointer<frmChildMain> page = showWizardAlbumPage(f.program, folder);
    QVERIFY(f.settle());
    QVERIFY(page);
    QVERIFY(page->isWizardPage());
    QCOMPARE(page->model().count(), 3);
    QVERIFY(page->windowTitle().isEmpty());
    // Right of the wizard's 4710 twips.
    QCOMPARE(page->subWindow()->x(), 4710 / 15);
    QCOMPARE(page->pageBackground(), QColor(0xE0, 0xE0, 0xE0));

    // A double click on a wizard page never reaches the viewer hook.
    QTest::mouseDClick(page->Picture1(), Qt::LeftButton, {}, at(page, 1, PagePart::imX));
    QCOMPARE(viewerCalls, 0);

    click(page, 0, PagePart::chkSelected);
    click(page, 1, PagePart::chkSelected);
    // Ticked photos would bring the save question on a normal page; the wizard page closes at once
    // with no message box.
    QVERIFY(page->unload());
    QVERIFY(f.dialogs.shownOfKind(u"messageBox"_s).isEmpty());
    QVERIFY(goneAfterDeletion(page));

    // The width the wizard hands over places the page.
    QPointer<frmChildMain> beside = showWizardAlbumPage(f.program, folder, 200);
    QVERIFY(f.settle());
    QVERIFY(beside);
    QCOMPARE(beside->subWindow()->x(), 200);
    QVERIFY(beside->unload());
    QVERIFY(goneAfterDeletion(beside));
}

void TestFrmChildMain::rightClickOnCatalogueCellDeletesThatPhoto()
{
    PageFixture f;
    const QString folder = f.album(u"Tom's & Jerry's #1"_s, 5);
    frmChildMain *page = f.cataloguePage(folder);
    QCOMPARE(page->model().kind(), PageModel::Kind::Catalogue);
    QCOMPARE(page->model().count(), 5);

    // A right click on a catalogue picture stores "path | index" in mnuDeleteTag and shows the
    // deletion menu; the menu is hidden again before the test goes on.
    click(page, 4, PagePart::imX, Qt::RightButton);
    QCOMPARE(f.main->mnuDeleteTag, folder + u"/p4.jpg | 4"_s);
    QVERIFY(f.main->deletionMenu()->isVisible());
    f.main->deletionMenu()->hide();

    f.dialogs.answerMessageBox(QMessageBox::Yes);
    // With Yes queued, the delete command removes the file and turns cell 4 into a placeholder:
    // caption and name "Deleted", no date, camera disabled and picture hidden.
    f.main->DeletePhotoCommand();
    QVERIFY(!QFile::exists(folder + u"/p4.jpg"_s));
    const CellMarks &m = page->marks(4);
    QCOMPARE(page->model().cell(4).caption, u"Deleted"_s);
    QCOMPARE(m.txtName, u"Deleted"_s);
    QVERIFY(page->model().cell(4).dateText.isEmpty());
    QVERIFY(!m.imgCameraEnabled);
    QVERIFY(!m.imXVisible);
    QCOMPARE(m.lblHolderCaption, u"File deleted. This box will clear when reloading photo's."_s);
    // The other cells and the catalogue stay as they were.
    QCOMPARE(page->model().cell(3).caption, u"p3.jpg"_s);
    // The catalogue still holds all five records after the delete.
    QCOMPARE(f.records().size(), 5);
    // Its picture is gone from the page: a right click there is one on the mount now.
    f.main->mnuDeleteTag.clear();
    // With imX hidden, the same click lands on the mount and sets no delete tag.
    click(page, 4, PagePart::imX, Qt::RightButton);
    QVERIFY(f.main->mnuDeleteTag.isEmpty());
}

void TestFrmChildMain::rightClickOnCanvasShowsPageMenu()
{
    PageFixture f;
    frmChildMain *page = f.folderPage(f.album(u"menu"_s, 2));
    // None gives the frame of cell 1; eight pixels to its right is bare canvas.
    const QRect frame = page->Picture1()->partRect(1, PagePart::None);
    QTest::mouseClick(page->Picture1(),
                      Qt::RightButton,
                      {},
                      QPoint(frame.right() + 8, frame.center().y()));
    // A click off every cell opens the page menu and leaves the deletion menu closed.
    QVERIFY(f.main->popupMenu()->isVisible());
    QVERIFY(!f.main->deletionMenu()->isVisible());
    f.main->popupMenu()->hide();
}

void TestFrmChildMain::renameInPlace()
{
    PageFixture f;
    const QString folder = f.album(u"rename"_s, 3);
    frmChildMain *page = f.folderPage(folder);
    struct Call
    {
        int index;
        QString mode;
        QString oldPath;
        QString caption;
    };
    QList<Call> calls;
    f.actions.rename =
        [&](int index, AlbumDocument &p, const QString &mode, const QString &oldPath) {
            // The caption is read when the hook runs, so it shows what the model holds at that
            // moment.
            calls.append({index, mode, oldPath, p.model().cell(index).caption});
        };

    click(page, 1, PagePart::lblName);
    QLineEdit *box = page->txtName();
    QVERIFY(!box->isHidden());
    QCOMPARE(box->text(), u"p1.jpg"_s);
    // The edit box is laid exactly over the name label of the clicked cell.
    QCOMPARE(box->geometry(), page->Picture1()->partRect(1, PagePart::lblName));

    // Blanks only: the notice, no rename, the box stays open.
    box->setText(u"   "_s);
    // A name of blanks only is refused: one frmMsgBox is exec'd, the hook is not called, the box
    // stays open and the caption is unchanged.
    QTest::keyClick(box, Qt::Key_Return);
    const QList<ScriptedDialogs::Shown> notices = f.dialogs.shownOfKind(u"exec"_s);
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.at(0).objectName, u"frmMsgBox"_s);
    QCOMPARE(notices.at(0).text,
             u"\nYou have not entered a name for your Photo. Enter a Name and then Contine."_s);
    QVERIFY(calls.isEmpty());
    QVERIFY(!box->isHidden());
    QCOMPARE(page->model().cell(1).caption, u"p1.jpg"_s);
    // The notice is unloaded before the next step.
    f.program.msgBox.unload();

    box->setText(u"Tom & Jerry.jpg"_s);
    // A real name calls the hook once with an empty mode and old path, hides the box and keeps the
    // typed name in txtName.
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.at(0).index, 1);
    QVERIFY(calls.at(0).mode.isEmpty());
    QVERIFY(calls.at(0).oldPath.isEmpty());
    QVERIFY(box->isHidden());
    QCOMPARE(page->marks(1).txtName, u"Tom & Jerry.jpg"_s);
    // The label shows the name as typed: its caption keeps "&" literal.
    QCOMPARE(calls.at(0).caption, u"Tom && Jerry.jpg"_s);

    // A pasted photo hands its camera tag and its old file to the rename.
    CellMarks pasted = page->marks(2);
    // Camera tag "pasted" makes the rename receive mode "pasted" and the name label's tag as its
    // old path.
    pasted.imgCameraTag = u"pasted"_s;
    pasted.lblNameTag = u"/tmp/GBk_Temp/7912.jpg"_s;
    page->document().setMarks(2, pasted);
    click(page, 2, PagePart::lblName);
    page->txtName()->setText(u"Sunset"_s);
    QTest::keyClick(page->txtName(), Qt::Key_Return);
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls.at(1).mode, u"pasted"_s);
    QCOMPARE(calls.at(1).oldPath, u"/tmp/GBk_Temp/7912.jpg"_s);
}

void TestFrmChildMain::doubleClickShowsViewerOrInvalidMessage()
{
    PageFixture f;
    const QString folder = f.album(u"broken"_s, 1);
    // The folder ends with p0 as a valid photo and p1, p2 corrupt; the page marks p1 invalid.
    QVERIFY(PictureMaker::writeCorrupt(folder + u"/p1.jpg"_s));
    QVERIFY(PictureMaker::writeCorrupt(folder + u"/p2.jpg"_s));
    frmChildMain *page = f.folderPage(folder);
    QVERIFY(page->marks(1).isInvalid());
    QList<std::pair<int, bool>> viewed;
    f.actions.viewer = [&](int index, AlbumDocument &, bool pasted) {
        viewed.append({index, pasted});
    };

    // The two start values differ, so equal values below can come only from the inspector having
    // run.
    int okLeft = -1;
    int cancelLeft = -2;
    // The inspector records where OK and Cancel stand while the notice is exec'd.
    f.dialogs.onExec(ScriptedDialogs::inspect([&](QDialog &d) {
        auto &box = static_cast<frmMsgBox &>(d);
        okLeft = cmdOK(box)->x();
        cancelLeft = cmdCancel(box)->x();
    }));
    QTest::mouseDClick(page->Picture1(), Qt::LeftButton, {}, at(page, 1, PagePart::imX));
    const QList<ScriptedDialogs::Shown> shown = f.dialogs.shownOfKind(u"exec"_s);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).text,
             u"This photo has been corrupted (damaged) or is invalid as a photo file and cannot "
             "be shown."_s);
    // The invalid notice shows only OK: lblMsg, txtEntry and Cancel are hidden, and OK is moved to
    // Cancel's x.
    QVERIFY(shown.at(0).hidden.contains(u"lblMsg"_s));
    QVERIFY(shown.at(0).hidden.contains(u"txtEntry"_s));
    QVERIFY(shown.at(0).hidden.contains(u"cmdCancel"_s));
    QVERIFY(!shown.at(0).hidden.contains(u"cmdOK"_s));
    QCOMPARE(okLeft, cancelLeft);
    QVERIFY(viewed.isEmpty());
    f.program.msgBox.unload();

    QTest::mouseDClick(page->Picture1(), Qt::LeftButton, {}, at(page, 0, PagePart::imX));
    // A valid photo reaches the viewer with pasted set to false.
    QCOMPARE(viewed, (QList<std::pair<int, bool>>{{0, false}}));

    // A pasted photo is never refused: its invalid mark goes and the viewer is told it is pasted.
    CellMarks pasted = page->marks(2);
    pasted.imgCameraTag = u"pasted"_s;
    page->document().setMarks(2, pasted);
    // The corrupt p2, tagged pasted, goes to the viewer with pasted true, loses its invalid mark
    // and brings no second notice.
    QTest::mouseDClick(page->Picture1(), Qt::LeftButton, {}, at(page, 2, PagePart::imX));
    QCOMPARE(viewed.last(), (std::pair<int, bool>{2, true}));
    QVERIFY(!page->marks(2).isInvalid());
    QCOMPARE(f.dialogs.shownOfKind(u"exec"_s).size(), 1);
}

void TestFrmChildMain::hoverTextsGoToMessagePanel_data()
{
    QTest::addColumn<int>("part");
    QTest::addColumn<bool>("redBand");
    QTest::addColumn<QString>("text");

    // Each row hovers one part of cell 1, or the bare canvas for None, and gives the text the main
    // window's message panel must show; each text starts with two spaces.
    QTest::newRow("picture")
        << int(PagePart::imX) << false
        << u"  Click name at the top of photo to rename photo | Click PRINT for thumbnail printout of Album. | Double click Photo for larger view | Right Click Photo to DELETE."_s;
    QTest::newRow("tick band")
        << int(PagePart::chkSelected) << false
        << u"  Click on the name at the top of any photo to easily rename the photo | Click on PRINT to print a thumbnail printout of your Album."_s;
    // The unsaved tick band colour on cell 1 selects the unsaved-photo text in place of the normal
    // tick band text.
    QTest::newRow("red tick band")
        << int(PagePart::chkSelected) << true
        << u"  Red Tabs on the side of the Photo Thumbnail mean the Photo has not been saved. All pasted Photos already have a checkmark\n  and you can Click on the Rename Multiple icon to save or Click on the Name above the photo and rename it there."_s;
    QTest::newRow("camera")
        << int(PagePart::imgCamera) << false
        << u"  Click here to save comments and notes to your Photos. | Click to view Photo Information like Camera Make Model, F stop Setting, Aperture and Speed used for this photo"_s;
    QTest::newRow("name")
        << int(PagePart::lblName) << false
        << u"  Click on the name at the top of any photo to easily rename the photo"_s;
    // The date label shows the same text as the name label.
    QTest::newRow("date")
        << int(PagePart::lblDate) << false
        << u"  Click on the name at the top of any photo to easily rename the photo"_s;
    QTest::newRow("canvas")
        << int(PagePart::None) << false
        << u"  Click a File Name to rename the File | Right Click for Menu choices"_s;
}

void TestFrmChildMain::hoverTextsGoToMessagePanel()
{
    QFETCH(int, part);
    QFETCH(bool, redBand);
    QFETCH(QString, text);
    PageFixture f;
    frmChildMain *page = f.folderPage(f.album(u"hover"_s, 2));
    if (redBand) {
        CellMarks m = page->marks(1);
        m.chkSelectedColour = CellMarks::unsavedTickBandColour();
        page->document().setMarks(1, m);
    }
    const QRect frame = page->Picture1()->partRect(1, PagePart::None);
    const QPoint pos = PagePart(part) == PagePart::None
        ? QPoint(frame.right() + 8, frame.center().y())
        : at(page, 1, PagePart(part));
    hover(page->Picture1(), pos);
    QCOMPARE(f.main->messageText(), text);

    // The select-all box has its own text, checked after the canvas hover.
    hover(page->chkSelect(), QPoint(2, 2));
    QCOMPARE(f.main->messageText(),
             u"  Select this option to select or deselect all the photos with one click"_s);
}

void TestFrmChildMain::backgroundColourCommand_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QColor>("selectAllText");
    // The select-all text colour follows the background: black on white, white on dark red.
    QTest::newRow("white") << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("dark red") << QColor(0x80, 0, 0) << QColor(Qt::white);
}

void TestFrmChildMain::backgroundColourCommand()
{
    QFETCH(QColor, colour);
    QFETCH(QColor, selectAllText);
    PageFixture f;
    frmChildMain *page = f.folderPage(f.album(u"colour"_s, 1));
    // The colour answer is queued before BackgroundCommand asks for it.
    f.dialogs.answerColor(colour);
    f.main->BackgroundCommand();
    QCOMPARE(page->pageBackground(), colour);
    QCOMPARE(page->palette().color(QPalette::Window), colour);
    QCOMPARE(page->chkSelect()->palette().color(QPalette::WindowText), selectAllText);
    // The grabbed canvas shows the new background at point (2, 40).
    QCOMPARE(page->Picture1()->grab().toImage().pixelColor(2, 40), colour);
}

void TestFrmChildMain::cellsArePaintedAtTheirLayoutPlaces()
{
    PageFixture f;
    const int count = 9;
    frmChildMain *page = f.folderPage(f.album(u"grid"_s, count));
    PageCanvas *canvas = page->Picture1();
    // The layout functions work in twips, so the canvas width is converted with kTwipsPerPixel.
    const int widthTwips = canvas->width() * PageLayout::kTwipsPerPixel;
    QVERIFY(PageLayout::cellsPerRow(widthTwips) < count); // two rows at least
    // The canvas must be at least as tall as the layout asks, divided by 15 and rounded up.
    QVERIFY(canvas->height() >= std::ceil(PageLayout::canvasHeight(count, widthTwips) / 15.0));

    const auto frameProbe = [&](int i) {
        // Inside the frame, between the tick band and the mount.
        const QRect frame = twipsToPixels(PageLayout::cellGeometry(i, widthTwips).Shape1);
        // 14 pixels right and 60 pixels down from the frame's top left lands on the cell colour.
        return QPoint(frame.left() + 14, frame.top() + 60);
    };
    QImage shot = canvas->grab().toImage();
    for (int i = 0; i < count; ++i) {
        const PageLayout::CellGeometry g = PageLayout::cellGeometry(i, widthTwips);
        const QRect frame = twipsToPixels(g.Shape1);
        QCOMPARE(shot.pixelColor(frameProbe(i)), cellColour());
        QCOMPARE(shot.pixelColor(frame.left() - 3, frame.center().y()), QColor(0, 0x40, 0));
        // The picture area differs from the cell colour, so a picture was painted there.
        QVERIFY(shot.pixelColor(twipsToPixels(g.imX).center()) != cellColour());
    }
    // After the first click, only cell 0's frame probe turns white; cell 1 keeps the cell colour.
    click(page, 0, PagePart::imX);
    shot = canvas->grab().toImage();
    QCOMPARE(shot.pixelColor(frameProbe(0)), QColor(Qt::white));
    QCOMPARE(shot.pixelColor(frameProbe(1)), cellColour());
}

void TestFrmChildMain::cellsArePaintedWhileThePageIsBuilt()
{
    PageFixture f;
    const QString folder = f.album(u"live"_s, 24);
    frmChildMain *page = loadAlbumPage(f.program);
    // The page must be exposed before the build starts, so paints can happen during it.
    QVERIFY(QTest::qWaitForWindowExposed(page));

    struct PaintWatch : QObject
    {
        const PageModel *model = nullptr;
        int paintedDuringBuild = 0;
        int maxProgress = -1;
        bool eventFilter(QObject *, QEvent *event) override
        {
            // Counts only paints that come while the model is still building and already holds
            // cells.
            if (event->type() == QEvent::Paint && model->isBuilding() && model->count() > 0) {
                ++paintedDuringBuild;
            }
            return false;
        }
    } watch;
    watch.model = &page->model();
    page->Picture1()->installEventFilter(&watch);
    QStringList counters;
    // Each progress signal records the counter text and checks that the progress bar is visible.
    connect(&page->model(), &PageModel::progressed, this, [&] {
        // The main window shows the counter of the photo being loaded.
        counters.append(f.main->lblFileCounter()->text());
        QVERIFY(f.main->pgBar()->isVisible());
    });

    buildFolderPage(f.program, *page, folder);
    QVERIFY(f.settle());
    QCOMPARE(page->model().count(), 24);
    QVERIFY(watch.paintedDuringBuild > 0);
    // Once the build ends, the bar hides, the counter empties and both titles are set.
    QVERIFY(!f.main->pgBar()->isVisible());
    QVERIFY(f.main->lblFileCounter()->text().isEmpty());
    QCOMPARE(page->windowTitle(), folder);
    QCOMPARE(f.main->windowTitle(), mainWindowCaption(QDate::currentDate()));
    // The counter is redrawn at a human pace, always for the first and the last photo.
    QCOMPARE(counters.size(), 24);
    QCOMPARE(counters.first(), u"Loading file: 1 of 24 total files"_s);
    QCOMPARE(counters.last(), u"Loading file: 24 of 24 total files"_s);
}

void TestFrmChildMain::openAlbumCategorizedAndReopened()
{
    PageFixture f;
    const QString folder = f.album(u"Tom's & Jerry's #1"_s, 3);
    // cmdOK answers the categorise question, which appears below under the "open" kind.
    f.dialogs.onExec(ScriptedDialogs::click(u"cmdOK"_s));
    QPointer<frmChildMain> page = openAlbumPage(f.program, folder);
    QVERIFY(f.settle());
    QVERIFY(page);

    const QList<ScriptedDialogs::Shown> asked = f.dialogs.shownOfKind(u"open"_s);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0).objectName, u"frmMsgBox"_s);
    QCOMPARE(asked.at(0).text, categorizeQuestionText());
    QCOMPARE(asked.at(0).texts.value(u"cmdCancel"_s), u"NO"_s);
    // The question shows only its text with OK and Cancel, Cancel labelled NO.
    for (const QString &hidden : {u"pgBar"_s, u"lblMsg"_s, u"txtEntry"_s}) {
        QVERIFY2(asked.at(0).hidden.contains(hidden), qPrintable(hidden));
    }
    QVERIFY(!asked.at(0).hidden.contains(u"cmdOK"_s));
    // The message box is unloaded once the question is answered.
    QVERIFY(!f.program.msgBox.isLoaded());

    const QList<StoredRecord> stored = f.records();
    QCOMPARE(stored.size(), 3);
    for (const StoredRecord &r : stored) {
        QCOMPARE(r.imgPath, folder);
        QVERIFY(!r.imageIsNull);
    }
    QCOMPARE(page->model().kind(), PageModel::Kind::Catalogue);
    QCOMPARE(page->model().count(), 3);
    // Catalogue cells carry their photo's path in Shape1Tag and a loaded picture.
    QCOMPARE(page->model().cell(2).Shape1Tag, folder + u"/p2.jpg"_s);
    QVERIFY(!page->model().cell(2).picture.isNull());
    QCOMPARE(page->document().Tag, folder);
    QCOMPARE(page->windowTitle(), folder);
    QCOMPARE(f.state->CurrentAlbumPath, folder);
    QVERIFY(f.state->AlbumWindowOpen);
    // The message panel is enabled again when the open ends.
    QVERIFY(f.main->findChild<QWidget *>(u"pnlMsgs"_s)->isEnabled());
    QVERIFY(!f.main->pgBar()->isVisible());

    // Opened again: no question, the page comes from the catalogue, the old page is gone.
    QPointer<frmChildMain> again = openAlbumPage(f.program, folder);
    QVERIFY(f.settle());
    QVERIFY(again);
    QVERIFY(again != page);
    // The earlier page is deleted, the records stay at three, and albumPages holds only the new
    // page.
    QVERIFY(goneAfterDeletion(page));
    QCOMPARE(f.dialogs.shownOfKind(u"open"_s).size(), 1);
    QCOMPARE(f.records().size(), 3);
    QCOMPARE(again->model().kind(), PageModel::Kind::Catalogue);
    QCOMPARE(again->model().count(), 3);
    QCOMPARE(f.state->CurrentAlbumPath, folder);
    QCOMPARE(albumPages(f.program).size(), 1);
}

void TestFrmChildMain::openAlbumNotCategorized()
{
    PageFixture f;
    const QString folder = f.album(u"plain"_s, 3);
    // NO leaves the catalogue empty and gives a Folder page whose cells point at the files.
    f.dialogs.onExec(ScriptedDialogs::click(u"cmdCancel"_s));
    frmChildMain *page = openAlbumPage(f.program, folder);
    QVERIFY(f.settle());
    QVERIFY(page);
    QCOMPARE(f.dialogs.shownOfKind(u"open"_s).size(), 1);
    QVERIFY(f.records().isEmpty());
    QCOMPARE(page->model().kind(), PageModel::Kind::Folder);
    QCOMPARE(page->model().count(), 3);
    QCOMPARE(page->model().cell(0).imXPicture, folder + u"/p0.jpg"_s);
    QCOMPARE(page->windowTitle(), folder);
}

void TestFrmChildMain::closingThePageDuringItsFillEndsTheFill_data()
{
    QTest::addColumn<QString>("fill");
    QTest::newRow("folder page") << u"folder"_s;
    QTest::newRow("catalogue page") << u"catalogue"_s;
    QTest::newRow("album being categorised") << u"categorise"_s;
}

// The fill is a job of its own: the page closed as its first cell arrives (or while its album
// is catalogued) takes no more cells, the job ends and the main window is itself again. The
// catalogue build goes on to its end.
void TestFrmChildMain::closingThePageDuringItsFillEndsTheFill()
{
    QFETCH(QString, fill);
    constexpr int kPhotos = 12;
    PageFixture f;
    const QString folder = f.album(u"closing"_s, kPhotos);
    QPointer<frmChildMain> page;
    bool closed = false;
    // Closes the page once; later signals find closed set or the QPointer null and do nothing.
    const auto close = [&closed, &page] {
        if (!closed && page) {
            closed = true;
            QVERIFY(page->unload());
        }
    };
    if (fill == u"folder"_s) {
        page = loadAlbumPage(f.program);
        // Closing on cellsInserted makes the close happen as the first cells arrive, inside the
        // fill.
        connect(&page->model(), &PageModel::cellsInserted, page, close);
        buildFolderPage(f.program, *page, folder);
    } else if (fill == u"catalogue"_s) {
        QVERIFY(ResizeAndWriteImagesToDatabase(libraryContext(f.program), folder, {}, false, false)
                    .ok());
        page = loadAlbumPage(f.program);
        connect(&page->model(), &PageModel::cellsInserted, page, close);
        buildCataloguePage(f.program, *page, folder);
    } else {
        f.dialogs.onExec(ScriptedDialogs::click(u"cmdOK"_s));
        // In the categorise case the close is posted once the job stops asking, after the prompt
        // is answered and the build runs; singleShot(0) keeps it out of the signal's emission.
        connect(&f.program.jobs(), &JobRunner::askingChanged, this, [&close](bool asking) {
            if (!asking) {
                QTimer::singleShot(0, close);
            }
        });
        page = openAlbumPage(f.program, folder);
    }
    QVERIFY(page);
    // The job must still be running here, so the close comes in the middle of it.
    QVERIFY(f.program.jobs().isRunning());
    QVERIFY(f.settle());
    QVERIFY(closed);
    QVERIFY(goneAfterDeletion(page));
    QVERIFY(albumPages(f.program).isEmpty());
    QVERIFY(f.main->findChild<QWidget *>(u"pnlMsgs"_s)->isEnabled());
    QVERIFY(!f.main->pgBar()->isVisible());
    if (fill == u"categorise"_s) {
        // Only the catalogue build runs to its end despite the close, so all 12 records are
        // written.
        QCOMPARE(f.records().size(), kPhotos);
    }
}

void TestFrmChildMain::openAlbumShowsRecordsThenTheSyncUpdatesCells_data()
{
    // What changed in the folder since it was catalogued, and the cells the page ends with.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("photo rewritten")
        << u"rewritten"_s << QStringList{u"p0.jpg"_s, u"p1.jpg"_s, u"p2.jpg"_s};
    QTest::newRow("photo added") << u"added"_s
                                 << QStringList{u"p0.jpg"_s, u"p1.jpg"_s, u"p2.jpg"_s, u"p3.jpg"_s};
    QTest::newRow("photo deleted") << u"deleted"_s << QStringList{u"p0.jpg"_s, u"p2.jpg"_s};
}

void TestFrmChildMain::openAlbumShowsRecordsThenTheSyncUpdatesCells()
{
    QFETCH(QString, change);
    QFETCH(QStringList, names);
    PageFixture f;
    const QString folder = f.album(u"synced"_s, 3);
    // The three photos are catalogued first and the folder is changed afterwards, so the records
    // are out of date when the album opens.
    QVERIFY(
        ResizeAndWriteImagesToDatabase(libraryContext(f.program), folder, {}, false, false).ok());
    // The rewritten p1 is 240x320 with a fixed time, so its new date text and shape can be
    // checked.
    const QDateTime rewritten(QDate(2010, 5, 6), QTime(12, 0));
    if (change == u"rewritten"_s) {
        QVERIFY(LibraryFixture::photo(folder + u"/p1.jpg"_s, QSize(240, 320), rewritten, 7));
    } else if (change == u"added"_s) {
        QVERIFY(LibraryFixture::photo(folder + u"/p3.jpg"_s, QSize(320, 240), {}, 3));
    } else {
        QVERIFY(QFile::remove(folder + u"/p1.jpg"_s));
    }

    // The page shows the records as they were, the sync follows behind it.
    QPointer<frmChildMain> page = openAlbumPage(f.program, folder);
    QVERIFY(f.settle());
    QVERIFY(page);
    // An album that is already catalogued opens without the categorise question.
    QVERIFY(f.dialogs.shownOfKind(u"open"_s).isEmpty());
    QCOMPARE(page->model().kind(), PageModel::Kind::Catalogue);
    // The page first shows the three old records, before any change from the sync.
    QCOMPARE(page->model().count(), 3);
    QCOMPARE(page->model().cell(1).fileName, u"p1.jpg"_s);
    const QString unchangedDate = page->model().cell(0).dateText;
    QVERIFY(!unchangedDate.isEmpty());

    const auto shownNames = [&page] {
        QStringList shown;
        for (const PageCell &cell : page->model().cells()) {
            shown.append(cell.fileName);
        }
        return shown;
    };
    // QTRY_ waits while the sync updates the cells and then the records to the expected names.
    QTRY_COMPARE(shownNames(), names);
    QTRY_COMPARE(f.records().size(), names.size());
    if (change == u"rewritten"_s) {
        // The date reads month/day/year from the rewritten file's time: 6 May 2010 shows as
        // 05/06/2010.
        QTRY_COMPARE(page->model().cell(1).dateText, u"05/06/2010"_s);
        // Its picture is read again: the new photo stands upright.
        QTRY_VERIFY(!page->model().cell(1).picture.isNull());
        QCOMPARE(page->model().cell(1).sizeTag.section(u" x "_s, 0, 0).toInt()
                     > page->model().cell(1).sizeTag.section(u" x "_s, 1).toInt(),
                 true);
        // Cell 0 was not changed, so its date stays as it was first read.
        QCOMPARE(page->model().cell(0).dateText, unchangedDate);
    }
    // Every cell shows its picture once in sight.
    for (int i = 0; i < page->model().count(); ++i) {
        QTRY_VERIFY(!page->model().cell(i).picture.isNull());
    }
}

void TestFrmChildMain::ticksAndHighlightFollowTheirPhotosWhenTheSyncAddsAndRemovesCells()
{
    PageFixture f;
    const QString folder = f.album(u"moving"_s, 5);
    QVERIFY(
        ResizeAndWriteImagesToDatabase(libraryContext(f.program), folder, {}, false, false).ok());
    // p0 leaves and q arrives: every cell left moves up one, q takes the last.
    QVERIFY(QFile::remove(folder + u"/p0.jpg"_s));
    QVERIFY(LibraryFixture::photo(folder + u"/q.jpg"_s, QSize(320, 240), {}, 9));

    QPointer<frmChildMain> page = openAlbumPage(f.program, folder);
    QVERIFY(f.settle());
    QVERIFY(page);
    QCOMPARE(page->model().count(), 5);
    // Ticked and highlighted on the records as they were, before the sync ends.
    page->setTicked(3, true);
    page->setTicked(1, true);
    page->setTicked(0, true);
    page->imX_Click(4);

    const auto shownNames = [&page] {
        QStringList shown;
        for (const PageCell &cell : page->model().cells()) {
            shown.append(cell.fileName);
        }
        return shown;
    };
    QTRY_COMPARE(shownNames(),
                 (QStringList{u"p1.jpg"_s, u"p2.jpg"_s, u"p3.jpg"_s, u"p4.jpg"_s, u"q.jpg"_s}));
    QStringList ticked;
    for (int i = 0; i < page->model().count(); ++i) {
        if (page->marks(i).ticked) {
            ticked.append(page->model().cell(i).fileName);
        }
    }
    // Ticks move with their photos: p1 and p3 stay ticked at their new cells 0 and 2, and p0's
    // tick leaves with it.
    QCOMPARE(ticked, (QStringList{u"p1.jpg"_s, u"p3.jpg"_s}));
    // In ticking order, under the cells' new numbers; the photo that left is no longer selected.
    QCOMPARE(f.state->SelectedPhotos.values(),
             (QStringList{u"2#"_s + folder + u"/p3.jpg"_s, u"0#"_s + folder + u"/p1.jpg"_s}));
    // The entry's key is the new cell index as text.
    QCOMPARE(f.state->SelectedPhotos.entries().at(0).key, u"2"_s);
    // The highlight follows p4 from cell 4 to cell 3, shown frame only; the new last cell q.jpg is
    // plain.
    QCOMPARE(f.state->HighlightedCell, std::optional<int>(3));
    QCOMPARE(whiteParts(page->marks(3)), u"F---"_s);
    QCOMPARE(whiteParts(page->marks(4)), u"----"_s);
    QCOMPARE(page->marks(4).txtName, u"q.jpg"_s);
    // Unticking by the new number takes the right entry away.
    page->setTicked(2, false);
    // Unticking cell 2, now p3, leaves only p1's entry.
    QCOMPARE(f.state->SelectedPhotos.values(), QStringList{u"0#"_s + folder + u"/p1.jpg"_s});
    for (int i = 0; i < page->model().count(); ++i) {
        QTRY_VERIFY(!page->model().cell(i).picture.isNull());
    }
}

void TestFrmChildMain::openAlbumWithCorruptCatalogueShowsFolder()
{
    PageFixture f;
    const QString folder = f.album(u"fallback"_s, 3);
    QFile catalogue(f.home.values().cataloguePath());
    QVERIFY(catalogue.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' leave the catalogue unreadable.
    catalogue.write(QByteArray(4096, 'x'));
    catalogue.close();

    frmChildMain *page = openAlbumPage(f.program, folder);
    QVERIFY(f.settle());
    QVERIFY(page);
    // A broken catalogue brings no question: the page falls back to the folder and the error is
    // logged.
    QVERIFY(f.dialogs.shownOfKind(u"open"_s).isEmpty());
    QCOMPARE(page->model().kind(), PageModel::Kind::Folder);
    QCOMPARE(page->model().count(), 3);
    QVERIFY(f.home.logText().contains("Error in [modMain - DatabaseSyncAndRead] "));
    // The user's catalogue file is left as it was.
    QCOMPARE(QFileInfo(f.home.values().cataloguePath()).size(), 4096);
}

void TestFrmChildMain::builderProgressDialog()
{
    PageFixture f;
    MsgBoxBuilderProgress progress(f.program);
    // begin(3, false) opens the message box as a progress dialog for three photos.
    progress.begin(3, false);
    frmMsgBox *box = f.program.msgBox.loaded();
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QCOMPARE(pgBar(*box)->maximum(), 3);
    QVERIFY(!pgBar(*box)->isHidden());
    QVERIFY(cmdOK(*box)->isHidden());
    QVERIFY(txtEntry(*box)->isHidden());
    // Cancel is moved past the box's right edge rather than hidden.
    QVERIFY(cmdCancel(*box)->x() >= box->width());
    QVERIFY(txtHelpMsg(*box)->isReadOnly());
    QVERIFY(box->isHelpBold());
    QVERIFY(box->isHelpCentred());
    QCOMPARE(box->helpText(), CatalogueBuilderText::message(false));
    // Before any advance the caption reads 1 of 1.
    QCOMPARE(lblMsg(*box)->text(), u"Categorizing Photo 1 of 1"_s);

    progress.advance(2, 3);
    QCOMPARE(pgBar(*box)->value(), 2);
    QCOMPARE(lblMsg(*box)->text(), u"Categorizing Photo 2 of 3"_s);
    const QRect caption = lblMsg(*box)->geometry();
    // The caption stays centred within one pixel of the box's middle.
    QVERIFY(std::abs(caption.center().x() - box->width() / 2) <= 1);

    // end unloads the message box.
    progress.end();
    QVERIFY(!f.program.msgBox.isLoaded());
}

void TestFrmChildMain::promotionPicturesAreCatalogued()
{
    PageFixture f;
    const QString promo = f.home.values().promoFolder();
    QDir().mkpath(promo);
    for (int i = 0; i < 2; ++i) {
        QVERIFY(PictureMaker::writePhoto(promo + u"/promo%1.jpg"_s.arg(i), QSize(400, 300), i));
    }
    // Pictures in the promo folder are stored as records whose imgPath is that folder, with no
    // message box left loaded.
    cataloguePromoPictures(f.program);
    const QList<StoredRecord> stored = f.records();
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored.at(0).imgPath, promo);
    QVERIFY(!f.program.msgBox.isLoaded());
}

QTEST_MAIN(TestFrmChildMain)
#include "tst_frmchildmain.moc"
