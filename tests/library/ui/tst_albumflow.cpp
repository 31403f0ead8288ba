/*
 * Drives the whole program by its main commands, with scripted dialogs. The folder picker is
 * scripted to choose or name an album, and the categorise prompt is answered OK or NO. Each test
 * then checks the single page shown, its model kind and count, the stored catalogue records and
 * the current album path in the app state. The third test closes the program while the page's
 * catalogue job runs and checks every record that was stored.
 */
#include <memory>

#include <QDir>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "albumpages.h"
#include "appfixture.h"
#include "appstate.h"
#include "foldertreemodel.h"
#include "frmchildmain.h"
#include "frmdirlistbox.h"
#include "frmmsgbox.h"
#include "jobrunner.h"
#include "libraryfixture.h"
#include "pagemodel.h"
#include "program.h"
#include "promptcontrols.h"

using namespace Qt::StringLiterals;

/// Open Album and New Album run by name in the whole program, through the picker, to a page on
/// screen.
class TestAlbumFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void openAlbumFromMainWindow();
    void newAlbumFromMainWindow();
    void closingWhileTheAlbumIsCatalogued_data();
    void closingWhileTheAlbumIsCatalogued();
};

void TestAlbumFlow::openAlbumFromMainWindow()
{
    AppFixture f;
    // The folder name holds a quote, a semicolon, a hash and an ampersand; the checks below
    // compare the window title and the state path with it exactly.
    const QString album = f.home.makeFolder(u"O'Brien; #1 & Co"_s);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(LibraryFixture::photo(album + u"/photo%1.jpg"_s.arg(i), QSize(320, 240), {}, i));
    }
    // The picker script must be set before run(): it acts on the picker only once OpenAlbum shows
    // it.
    f.scriptPicker([&](frmDirListBox &picker) {
        QVERIFY(selectPickerFolder(picker, album));
        QTest::mouseClick(picker.cmdOK(), Qt::LeftButton);
    });
    f.dialogs.onExec(ScriptedDialogs::click(u"cmdOK"_s)); // categorise: OK
    QVERIFY(f.run(MainCommand::OpenAlbum));

    // The picker, then the album page's job asks to categorise.
    QCOMPARE(f.dialogs.execNames(), QStringList{u"frmDirListBox"_s});
    // The categorise question is opened rather than exec'd, so it appears in openNames while the
    // picker is the only exec'd dialog.
    QCOMPARE(f.dialogs.openNames(), QStringList{u"frmMsgBox"_s});
    frmChildMain *page = f.onlyPage();
    QVERIFY(page);
    QCOMPARE(page->windowTitle(), album);
    // OK to categorise gives a Catalogue page with one record per photo: three photos, three cells
    // and three stored records.
    QCOMPARE(page->model().kind(), PageModel::Kind::Catalogue);
    QCOMPARE(page->model().count(), 3);
    QCOMPARE(LibraryFixture::readRecords(f.home.values().cataloguePath()).size(), 3);
    QCOMPARE(f.state().CurrentAlbumPath, album);
}

void TestAlbumFlow::newAlbumFromMainWindow()
{
    AppFixture f;
    f.scriptPicker([](frmDirListBox &picker) {
        picker.txtAlbum()->clear();
        picker.txtAlbum()->setFocus();
        // The name arrives as one input-method commit rather than key clicks, so txtAlbum receives
        // the whole text, space included, in one event.
        QInputMethodEvent typed;
        typed.setCommitString(u"Holiday 2004"_s);
        QCoreApplication::sendEvent(picker.txtAlbum(), &typed);
        QTest::mouseClick(picker.cmdOK(), Qt::LeftButton);
    });
    // cmdCancel is the NO answer on this prompt, so the new empty folder is shown as a Folder page
    // and nothing is catalogued.
    f.dialogs.onExec(ScriptedDialogs::click(u"cmdCancel"_s)); // categorise: NO
    QVERIFY(f.run(MainCommand::NewAlbum));

    // NewAlbum makes the typed name as a folder directly below the home folder.
    const QString album = f.home.home() + u"/Holiday 2004"_s;
    QVERIFY(QFileInfo(album).isDir());
    frmChildMain *page = f.onlyPage();
    QVERIFY(page);
    QCOMPARE(page->windowTitle(), album);
    QCOMPARE(page->model().kind(), PageModel::Kind::Folder);
    QCOMPARE(page->model().count(), 0);
    QVERIFY(LibraryFixture::readRecords(f.home.values().cataloguePath()).isEmpty());
    QCOMPARE(f.state().CurrentAlbumPath, album);
}

void TestAlbumFlow::closingWhileTheAlbumIsCatalogued_data()
{
    QTest::addColumn<bool>("shutdown");
    QTest::newRow("the main window's Exit") << false;
    QTest::newRow("shutdown") << true;
}

// The album is catalogued by the page's job: closing the main window leaves the catalogue to
// finish, shutting down stops it between two photos; either way nothing is half written.
void TestAlbumFlow::closingWhileTheAlbumIsCatalogued()
{
    QFETCH(bool, shutdown);
    // Enough photos that a close posted right after OK still finds the catalogue job running.
    constexpr int kPhotos = 24;
    AppFixture f;
    const QString album = f.home.makeFolder(u"Closing #1"_s);
    for (int i = 0; i < kPhotos; ++i) {
        QVERIFY(LibraryFixture::photo(album + u"/photo%1.jpg"_s.arg(i), QSize(640, 480), {}, i));
    }
    f.scriptPicker([&](frmDirListBox &picker) {
        QVERIFY(selectPickerFolder(picker, album));
        QTest::mouseClick(picker.cmdOK(), Qt::LeftButton);
    });
    // Categorise: OK, and the close comes as the catalogue is being built.
    f.scriptPrompt([&](frmMsgBox &box) {
        QCOMPARE(box.Tag, u"categorize"_s);
        QTest::mouseClick(PromptControls::cmdOK(box), Qt::LeftButton);
        // singleShot(0) runs once the prompt has returned and the job has started; the lambda
        // checks the job is still running, then issues the close command without waiting on it.
        QTimer::singleShot(0, &f.program().jobs(), [&f, shutdown] {
            QVERIFY(f.program().jobs().isRunning());
            f.start(shutdown ? MainCommand::Shutdown : MainCommand::Exit);
        });
    });
    QVERIFY(f.start(MainCommand::OpenAlbum));
    if (shutdown) {
        // On shutdown the application ends on its own, so the test polls hasEnded instead of
        // waiting on the jobs.
        QTRY_VERIFY(f.app->hasEnded());
    } else {
        QVERIFY(f.waitForJobs());
        QVERIFY(f.pages().isEmpty());
    }
    const QList<StoredRecord> records =
        LibraryFixture::readRecords(f.home.values().cataloguePath());
    // Shutdown may stop between two photos, so only an upper bound holds there; Exit lets the job
    // finish all 24.
    QVERIFY(records.size() <= kPhotos);
    if (!shutdown) {
        QCOMPARE(records.size(), kPhotos);
    }
    // Every record that was written must name the album and hold an image, so no record is stored
    // half made.
    for (const StoredRecord &record : records) {
        QCOMPARE(record.imgPath, album);
        QVERIFY(!record.imageIsNull);
    }
}

QTEST_MAIN(TestAlbumFlow)
#include "tst_albumflow.moc"
