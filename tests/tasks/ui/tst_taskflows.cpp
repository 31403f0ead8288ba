/*
 * Drives the program's task flows from end to end through an AppFixture: card downloads started by
 * a media event or by hand, in-place and category renames, the organise wizard's moves, and
 * clipboard paste. Each test first scripts the prompts and folder pickers in the order the flow is
 * expected to show them. It then starts the flow, either by emitting the media watcher's
 * shellUpdated signal or by running a main command, and waits for the job runner to drain. The
 * helpers in the anonymous namespace build cards and albums on disk and read back names and
 * contents, so each result is checked on the file system, in the catalogue records and on the
 * album pages. Some tests connect to JobRunner::progressed or PageModel::cellChanged to close
 * windows or raise new events while a job is still running.
 */
#include <algorithm>
#include <sys/stat.h>

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTreeView>

#include "albumpages.h"
#include "albumpicker.h"
#include "appfixture.h"
#include "appstate.h"
#include "bytenames.h"
#include "filename.h"
#include "foldertreemodel.h"
#include "frmchildmain.h"
#include "frmdirlistbox.h"
#include "frmmsgbox.h"
#include "frmorgwizard.h"
#include "job.h"
#include "jobrunner.h"
#include "libraryfixture.h"
#include "mdimain.h"
#include "mediaarrival.h"
#include "mediadownload.h"
#include "pagemodel.h"
#include "photomove.h"
#include "photorename.h"
#include "picturemaker.h"
#include "press.h"
#include "program.h"
#include "promptcontrols.h"
#include "prompts.h"
#include "shelltexts.h"
#include "smalldisk.h"
#include "taskfiles.h"
#include "tasksui.h"
#include "twips.h"

using namespace Qt::StringLiterals;
using namespace TaskFiles;

namespace {

/// A card as a camera leaves it: photos in nested folders (two of the same name), a file that is
/// not a photo.
QString makeCard(const TestHome &home)
{
    // The card folder itself is returned; the DCIM tree is made below it so that filesBelow(card)
    // lists paths starting with "DCIM/". Each photo gets a different last argument (1, 2, 3), so
    // the two files named IMG_0001.JPG can be told apart by content.
    const QString card = home.makeFolder(u"card"_s);
    home.makeFolder(u"card/DCIM/100CAM"_s);
    home.makeFolder(u"card/DCIM/101CAM"_s);
    LibraryFixture::photo(card + u"/DCIM/100CAM/IMG_0001.JPG"_s, QSize(160, 120), {}, 1);
    LibraryFixture::photo(card + u"/DCIM/100CAM/IMG_0002.JPG"_s, QSize(160, 120), {}, 2);
    LibraryFixture::photo(card + u"/DCIM/101CAM/IMG_0001.JPG"_s, QSize(160, 120), {}, 3);
    // The text file lets the download tests check that deleting from the card removes only photos,
    // so "DCIM/readme.txt" is all that is left.
    writeText(card + u"/DCIM/readme.txt"_s, "not a photo");
    return card;
}

// Every file's path relative to folder, from all depths, sorted so two listings compare equal
// whatever order the iterator walks in. For makeCard's card the result is
// DCIM/100CAM/IMG_0001.JPG, DCIM/100CAM/IMG_0002.JPG, DCIM/101CAM/IMG_0001.JPG, DCIM/readme.txt.
QStringList filesBelow(const QString &folder)
{
    QStringList out;
    // QDir::Files leaves folders out, so a card whose photos were all deleted lists as empty even
    // though its DCIM folders remain.
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        out << QDir(folder).relativeFilePath(it.next());
    }
    out.sort();
    return out;
}

/// The album photos of a page, as the cells name them.
QStringList cellNames(const frmChildMain &page)
{
    QStringList names;
    // In model order, not sorted: callers compare against the order the page shows the cells.
    for (const PageCell &cell : page.model().cells()) {
        names << cell.fileName;
    }
    return names;
}

/// The folder "Album" of the program home with photos of the names given, opened on a page from
/// the catalogue (categorised) or from the folder. The page, or nullptr.
frmChildMain *openAlbum(AppFixture &f, const QStringList &names, bool categorise)
{
    // Every call uses the same folder name, so each test calls this at most once per fixture.
    const QString album = f.home.makeFolder(u"Album"_s);
    for (const QString &name : names) {
        // A photo that cannot be written makes the helper return nullptr, which the caller's
        // QVERIFY(page) reports.
        if (!LibraryFixture::photo(album + u'/' + name)) {
            return nullptr;
        }
    }
    // The categorise question is answered before the open starts: cmdOK opens the page from the
    // catalogue, cmdCancel from the folder.
    f.dialogs.onExec(ScriptedDialogs::click(categorise ? u"cmdOK"_s : u"cmdCancel"_s));
    f.program().albumPages()->openAlbumPage(album);
    // Opening may run work on the job runner; if waiting for it fails, no page is returned.
    if (!f.waitForJobs()) {
        return nullptr;
    }
    return f.onlyPage();
}

/// Photos of the names given in folder, each with a picture of its own; their contents.
QList<QByteArray> writePhotos(const QString &folder, const QStringList &names)
{
    // Seeds start at 1 and go up by one per name, so no two photos written here share a picture.
    QList<QByteArray> contents;
    int seed = 0;
    for (const QString &name : names) {
        if (!LibraryFixture::photo(folder + u'/' + name, QSize(320, 240), {}, ++seed)) {
            // An empty list marks failure; callers check it with QVERIFY(!photos.isEmpty()).
            return {};
        }
        contents << contentOf(folder + u'/' + name);
    }
    // Sorted and without names, so it compares equal to contentsIn's result wherever and under
    // whatever name each photo ends up.
    std::sort(contents.begin(), contents.end());
    return contents;
}

/// The contents of every file in folders (hidden ones too), sorted: compared with the photos'
/// contents, each photo is in exactly one place, whole, and nothing else was left behind.
QList<QByteArray> contentsIn(const QStringList &folders)
{
    QList<QByteArray> contents;
    for (const QString &folder : folders) {
        // Only files directly in each folder, hidden ones included: a leftover hidden or temporary
        // file adds an entry, and a photo copied twice appears twice, so either breaks the
        // comparison with writePhotos.
        const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        for (const QString &name : names) {
            contents << contentOf(folder + u'/' + name);
        }
    }
    std::sort(contents.begin(), contents.end());
    return contents;
}

/// The names "photo0.jpg" .. of count photos.
QStringList photoNames(int count)
{
    // For count 3 this gives photo0.jpg, photo1.jpg, photo2.jpg, and nothing for zero. Callers use
    // counts below 10, so the names also sort in this order when compared with a folder listing.
    QStringList names;
    for (int i = 0; i < count; ++i) {
        names << u"photo%1.jpg"_s.arg(i);
    }
    return names;
}

/// The wizard at its last step: source's page shown with every photo ticked, target chosen and
/// newFolder typed; nullptr when it did not get there.
frmOrgWizard *wizardReadyToMove(AppFixture &f,
                                const QString &source,
                                const QString &target,
                                const QString &newFolder)
{
    // Any failure on the way returns nullptr, so the caller's QVERIFY(wizard) is the one check
    // needed.
    if (!f.run(MainCommand::OrganizeWizard)) {
        return nullptr;
    }
    frmOrgWizard *wizard = orgWizardSlot(f.program()).loaded();
    if (!wizard) {
        return nullptr;
    }
    wizard->setDir1Path(source);
    // Next from the first step opens the source folder's page and moves to step2.
    QTest::mouseClick(wizard->cmdNext(), Qt::LeftButton);
    frmChildMain *page = f.onlyPage();
    if (!page) {
        return nullptr;
    }
    // Every cell is ticked, because Next with nothing ticked only shows a notice and stays at
    // step2.
    for (int i = 0; i < page->model().count(); ++i) {
        page->setTicked(i, true);
    }
    QTest::mouseClick(wizard->cmdNext(), Qt::LeftButton);
    // Reaching step3 is told by the wizard's Tag; anything else means the move step was not
    // reached.
    if (wizard->Tag != u"step3") {
        return nullptr;
    }
    // At step3 the same folder control chooses where the photos go. An empty newFolder makes them
    // go straight into target, as secondMovePhotosOnlyHearsTheBusyNotice expects.
    wizard->setDir1Path(target);
    wizard->txtAlbum()->setText(newFolder);
    return wizard;
}

/// The row below parent in a folder list showing text, once the list has read the folder.
QModelIndex childShowing(const QTreeView *list, const QModelIndex &parent, const QString &text)
{
    // Only the immediate children of parent, column 0, compared by shown text. An invalid index is
    // returned when none matches, so callers repeat the lookup with QTRY_VERIFY until the list has
    // filled in.
    const QAbstractItemModel *model = list->model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex child = model->index(row, 0, parent);
        if (child.data().toString() == text) {
            return child;
        }
    }
    return {};
}

/// A folder of the program home whose name is not UTF-8 ("Caf" + byte E9 + " Album") holding
/// photos of the names given; its raw path.
QByteArray makeCafeAlbum(const AppFixture &f, const QList<QByteArray> &photos)
{
    // The path is built and created as bytes through ::mkdir, so the folder's name on disk is
    // exactly these bytes and never passes through a QString conversion.
    const QByteArray raw = FileName::toBytes(f.home.home()) + "/Caf\xe9 Album";
    // mkdir fails, for example, when the folder already exists; the empty result is checked by
    // every caller.
    if (::mkdir(raw.constData(), 0755) != 0) {
        return {};
    }
    int seed = 0;
    for (const QByteArray &name : photos) {
        // Each photo's name is also written as raw bytes, with pictures seeded 1, 2, … so their
        // contents differ.
        ByteNames::write(raw + '/' + name, ByteNames::jpeg(QSize(64, 48), ++seed));
    }
    return raw;
}

/// What closes while the photos move or are renamed: the window of the work (the wizard's Exit,
/// the album page), the main window's Exit (it hides, the program goes on), or the program's
/// shutdown.
enum class Closing { WorkWindow, MainWindow, Shutdown };

/// Where a download stops: the question answered Cancel, the album choice cancelled, the
/// deletion declined, or nowhere.
enum class DownloadStop { Question, Album, Deletion, None };

/// What holds the program when a card comes: long work's busy hold, a running job, an open
/// question, another card's download.
enum class Meanwhile { BusyHold, Job, Question, Download };

} // namespace

// Qt Test class: each private slot is a test, and each slot with a _data twin runs once per row
// that it reads with QFETCH.
class TestTaskFlows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mediaArrivalDownload_data();
    void mediaArrivalDownload();
    void backupFolderSettingGivesASecondCopy();
    void refusedAlbumNameIsAskedAgain();
    void mountedCardIsDownloaded();
    void downloadIntoAFolderNamedByItsBytes();
    void mediaArrivalIgnoresFixedDrives();
    void cardArrivingMeanwhileIsOfferedOnceWhenFree_data();
    void cardArrivingMeanwhileIsOfferedOnceWhenFree();
    void manualDownload_data();
    void manualDownload();
    void downloadGoesOnWhenTheMainWindowCloses();
    void trayMenu();
    void renameInPlace();
    void categoryRenameOfTickedPhotos();
    void categoryRenameRefusesACategoryThatIsNoName_data();
    void categoryRenameRefusesACategoryThatIsNoName();
    void wizardMovesTickedPhotos_data();
    void wizardMovesTickedPhotos();
    void wizardNeverSaysMovedWhenNothingMoved_data();
    void wizardNeverSaysMovedWhenNothingMoved();
    void wizardReachesAFolderNamedByItsBytes();
    void wizardMoveOutlivesItsWindows_data();
    void wizardMoveOutlivesItsWindows();
    void secondMovePhotosOnlyHearsTheBusyNotice();
    void categoryRenameOutlivesItsWindows_data();
    void categoryRenameOutlivesItsWindows();
    void pasteThenName();
    void pasteWithoutAlbum();
};

void TestTaskFlows::mediaArrivalDownload_data()
{
    // The None row runs the whole flow; each other row answers one of the three questions with
    // Cancel, in the order the flow asks them.
    QTest::addColumn<DownloadStop>("stop");
    QTest::newRow("download, then delete from the card") << DownloadStop::None;
    QTest::newRow("deletion declined") << DownloadStop::Deletion;
    QTest::newRow("album choice cancelled") << DownloadStop::Album;
    QTest::newRow("download declined") << DownloadStop::Question;
}

void TestTaskFlows::mediaArrivalDownload()
{
    QFETCH(DownloadStop, stop);
    AppFixture f;
    const QString card = makeCard(f.home);
    const QStringList cardBefore = filesBelow(card);
    // The album name mixes a quote, an accented letter, an ampersand, a hash and a semicolon, so
    // the copy and the page must carry it unchanged into a folder name.
    const QString albumName = u"Trip 'é' & #1; x"_s;
    const QString album = f.home.home() + u'/' + albumName;
    // Each dialog adds one entry in the order shown: the box's Tag and the second line of its help
    // text, or the picker's Tag.
    QStringList asked;

    // The first question must be asked with MediaPromptActive already set; the Question row
    // cancels here and nothing else is asked.
    f.scriptPrompt([&](frmMsgBox &box) {
        asked << box.Tag + u": "_s + box.helpText().section(u'\n', 1, 1);
        QVERIFY(f.state().MediaPromptActive);
        press(stop == DownloadStop::Question ? PromptControls::cmdCancel(box)
                                             : PromptControls::cmdOK(box));
    });
    // The Album row types a name and then cancels, so no album folder may appear.
    f.scriptPicker([&](frmDirListBox &picker) {
        asked << u"picker "_s + picker.Tag;
        picker.txtAlbum()->setText(albumName);
        press(stop == DownloadStop::Album ? picker.cmdCancel() : picker.cmdOK());
    });
    // Asked to delete the card's photos with the album's page showing them.
    int cellsShownAtDeletion = -1;
    f.scriptPrompt([&](frmMsgBox &box) {
        asked << box.Tag + u": "_s + box.helpText().section(u'\n', 1, 1);
        // The count is read only when exactly one page is open; otherwise cellsShownAtDeletion
        // stays -1 and the later comparison with 3 fails.
        if (const QList<frmChildMain *> shown = f.pages(); shown.size() == 1) {
            cellsShownAtDeletion = shown.first()->model().count();
        }
        press(stop == DownloadStop::Deletion ? PromptControls::cmdCancel(box)
                                             : PromptControls::cmdOK(box));
    });
    f.scriptPrompt([&](frmMsgBox &box) {
        asked << u"notice: "_s + box.helpText().section(u'\n', 1, 1);
        // A box may show only one of its two buttons: OK is pressed when it is visible, otherwise
        // Cancel.
        press(PromptControls::cmdOK(box)->isVisible() ? PromptControls::cmdOK(box)
                                                      : PromptControls::cmdCancel(box));
    });

    // The watcher signal is emitted as the desktop would send it: the inserted code, a description
    // beginning "REMOVABLE", and the card's path.
    Q_EMIT f.app->tasksUi().mediaArrival().watcher().shellUpdated(MediaWatcher::kMediaInserted,
                                                                  u"REMOVABLE usb"_s,
                                                                  card);
    QVERIFY(f.waitForJobs());

    // These hold for every row, including the early stops: the prompt flag is cleared, the program
    // is free and the main window is shown.
    QVERIFY(!f.state().MediaPromptActive);
    QVERIFY(!f.program().isBusy());
    QVERIFY(f.main().isVisible());
    if (stop == DownloadStop::Question || stop == DownloadStop::Album) {
        // The Question row records one entry (the question); the Album row records two (the
        // question and the picker).
        QCOMPARE(asked.size(), stop == DownloadStop::Question ? 1 : 2);
        QVERIFY(!QFileInfo::exists(album));
        QCOMPARE(filesBelow(card), cardBefore);
        QVERIFY(f.pages().isEmpty());
        return;
    }
    // The deletion question's Tag is empty, which is why its entry begins with ": ".
    QCOMPARE(asked.mid(0, 3),
             (QStringList{u"mediaconnection: MEDIA CONNECTION DETECTED"_s,
                          u"picker HandleMediaFound"_s,
                          u": DELETE CAMERA / MEDIA FILES?"_s}));
    // Copied flat; the second IMG_0001.JPG got the second-and-day prefix.
    const QStringList copied = namesIn(album);
    QCOMPARE(copied.size(), 3);
    QVERIFY(copied.contains(u"IMG_0001.JPG"_s));
    QVERIFY(copied.contains(u"IMG_0002.JPG"_s));
    // Of the two IMG_0001.JPG files, exactly one keeps its name and one carries a prefix of two to
    // four digits.
    QCOMPARE(copied.filter(QRegularExpression(u"^\\d{2,4}IMG_0001\\.JPG$"_s)).size(), 1);
    // Three cells at the deletion question means the album page was loaded and filled before the
    // card's photos were offered for deletion.
    QCOMPARE(cellsShownAtDeletion, 3);
    // The album is catalogued and on screen.
    frmChildMain *page = f.onlyPage();
    QVERIFY(page);
    QCOMPARE(page->model().kind(), PageModel::Kind::Catalogue);
    QCOMPARE(page->model().count(), 3);
    // One catalogue record per copied photo.
    QCOMPARE(LibraryFixture::readRecords(f.home.values().cataloguePath()).size(), 3);

    if (stop == DownloadStop::Deletion) {
        // With the deletion declined no notice follows, so exactly three dialogs were seen and the
        // card is as it was.
        QCOMPARE(asked.size(), 3);
        QCOMPARE(filesBelow(card), cardBefore);
    } else {
        QCOMPARE(asked.value(3), u"notice: FINISHED DELETING CAMERA/MEDIA FILES."_s);
        // Only the verified photos went; the file that is no photo stays.
        QCOMPARE(filesBelow(card), QStringList{u"DCIM/readme.txt"_s});
    }
}

void TestTaskFlows::backupFolderSettingGivesASecondCopy()
{
    AppFixture f;
    const QString card = makeCard(f.home);
    const QString backup = f.home.makeFolder(u"Backup disk/Photos"_s);
    // The backup folder is set in the settings before the card arrives, so the download reads it.
    f.state().settings.WriteWinIniSetting(SettingsStore::kSection, u"backupfolder"_s, backup);
    f.scriptPrompt([](frmMsgBox &box) {
        press(PromptControls::cmdOK(box)); // MEDIA CONNECTION DETECTED
    });
    f.scriptPicker([](frmDirListBox &picker) {
        picker.txtAlbum()->setText(u"Trip"_s);
        press(picker.cmdOK());
    });
    f.scriptPrompt([](frmMsgBox &box) {
        press(PromptControls::cmdOK(box)); // delete the photos from the card
    });
    QString notice;
    f.scriptPrompt([&](frmMsgBox &box) {
        // The whole help text is kept so the final check can show it on failure.
        notice = box.helpText();
        press(PromptControls::cmdOK(box)->isVisible() ? PromptControls::cmdOK(box)
                                                      : PromptControls::cmdCancel(box));
    });

    Q_EMIT f.app->tasksUi().mediaArrival().watcher().shellUpdated(MediaWatcher::kMediaInserted,
                                                                  u"REMOVABLE usb"_s,
                                                                  card);
    QVERIFY(f.waitForJobs());

    // The same photos under the same names in the album and in the backup folder.
    const QString album = f.home.home() + u"/Trip"_s;
    QCOMPARE(namesIn(album).size(), 3);
    // Same names in both places, then the same bytes for each name.
    QCOMPARE(namesIn(backup), namesIn(album));
    for (const QString &name : namesIn(album)) {
        QCOMPARE(contentOf(backup + u'/' + name), contentOf(album + u'/' + name));
    }
    QVERIFY2(notice.contains(u"FINISHED DELETING CAMERA/MEDIA FILES."_s), qPrintable(notice));
    QCOMPARE(filesBelow(card), QStringList{u"DCIM/readme.txt"_s});
}

void TestTaskFlows::refusedAlbumNameIsAskedAgain()
{
    AppFixture f;
    const QString card = makeCard(f.home);
    QStringList notices;
    bool stayedUp = true;
    f.scriptPrompt([](frmMsgBox &box) {
        press(PromptControls::cmdOK(box)); // MEDIA CONNECTION DETECTED
    });
    // The prompts for refused names are scripted inside the picker's script, each just before its
    // OK press, so each one answers the notice that press raises.
    f.scriptPicker([&](frmDirListBox &picker) {
        // Names that would lead out of the program's folder: refused, and typed again.
        for (const QString &typed : {u"Trips/2004"_s, u".."_s}) {
            f.scriptPrompt([&](frmMsgBox &box) {
                notices << box.helpText();
                press(PromptControls::cmdOK(box));
            });
            picker.txtAlbum()->setText(typed);
            press(picker.cmdOK());
            // After each refusal the picker must still be showing, with cmdCancelTag still empty.
            stayedUp = stayedUp && picker.isVisible() && picker.cmdCancelTag.isEmpty();
        }
        // Scripted only after both refusals, so this answers the deletion question that follows
        // the accepted name.
        f.scriptPrompt([](frmMsgBox &box) {
            press(PromptControls::cmdCancel(box)); // keep the photos on the card
        });
        picker.txtAlbum()->setText(u"Trip"_s);
        press(picker.cmdOK());
    });

    Q_EMIT f.app->tasksUi().mediaArrival().watcher().shellUpdated(MediaWatcher::kMediaInserted,
                                                                  u"REMOVABLE usb"_s,
                                                                  card);
    QVERIFY(f.waitForJobs());

    QVERIFY(stayedUp);
    // One notice per refused name, each quoting what was typed; only the second check also asks
    // for "Bad file name or number".
    QCOMPARE(notices.size(), 2);
    QVERIFY(notices[0].contains(u"\"Trips/2004\""_s));
    QVERIFY(notices[1].contains(u"\"..\""_s));
    QVERIFY(notices[1].contains(u"Bad file name or number"_s));
    // The card was not forgotten: its photos are in the album named at last, and only there.
    QCOMPARE(namesIn(f.home.home() + u"/Trip"_s).size(), 3);
    QVERIFY(!QFileInfo::exists(f.home.home() + u"/Trips"_s));
    // The folder above home holds no IMG_ files, so nothing was written outside it through "..".
    QCOMPARE(namesIn(QFileInfo(f.home.home()).path()).filter(u"IMG_"_s), QStringList());
    QVERIFY(f.onlyPage());
    QVERIFY(!f.program().isBusy());
    QVERIFY(!f.state().MediaPromptActive);
}

void TestTaskFlows::mountedCardIsDownloaded()
{
    AppFixture f;
    // A real mount; only the removability answer is the test's: the card's folder is removable.
    QString cardPath;
    // The removability callback answers true only for the mount whose point equals cardPath.
    // cardPath stays empty until the disk is filled, so the mount is not treated as a card before
    // its photos are in place.
    auto watcher = std::make_unique<MediaWatcher>([&cardPath](const MountEntry &entry) {
        return !cardPath.isEmpty() && entry.mountPoint == cardPath;
    });
    if (!watcher->isWatching()) {
        QSKIP("the mount table cannot be watched here");
    }
    // This MediaArrival owns the real watcher and works on the fixture's program, alongside the
    // app's own arrival object.
    const MediaArrival arrival(f.program(), std::move(watcher));
    SmallDisk card(2048);
    if (!card.isMounted()) {
        QSKIP("mounting a file system is not allowed here");
    }
    // The kernel's wake-up is served only when events run: the card is filled first.
    cardPath = card.path();
    QVERIFY(QDir(cardPath).mkpath(u"DCIM/100CAM"_s));
    QVERIFY(LibraryFixture::photo(cardPath + u"/DCIM/100CAM/IMG_0001.JPG"_s, QSize(160, 120)));
    QVERIFY(LibraryFixture::photo(cardPath + u"/DCIM/100CAM/IMG_0002.JPG"_s, QSize(160, 120)));

    // Here the first question is still answered through scriptPrompt; the deletion question and
    // the finished notice are answered by the two onExec clicks below.
    f.scriptPrompt([](frmMsgBox &box) {
        QCOMPARE(box.Tag, u"mediaconnection"_s);
        press(PromptControls::cmdOK(box));
    });
    f.scriptPicker([](frmDirListBox &picker) {
        picker.txtAlbum()->setText(u"From the card"_s);
        press(picker.cmdOK());
    });
    f.dialogs.onExec(ScriptedDialogs::click(u"cmdOK"_s)); // delete from the card: OK
    f.dialogs.onExec(ScriptedDialogs::click(u"cmdOK"_s)); // finished notice

    const QString album = f.home.home() + u"/From the card"_s;
    // QTRY waits because the download starts only once the event loop delivers the mount change.
    QTRY_COMPARE(namesIn(album), (QStringList{u"IMG_0001.JPG"_s, u"IMG_0002.JPG"_s}));
    // This card holds photos only, so after deletion nothing is left below it.
    QTRY_COMPARE(filesBelow(cardPath), QStringList());
    QTRY_VERIFY(f.onlyPage());
    QVERIFY(f.waitForJobs());
    QCOMPARE(f.onlyPage()->model().count(), 2);
    QVERIFY(!f.state().MediaPromptActive);
}

void TestTaskFlows::downloadIntoAFolderNamedByItsBytes()
{
    AppFixture f;
    const QString card = makeCard(f.home);
    // One photo is already in the album: the picker shows "Contains 1 Images", and after the
    // download 1 + 3 = 4 files are expected.
    const QByteArray album = makeCafeAlbum(f, {"old.jpg"});
    QVERIFY(!album.isEmpty());
    const ByteNames::Sweeper sweeper(FileName::fromBytes(album));
    f.scriptPrompt([](frmMsgBox &box) {
        press(PromptControls::cmdOK(box));
    });
    f.scriptPicker([&](frmDirListBox &picker) {
        // Chosen in the folder list, as the user clicks it below the program's folder.
        const QModelIndex home = picker.dirMain()->currentIndex();
        QModelIndex cafe;
        // The list shows the undecodable byte replaced, so the shown text is matched, not the
        // bytes.
        QTRY_VERIFY((cafe = childShowing(picker.dirMain(), home, u"Caf\uFFFD Album"_s)).isValid());
        picker.dirMain()->setCurrentIndex(cafe);
        QCOMPARE(picker.lblFileCount()->text(), u"Contains 1 Images"_s);
        press(picker.cmdOK());
    });
    f.scriptPrompt([](frmMsgBox &box) {
        press(PromptControls::cmdCancel(box)); // keep the photos on the card
    });

    Q_EMIT f.app->tasksUi().mediaArrival().watcher().shellUpdated(MediaWatcher::kMediaInserted,
                                                                  u"REMOVABLE usb"_s,
                                                                  card);
    QVERIFY(f.waitForJobs());

    // Into the folder of those very bytes, not into one of a look-alike name.
    QCOMPARE(ByteNames::namesIn(FileName::fromBytes(album)).size(), 4);
    // Only one entry in home starts with "Caf", and it has the original bytes, so no second folder
    // with a converted name was made.
    QList<QByteArray> cafes = ByteNames::namesIn(f.home.home());
    cafes.removeIf([](const QByteArray &name) {
        return !name.startsWith("Caf");
    });
    QCOMPARE(cafes, QList<QByteArray>{"Caf\xe9 Album"});
    QVERIFY(f.onlyPage());
    QCOMPARE(f.onlyPage()->model().count(), 4);
}

void TestTaskFlows::mediaArrivalIgnoresFixedDrives()
{
    AppFixture f;
    const QString card = makeCard(f.home);
    MediaWatcher &watcher = f.app->tasksUi().mediaArrival().watcher();

    // A "FIXED" description is ignored even with the inserted code.
    Q_EMIT watcher.shellUpdated(MediaWatcher::kMediaInserted, u"FIXED disk"_s, card);
    // A "REMOVABLE" description is ignored when the event code is not kMediaInserted.
    Q_EMIT watcher.shellUpdated(16, u"REMOVABLE"_s, card);
    QVERIFY(f.dialogs.shown.isEmpty());
    QVERIFY(!f.state().MediaPromptActive);
}

void TestTaskFlows::cardArrivingMeanwhileIsOfferedOnceWhenFree_data()
{
    QTest::addColumn<Meanwhile>("meanwhile");
    QTest::addColumn<bool>("takenOut");
    // Only the busy hold and the running job are also tried with the card removed before the
    // program is free.
    QTest::newRow("busy hold") << Meanwhile::BusyHold << false;
    QTest::newRow("busy hold, card taken out") << Meanwhile::BusyHold << true;
    QTest::newRow("running job") << Meanwhile::Job << false;
    QTest::newRow("running job, card taken out") << Meanwhile::Job << true;
    QTest::newRow("open question") << Meanwhile::Question << false;
    QTest::newRow("another card's download") << Meanwhile::Download << false;
}

void TestTaskFlows::cardArrivingMeanwhileIsOfferedOnceWhenFree()
{
    QFETCH(Meanwhile, meanwhile);
    QFETCH(bool, takenOut);
    AppFixture f;
    MediaArrival &arrival = f.app->tasksUi().mediaArrival();
    const QString card = makeCard(f.home);
    const QString album = f.home.home() + u"/From the card"_s;
    // Counts the "mediaconnection" questions, that is, the times a card was offered.
    int offers = 0;
    // The card, announced twice while it waits (the desktop may report it more than once).
    const auto cardArrives = [&] {
        for (int i = 0; i < 2; ++i) {
            Q_EMIT arrival.watcher().shellUpdated(MediaWatcher::kMediaInserted,
                                                  u"REMOVABLE usb"_s,
                                                  card);
        }
    };
    // Three scripted answers for an offered card: accept, name the album, keep the photos on the
    // card. albumName is captured by value because the picker script runs after this call has
    // returned.
    const auto scriptDownload = [&](const QString &albumName) {
        f.scriptPrompt([&offers](frmMsgBox &box) {
            offers += box.Tag == u"mediaconnection";
            press(PromptControls::cmdOK(box));
        });
        f.scriptPicker([albumName](frmDirListBox &picker) {
            picker.txtAlbum()->setText(albumName);
            press(picker.cmdOK());
        });
        f.scriptPrompt([](frmMsgBox &box) {
            press(PromptControls::cmdCancel(box)); // keep the photos on the card
        });
    };
    // Removes the card's folder while the card is still waiting, for the takenOut rows.
    const auto takeOut = [&] {
        if (takenOut) {
            QVERIFY(QDir(card).removeRecursively());
        }
    };

    switch (meanwhile) {
    case Meanwhile::BusyHold: {
        scriptDownload(u"From the card"_s);
        // The busy token lives only for this block's scope, and the card arrives while it is held.
        const BusyToken busy = f.program().busy();
        cardArrives();
        QVERIFY(f.dialogs.shown.isEmpty());
        takeOut();
        break;
    }
    case Meanwhile::Job: {
        scriptDownload(u"From the card"_s);
        // The job body blocks on the semaphore, so the job stays running until the test releases
        // it.
        const auto gate = std::make_shared<QSemaphore>();
        // A failed check must not leave the job waiting for ever.
        auto opened = qScopeGuard([gate] {
            gate->release();
        });
        std::optional<JobEnd> end;
        Job job;
        job.name = u"Waiting"_s;
        job.body = [gate](JobContext &) {
            gate->acquire();
        };
        // Records how the job ended, compared after waiting.
        job.finished = [&end](JobEnd how) {
            end = how;
        };
        QVERIFY(f.program().startJob(std::move(job)));
        cardArrives();
        QVERIFY(f.dialogs.shown.isEmpty());
        takeOut();
        // The job goes on to its end; nothing it shows waits for the card.
        QVERIFY(f.program().jobs().isRunning());
        // Dismissed before the explicit release, so the gate is released exactly once on the
        // normal path.
        opened.dismiss();
        gate->release();
        QVERIFY(f.waitForJobs());
        QCOMPARE(end, std::optional<JobEnd>(JobEnd::Completed));
        break;
    }
    case Meanwhile::Question: {
        bool untouched = false;
        // The card arrives while the question is open; untouched requires the same Tag, the same
        // text and no new dialogs.
        f.scriptPrompt([&](frmMsgBox &box) {
            const qsizetype shownBefore = f.dialogs.shown.size();
            cardArrives();
            // The question stays the user's: not rewritten, nothing shown over it.
            untouched = box.Tag == u"closewindows" && box.helpText() == u"\nClose the windows?"_s
                && f.dialogs.shown.size() == shownBefore;
            press(PromptControls::cmdOK(box));
        });
        // Queued after the question's answer, so it answers the card's offer once the question is
        // closed.
        scriptDownload(u"From the card"_s);
        QVERIFY(askYesNo(f.program(), u"closewindows"_s, u"\nClose the windows?"_s));
        QVERIFY(untouched);
        break;
    }
    case Meanwhile::Download: {
        const QString first = f.home.makeFolder(u"first card"_s);
        QVERIFY(LibraryFixture::photo(first + u"/IMG_0100.JPG"_s, QSize(160, 120)));
        bool untouched = false;
        // The first card's offer is counted in offers too; this is corrected after the run.
        f.scriptPrompt([&offers](frmMsgBox &box) {
            offers += box.Tag == u"mediaconnection";
            press(PromptControls::cmdOK(box));
        });
        f.scriptPicker([](frmDirListBox &picker) {
            picker.txtAlbum()->setText(u"First"_s);
            press(picker.cmdOK());
        });
        f.scriptPrompt([&](frmMsgBox &box) {
            // The first download asks about deleting its photos when the second card comes:
            // no notice, no question of the second card, the first one goes on.
            const QString asking = box.helpText();
            const qsizetype shownBefore = f.dialogs.shown.size();
            // The second card arrives while the first card's deletion question is open.
            cardArrives();
            untouched = box.helpText() == asking && f.dialogs.shown.size() == shownBefore;
            press(PromptControls::cmdCancel(box));
        });
        // Queued after the first card's three answers, so these answer the second card once the
        // first download has ended.
        scriptDownload(u"From the card"_s);
        Q_EMIT arrival.watcher().shellUpdated(MediaWatcher::kMediaInserted,
                                              u"REMOVABLE usb"_s,
                                              first);
        QVERIFY(f.waitForJobs());
        QVERIFY(untouched);
        QCOMPARE(namesIn(f.home.home() + u"/First"_s), QStringList{u"IMG_0100.JPG"_s});
        // offers counted both cards' questions; removing the first card's question leaves only the
        // second card's offers.
        --offers; // the first card's own question
        break;
    }
    }

    // No plain message box appeared in any row, so nothing was shown in place of the waiting
    // card's offer.
    QVERIFY(f.dialogs.shownOfKind(u"messageBox"_s).isEmpty());
    if (takenOut) {
        // A removed card leaves the waiting list without ever being offered, and no album folder
        // is made for it.
        QTRY_COMPARE(arrival.waitingCards(), 0);
        QCOMPARE(f.program().jobs().waitingCalls(), 0);
        QCOMPARE(offers, 0);
        QVERIFY(!f.dialogs.shownOfKind(u"exec"_s).size());
        QVERIFY(!QFileInfo::exists(album));
        return;
    }
    // The waiting card was finally downloaded: its three photos are in the album.
    QTRY_COMPARE(namesIn(album).size(), 3);
    QTRY_COMPARE(f.program().jobs().waitingCalls(), 0);
    QVERIFY(f.waitForJobs());
    // Lets any further queued offer show before counting, so offers == 1 proves the card was
    // offered only once despite being announced twice.
    QCoreApplication::processEvents();
    QCOMPARE(offers, 1);
    QCOMPARE(arrival.waitingCards(), 0);
    QVERIFY(!f.program().isBusy());
    QVERIFY(!f.state().MediaPromptActive);
}

void TestTaskFlows::manualDownload_data()
{
    QTest::addColumn<bool>("sourceChosen");
    QTest::addColumn<bool>("clickedOnly");
    QTest::addColumn<int>("photos");
    // The whole DCIM folder gives 3 photos from both subfolders; 100CAM alone gives 2; a cancelled
    // source gives none. The readme is never counted.
    QTest::newRow("folder chosen") << true << false << 3;
    // A folder clicked in the list is the one the location box and its count show: it is the
    // one downloaded, not the folder the list had open.
    QTest::newRow("folder clicked, not opened") << true << true << 2;
    QTest::newRow("source choice cancelled") << false << false << 0;
}

void TestTaskFlows::manualDownload()
{
    QFETCH(bool, sourceChosen);
    QFETCH(bool, clickedOnly);
    QFETCH(int, photos);
    AppFixture f;
    const QString card = makeCard(f.home);
    const QStringList cardBefore = filesBelow(card);
    QStringList pickers;
    // The first picker chooses the source; the manual-download flag must already be set while it
    // is open.
    f.scriptPicker([&](frmDirListBox &picker) {
        pickers << picker.Tag;
        QVERIFY(f.state().ManualDownloadActive);
        picker.setFolderListPath(card + u"/DCIM"_s);
        if (clickedOnly) {
            const QString clicked = card + u"/DCIM/100CAM"_s;
            // The list's model must be a FolderTreeModel so the clicked folder's index can be
            // found by its path.
            auto *folders = qobject_cast<FolderTreeModel *>(picker.dirMain()->model());
            QVERIFY(folders);
            picker.dirMain()->setCurrentIndex(folders->index(clicked));
            // Clicking alone puts the folder's full path in the location box.
            QCOMPARE(picker.txtAlbum()->text(), clicked);
        }
        press(sourceChosen ? picker.cmdOK() : picker.cmdCancel());
    });
    // The second picker, tagged HandleMediaFound, names the album the photos go into.
    f.scriptPicker([&](frmDirListBox &picker) {
        pickers << picker.Tag;
        picker.txtAlbum()->setText(u"Manual"_s);
        press(picker.cmdOK());
    });

    QVERIFY(f.run(MainCommand::Download));

    QVERIFY(!f.state().ManualDownloadActive);
    QVERIFY(!f.program().isBusy());
    // Never a question about deleting, never a deletion.
    QCOMPARE(f.dialogs.execNames().filter(u"frmMsgBox"_s), QStringList());
    QCOMPARE(filesBelow(card), cardBefore);
    if (!sourceChosen) {
        QCOMPARE(pickers, QStringList{u"manualdownload"_s});
        QVERIFY(f.pages().isEmpty());
        return;
    }
    QCOMPARE(pickers, (QStringList{u"manualdownload"_s, u"HandleMediaFound"_s}));
    QCOMPARE(namesIn(f.home.home() + u"/Manual"_s).size(), photos);
    QVERIFY(f.onlyPage());
    QCOMPARE(f.onlyPage()->model().count(), photos);
}

void TestTaskFlows::downloadGoesOnWhenTheMainWindowCloses()
{
    AppFixture f;
    MediaArrival &arrival = f.app->tasksUi().mediaArrival();
    const QString card = makeCard(f.home);
    // Adds IMG_0003.JPG to IMG_0008.JPG (zero-padded to four digits, seeds 13 to 18), so the card
    // holds nine photos and the job reports progress several times.
    for (int k = 3; k <= 8; ++k) {
        QVERIFY(
            LibraryFixture::photo(card + u"/DCIM/100CAM/IMG_%1.JPG"_s.arg(k, 4, 10, QChar(u'0')),
                                  QSize(160, 120),
                                  {},
                                  k + 10));
    }
    // Each photo's content is kept by its relative path, so after the download the set of copied
    // contents can be compared with it.
    QHash<QString, QByteArray> before;
    for (const QString &photo : filesBelow(card).filter(u".JPG"_s)) {
        before.insert(photo, contentOf(card + u'/' + photo));
    }
    const QString second = f.home.makeFolder(u"second card"_s);
    QVERIFY(LibraryFixture::photo(second + u"/IMG_0100.JPG"_s, QSize(160, 120)));
    QStringList asked;
    // ok false presses Cancel when it is visible; a box with Cancel hidden is always answered OK.
    const auto answer = [&](bool ok) {
        f.scriptPrompt([&asked, ok](frmMsgBox &box) {
            asked << box.helpText().section(u'\n', 1, 1);
            press(ok || !PromptControls::cmdCancel(box)->isVisible()
                      ? PromptControls::cmdOK(box)
                      : PromptControls::cmdCancel(box));
        });
    };
    const auto pickAlbum = [&](const QString &name) {
        f.scriptPicker([name](frmDirListBox &picker) {
            picker.txtAlbum()->setText(name);
            press(picker.cmdOK());
        });
    };
    // The answers for both cards are queued in the order they will be asked, the second card's
    // only after the first card's finished notice.
    answer(true); // MEDIA CONNECTION DETECTED
    pickAlbum(u"Trip"_s);
    answer(true); // delete from the card
    answer(true); // finished
    answer(true); // the second card, offered after the first download
    pickAlbum(u"Second"_s);
    answer(false); // keep its photos

    // Mid-way through the copies the main window is closed and a second card comes.
    bool progressShownAgain = false;
    QObject during;
    // The QObject during is the connection's context, so the handler is disconnected when the test
    // returns. At progress 2 the main window closes and the second card arrives; at 3 the progress
    // box must be visible again.
    connect(&f.program().jobs(), &JobRunner::progressed, &during, [&](const JobProgress &step) {
        if (step.value == 2) {
            f.main().close();
            Q_EMIT arrival.watcher().shellUpdated(MediaWatcher::kMediaInserted,
                                                  u"REMOVABLE usb"_s,
                                                  second);
        } else if (step.value == 3) {
            const frmMsgBox *progress = f.program().msgBox.loaded();
            progressShownAgain = progress && progress->isVisible();
        }
    });
    Q_EMIT arrival.watcher().shellUpdated(MediaWatcher::kMediaInserted, u"REMOVABLE usb"_s, card);
    QVERIFY(f.waitForJobs());
    // The second card's download starts only after the first has ended, hence the retry and the
    // second wait.
    QTRY_COMPARE(namesIn(f.home.home() + u"/Second"_s), QStringList{u"IMG_0100.JPG"_s});
    QVERIFY(f.waitForJobs());

    QVERIFY(progressShownAgain);
    // Every photo arrived whole; the card kept only what is no photo.
    const QString album = f.home.home() + u"/Trip"_s;
    QCOMPARE(namesIn(album).size(), before.size());
    QSet<QByteArray> copied;
    for (const QString &name : namesIn(album)) {
        copied.insert(contentOf(album + u'/' + name));
    }
    // Compared as sets of contents: every photo, including both IMG_0001.JPG, arrived whole
    // whatever name it got.
    QCOMPARE(copied, QSet<QByteArray>(before.cbegin(), before.cend()));
    QCOMPARE(filesBelow(card), QStringList{u"DCIM/readme.txt"_s});
    // The second card waited for the first download's end and was offered once.
    QCOMPARE(asked,
             (QStringList{u"MEDIA CONNECTION DETECTED"_s,
                          u"DELETE CAMERA / MEDIA FILES?"_s,
                          u"FINISHED DELETING CAMERA/MEDIA FILES."_s,
                          u"MEDIA CONNECTION DETECTED"_s,
                          u"DELETE CAMERA / MEDIA FILES?"_s}));
    // The second card's photo stays because its deletion was declined.
    QCOMPARE(filesBelow(second), QStringList{u"IMG_0100.JPG"_s});
    QVERIFY(!f.program().isBusy());
    QVERIFY(!f.state().MediaPromptActive);
}

void TestTaskFlows::trayMenu()
{
    AppFixture f;
    MediaArrival &arrival = f.app->tasksUi().mediaArrival();
    QCOMPARE(arrival.trayIcon()->toolTip(), u"Glimmerbook is listening for camera connections"_s);
    // The tray menu holds exactly these two actions, in this order.
    QCOMPARE(arrival.trayMenu()->actions(),
             (QList<QAction *>{arrival.showAction(), arrival.shutdownAction()}));
    QCOMPARE(arrival.showAction()->text(), u"Show"_s);
    QCOMPARE(arrival.shutdownAction()->text(),
             u"Shutdown (Do not listen for camera connections)"_s);

    // Closing the main window hides it rather than ending the program.
    f.main().close();
    QVERIFY(f.main().isHidden());
    // Where the desktop has a tray the icon shows now; offscreen has none.
    QCOMPARE(arrival.trayIcon()->isVisible(), QSystemTrayIcon::isSystemTrayAvailable());
    // Show brings the main window back and hides the tray icon.
    arrival.showAction()->trigger();
    QVERIFY(f.main().isVisible());
    QVERIFY(!arrival.trayIcon()->isVisible());

    // Shutdown ends the application.
    arrival.shutdownAction()->trigger();
    QVERIFY(f.app->hasEnded());
}

void TestTaskFlows::renameInPlace()
{
    AppFixture f;
    // Opened from the folder, not the catalogue.
    frmChildMain *page = openAlbum(f, {u"a.jpg"_s, u"b.jpg"_s}, false);
    QVERIFY(page);
    // The page's document Tag holds the album's path.
    const QString album = page->document().Tag;

    // A rename is committed when the name box loses focus after the label click and the typed
    // text.
    const auto rename = [page](int index, const QString &typed) {
        page->lblName_Click(index);
        page->txtName()->setText(typed);
        page->txtName_LostFocus();
    };
    rename(0, u"Sunset & sea.jpg"_s);
    QCOMPARE(namesIn(album), (QStringList{u"Sunset & sea.jpg"_s, u"b.jpg"_s}));
    // The cell follows the file: new path and name, and its picture is still loaded.
    QCOMPARE(page->model().cell(0).imXPicture, album + u"/Sunset & sea.jpg"_s);
    QCOMPARE(page->model().cell(0).fileName, u"Sunset & sea.jpg"_s);
    QVERIFY(!page->model().cell(0).picture.isNull());

    // A name that is taken: the message, nothing renamed.
    f.dialogs.answerMessageBox(QMessageBox::Ok);
    rename(1, u"Sunset & sea.jpg"_s);
    QCOMPARE(namesIn(album), (QStringList{u"Sunset & sea.jpg"_s, u"b.jpg"_s}));
    QCOMPARE(f.dialogs.shown.last().title, RenameText::fileExistsTitle());
    // The refused cell keeps its old path.
    QCOMPARE(page->model().cell(1).imXPicture, album + u"/b.jpg"_s);
}

void TestTaskFlows::categoryRenameOfTickedPhotos()
{
    AppFixture f;
    // A .bmp among the photos shows that each renamed file keeps its own extension.
    frmChildMain *page = openAlbum(f, {u"a.jpg"_s, u"b.bmp"_s, u"c.jpg"_s}, true);
    QVERIFY(page);
    const QString album = page->document().Tag;
    QCOMPARE(page->model().kind(), PageModel::Kind::Catalogue);
    // Cell 2 is ticked before cell 1, so c.jpg becomes Hawaii01.jpg and b.bmp becomes
    // Hawaii02.bmp.
    page->setTicked(2, true);
    page->setTicked(1, true);

    // The prompt tagged "album" asks for the category, which is also typed as the new folder's
    // name in the picker.
    f.scriptPrompt([](frmMsgBox &box) {
        QCOMPARE(box.Tag, u"album"_s);
        PromptControls::txtEntry(box)->setText(u"Hawaii"_s);
        press(PromptControls::cmdOK(box));
    });
    const QString parent = f.home.makeFolder(u"Albums"_s);
    f.scriptPicker([&](frmDirListBox &picker) {
        QCOMPARE(picker.Tag, u"album"_s);
        picker.setFolderListPath(parent);
        picker.txtAlbum()->setText(u"Hawaii"_s);
        press(picker.cmdOK());
    });
    QVERIFY(f.run(MainCommand::Rename));

    // Numbered in ticking order, each with its own extension.
    const QString target = parent + u"/Hawaii"_s;
    QCOMPARE(namesIn(target), (QStringList{u"Hawaii01.jpg"_s, u"Hawaii02.bmp"_s}));
    // The unticked photo stays where it was.
    QCOMPARE(namesIn(album), QStringList{u"a.jpg"_s});
    QCOMPARE(page->model().cell(2).path(), target + u"/Hawaii01.jpg"_s);
    QCOMPARE(page->model().cell(1).fileName, u"Hawaii02.bmp"_s);
    QCOMPARE(page->marks(1).txtName, u"Hawaii02.bmp"_s);
    // Both ticks, the selection and the category are cleared once the rename finishes.
    QVERIFY(!page->marks(1).ticked && !page->marks(2).ticked);
    QVERIFY(f.state().SelectedPhotos.isEmpty());
    QVERIFY(f.state().RenameCategory.isEmpty());
    QCOMPARE(f.dialogs.shown.last().text, RenameText::categoryFinishedNotice());
    // The records follow the photos.
    QStringList stored;
    // Records are compared by full path, sorted, so the unticked photo's record is unchanged and
    // the two renamed ones point into the new folder.
    for (const StoredRecord &r : LibraryFixture::readRecords(f.home.values().cataloguePath())) {
        stored << r.imgPath + u'/' + r.imgName;
    }
    stored.sort();
    QCOMPARE(stored,
             (QStringList{album + u"/a.jpg"_s,
                          target + u"/Hawaii01.jpg"_s,
                          target + u"/Hawaii02.bmp"_s}));
}

void TestTaskFlows::categoryRenameRefusesACategoryThatIsNoName_data()
{
    QTest::addColumn<QString>("category");
    // Each row is a category that names a path rather than a single file name, or is empty or has
    // a tab.
    QTest::newRow("up into the album's parent") << u"../Escaped"_s;
    QTest::newRow("into a subfolder") << u"a/b"_s;
    QTest::newRow("dot dot") << u".."_s;
    QTest::newRow("empty") << QString();
    QTest::newRow("tab") << u"Hawaii\t"_s;
}

void TestTaskFlows::categoryRenameRefusesACategoryThatIsNoName()
{
    QFETCH(QString, category);
    AppFixture f;
    frmChildMain *page = openAlbum(f, {u"a.jpg"_s, u"b.jpg"_s}, true);
    QVERIFY(page);
    const QString album = page->document().Tag;
    page->setTicked(0, true);
    page->setTicked(1, true);
    const QString parent = QFileInfo(album).path();
    const QStringList parentBefore = namesIn(parent);

    f.scriptPrompt([&](frmMsgBox &box) {
        PromptControls::txtEntry(box)->setText(category);
        press(PromptControls::cmdOK(box));
    });
    f.scriptPicker([&](frmDirListBox &picker) {
        // The album itself, as the folder list shows it after a click.
        picker.setFolderListPath(album);
        picker.txtAlbum()->setText(album);
        press(picker.cmdOK());
    });
    // The refusal message is answered OK before it is raised.
    f.dialogs.answerMessageBox(QMessageBox::Ok);
    QVERIFY(f.run(MainCommand::Rename));

    // Refused with a message before anything moved; never the finished notice.
    QCOMPARE(f.dialogs.shown.last().kind, u"messageBox"_s);
    QCOMPARE(f.dialogs.shown.last().title, RenameText::invalidCategoryTitle());
    for (const ScriptedDialogs::Shown &shown : f.dialogs.shown) {
        QVERIFY(shown.text != RenameText::categoryFinishedNotice());
    }
    QCOMPARE(namesIn(album), (QStringList{u"a.jpg"_s, u"b.jpg"_s}));
    // Nothing was created next to the album through a category like "../Escaped".
    QCOMPARE(namesIn(parent), parentBefore);
    QCOMPARE(page->model().cell(0).path(), album + u"/a.jpg"_s);
    // The two photos stay selected, no category is left stored, and the picker is not left loaded.
    QCOMPARE(f.state().SelectedPhotos.count(), 2);
    QVERIFY(f.state().RenameCategory.isEmpty());
    QVERIFY(!albumPickerSlot(f.program()).isLoaded());
    QVERIFY(!f.program().isBusy());
}

void TestTaskFlows::wizardMovesTickedPhotos_data()
{
    QTest::addColumn<bool>("viewAlbum");
    QTest::newRow("view the updated album") << true;
    QTest::newRow("Cancel") << false;
}

void TestTaskFlows::wizardMovesTickedPhotos()
{
    QFETCH(bool, viewAlbum);
    AppFixture f;
    const QString source = f.home.makeFolder(u"Inbox"_s);
    for (const QString &name : {u"a.jpg"_s, u"b.jpg"_s, u"c.jpg"_s}) {
        QVERIFY(LibraryFixture::photo(source + u'/' + name));
    }
    const QString target = f.home.makeFolder(u"Pics"_s);

    QVERIFY(f.run(MainCommand::OrganizeWizard));
    frmOrgWizard *wizard = orgWizardSlot(f.program()).loaded();
    QVERIFY(wizard);
    // The wizard starts at step1 and disables the main window's toolbar while it runs.
    QCOMPARE(wizard->Tag, u"step1"_s);
    QVERIFY(!f.main().findChild<QWidget *>(u"pnlToolbar"_s)->isEnabled());
    wizard->setDir1Path(source);
    // Choosing the source folder shows its name and its photo count.
    QCOMPARE(wizard->lblFileCount()->text(), u"Folder Inbox Contains 3 Images"_s);

    press(wizard->cmdNext());
    QCOMPARE(wizard->Tag, u"step2"_s);
    frmChildMain *page = f.onlyPage();
    QVERIFY(page && page->isWizardPage());
    QCOMPARE(page->model().count(), 3);

    // Nothing ticked: a notice, and the step stays.
    press(wizard->cmdNext());
    QCOMPARE(wizard->Tag, u"step2"_s);
    QCOMPARE(f.dialogs.shown.last().text, frmOrgWizard::noPhotosSelectedNotice());

    // Back to the first step: the folder frame at left 120, the page stays; then on again.
    press(wizard->cmdBack());
    QCOMPARE(wizard->Tag, u"step1"_s);
    QCOMPARE(wizard->fraSteps(0)->x(), Twips::toPixelsX(120));
    QVERIFY(wizard->fraSteps(0)->isVisible() && !wizard->cmdBack()->isVisible());
    QCOMPARE(f.onlyPage(), page);
    press(wizard->cmdNext());
    // Fetched again after Next, so the later steps work on the page that is open now.
    page = f.onlyPage();
    QVERIFY(page);

    // a.jpg and c.jpg are ticked; b.jpg must stay in the source.
    page->setTicked(0, true);
    page->setTicked(2, true);
    press(wizard->cmdNext());
    QCOMPARE(wizard->Tag, u"step3"_s);
    QCOMPARE(wizard->cmdNext()->text(), u"Move Photos"_s);
    QVERIFY(wizard->txtAlbum()->isVisible());

    wizard->setDir1Path(target);
    wizard->txtAlbum()->setText(u"Hawaii"_s);
    const QString destination = target + u"/Hawaii"_s;
    // The question after the move is tagged "wizard#" plus the destination, and its Cancel is
    // tagged "wizardend".
    f.scriptPrompt([&](frmMsgBox &box) {
        QCOMPARE(box.Tag, u"wizard#"_s + destination);
        QCOMPARE(box.cmdCancelTag, u"wizardend"_s);
        QCOMPARE(box.helpText(), MoveText::movedQuestion());
        press(viewAlbum ? PromptControls::cmdOK(box) : PromptControls::cmdCancel(box));
    });
    press(wizard->cmdNext());
    QVERIFY(f.waitForJobs());

    QCOMPARE(namesIn(destination), (QStringList{u"a.jpg"_s, u"c.jpg"_s}));
    QCOMPARE(namesIn(source), QStringList{u"b.jpg"_s});
    QVERIFY(!f.program().isBusy());
    // After the move the wizard's controls return to their first-step look whatever the answer.
    QCOMPARE(wizard->cmdNext()->text(), u"Next >>"_s);
    QVERIFY(wizard->fraSteps(0)->isVisible());
    QVERIFY(!wizard->txtAlbum()->isVisible());
    // OK opens the destination with just the moved photos and clears the name box and the Tag;
    // Cancel closes the page and puts the wizard back at step1.
    if (viewAlbum) {
        page = f.onlyPage();
        QVERIFY(page);
        QCOMPARE(cellNames(*page), (QStringList{u"a.jpg"_s, u"c.jpg"_s}));
        QVERIFY(wizard->txtAlbum()->text().isEmpty());
        QVERIFY(wizard->Tag.isEmpty());
    } else {
        QVERIFY(f.pages().isEmpty());
        QCOMPARE(wizard->Tag, u"step1"_s);
    }

    // Exit unloads the wizard, closes its pages, ends wizard page mode and enables the toolbar
    // again.
    press(wizard->cmdExit());
    QTRY_VERIFY(!orgWizardSlot(f.program()).isLoaded());
    QVERIFY(f.pages().isEmpty());
    QVERIFY(!f.state().WizardPageMode);
    QVERIFY(f.main().findChild<QWidget *>(u"pnlToolbar"_s)->isEnabled());
}

void TestTaskFlows::wizardNeverSaysMovedWhenNothingMoved_data()
{
    QTest::addColumn<QString>("newFolder");
    QTest::addColumn<bool>("photosGone");
    QTest::addColumn<QString>("notice");
    // ".." and "a/b" name no single new folder and are refused with a notice quoting them; an
    // empty name with the source emptied meets nothing to move.
    QTest::newRow("parent of the chosen folder")
        << u".."_s << false << MoveText::refusedFolderNotice(u".."_s);
    QTest::newRow("a folder inside a folder")
        << u"a/b"_s << false << MoveText::refusedFolderNotice(u"a/b"_s);
    QTest::newRow("the photos are gone") << QString() << true << MoveText::nothingMovedNotice();
}

void TestTaskFlows::wizardNeverSaysMovedWhenNothingMoved()
{
    QFETCH(QString, newFolder);
    QFETCH(bool, photosGone);
    QFETCH(QString, notice);
    AppFixture f;
    const QString source = f.home.makeFolder(u"Inbox"_s);
    for (const QString &name : {u"a.jpg"_s, u"b.jpg"_s}) {
        QVERIFY(LibraryFixture::photo(source + u'/' + name));
    }
    const QString pics = f.home.makeFolder(u"Pics"_s);
    // Pics holds only Target, so any folder the move created is visible in its listing.
    const QString target = f.home.makeFolder(u"Pics/Target"_s);

    QVERIFY(f.run(MainCommand::OrganizeWizard));
    frmOrgWizard *wizard = orgWizardSlot(f.program()).loaded();
    QVERIFY(wizard);
    wizard->setDir1Path(source);
    press(wizard->cmdNext());
    frmChildMain *page = f.onlyPage();
    QVERIFY(page);
    page->setTicked(0, true);
    page->setTicked(1, true);
    press(wizard->cmdNext());
    QCOMPARE(wizard->Tag, u"step3"_s);
    wizard->setDir1Path(target);
    wizard->txtAlbum()->setText(newFolder);
    // The ticked photos are taken out of the source after ticking, so the move finds none of them.
    if (photosGone) {
        QVERIFY(QFile::rename(source + u"/a.jpg"_s, f.home.root() + u"/a.jpg"_s));
        QVERIFY(QFile::rename(source + u"/b.jpg"_s, f.home.root() + u"/b.jpg"_s));
    }
    const QStringList sourceBefore = namesIn(source);
    QStringList prompts;
    // Every prompt's text is recorded, and the box is closed with whichever button is visible.
    f.scriptPrompt([&](frmMsgBox &box) {
        prompts << box.helpText();
        press(PromptControls::cmdOK(box)->isVisible() ? PromptControls::cmdOK(box)
                                                      : PromptControls::cmdCancel(box));
    });
    press(wizard->cmdNext());
    QVERIFY(f.waitForJobs());

    // One notice saying why, never the question that photos were moved; nothing moved.
    QCOMPARE(prompts, QStringList{notice});
    QCOMPARE(namesIn(source), sourceBefore);
    QCOMPARE(namesIn(pics), QStringList{u"Target"_s});
    QCOMPARE(namesIn(target), QStringList());
    QVERIFY(!f.program().isBusy());
    // Still at the last step with the photos ticked: another name or folder can be tried.
    QCOMPARE(wizard->Tag, u"step3"_s);
    QCOMPARE(wizard->cmdNext()->text(), u"Move Photos"_s);
    QCOMPARE(f.state().SelectedPhotos.count(), 2);
    press(wizard->cmdExit());
}

void TestTaskFlows::wizardReachesAFolderNamedByItsBytes()
{
    AppFixture f;
    // Two photos, one whose name is also not UTF-8, so the count and page must read both.
    const QByteArray album = makeCafeAlbum(f, {"a.jpg", "b \xff.jpg"});
    QVERIFY(!album.isEmpty());
    const ByteNames::Sweeper sweeper(FileName::fromBytes(album));
    QVERIFY(f.run(MainCommand::OrganizeWizard));
    frmOrgWizard *wizard = orgWizardSlot(f.program()).loaded();
    QVERIFY(wizard);

    // Double-clicked in Dir1 below the program's folder, where the wizard starts.
    const QModelIndex home = wizard->Dir1()->currentIndex();
    QModelIndex cafe;
    QTRY_VERIFY((cafe = childShowing(wizard->Dir1(), home, u"Caf\uFFFD Album"_s)).isValid());
    // The double-click signal is emitted directly on the found index, as a user's double-click
    // would emit it.
    Q_EMIT wizard->Dir1()->doubleClicked(cafe);
    // The wizard's chosen path converts back to exactly the folder's bytes.
    QCOMPARE(FileName::toBytes(wizard->dir1Path()), album);
    QCOMPARE(wizard->lblFileCount()->text(), u"Folder Caf\uFFFD Album Contains 2 Images"_s);

    press(wizard->cmdNext());
    frmChildMain *page = f.onlyPage();
    QVERIFY(page);
    // Both photos, including the one with the odd byte in its name, are on the page.
    QCOMPARE(page->model().count(), 2);
    press(wizard->cmdExit());
}

void TestTaskFlows::wizardMoveOutlivesItsWindows_data()
{
    QTest::addColumn<Closing>("closing");
    QTest::newRow("the wizard's Exit") << Closing::WorkWindow;
    QTest::newRow("the main window's Exit") << Closing::MainWindow;
    QTest::newRow("shutdown") << Closing::Shutdown;
}

void TestTaskFlows::wizardMoveOutlivesItsWindows()
{
    QFETCH(Closing, closing);
    AppFixture f;
    const QString source = f.home.makeFolder(u"Inbox"_s);
    // Eight photos, so the job is still running when the first one has moved.
    const QList<QByteArray> photos = writePhotos(source, photoNames(8));
    QVERIFY(!photos.isEmpty());
    const QString target = f.home.makeFolder(u"Pics"_s);
    // QPointer becomes null once the wizard is deleted, which the non-shutdown rows wait for.
    const QPointer<frmOrgWizard> wizard = wizardReadyToMove(f, source, target, u"Hawaii"_s);
    QVERIFY(wizard);

    // Closed once the first photo has moved, while the job runs on.
    JobRunner &jobs = f.program().jobs();
    bool closed = false;
    // The first progress report of 1 or more closes the chosen window, once; later reports return
    // early.
    connect(&jobs, &JobRunner::progressed, &jobs, [&](const JobProgress &step) {
        if (closed || step.value < 1) {
            return;
        }
        closed = true;
        QVERIFY(jobs.isRunning());
        switch (closing) {
        case Closing::WorkWindow:
            press(wizard->cmdExit());
            break;
        case Closing::MainWindow:
            f.start(MainCommand::Exit);
            break;
        case Closing::Shutdown:
            f.start(MainCommand::Shutdown);
            break;
        }
    });
    press(wizard->cmdNext());
    if (closing == Closing::Shutdown) {
        QTRY_VERIFY(f.app->hasEnded());
        // The program goes while the job may still move photos: it stops between two.
        f.app.reset();
    } else {
        // The job ran to its end even though its window closed, the program is free, and the
        // toolbar is enabled again.
        QVERIFY(f.waitForJobs());
        QVERIFY(!f.program().isBusy());
        QTRY_VERIFY(!wizard);
        QVERIFY(f.main().findChild<QWidget *>(u"pnlToolbar"_s)->isEnabled());
    }
    QVERIFY(closed);
    // Each photo is whole in exactly one of the two folders, even when shutdown stopped the job
    // part-way.
    QCOMPARE(contentsIn({source, target + u"/Hawaii"_s}), photos);
    // The question is the wizard's: with the wizard gone it is never asked.
    for (const ScriptedDialogs::Shown &shown : std::as_const(f.dialogs.shown)) {
        QVERIFY(shown.text != MoveText::movedQuestion());
    }
    // Without shutdown the job finished, so every photo is in the new folder.
    if (closing != Closing::Shutdown) {
        QCOMPARE(contentsIn({target + u"/Hawaii"_s}), photos);
    }
}

void TestTaskFlows::secondMovePhotosOnlyHearsTheBusyNotice()
{
    AppFixture f;
    const QString source = f.home.makeFolder(u"Inbox"_s);
    const QList<QByteArray> photos = writePhotos(source, photoNames(6));
    QVERIFY(!photos.isEmpty());
    const QString target = f.home.makeFolder(u"Pics"_s);
    // An empty new folder name sends the photos straight into target.
    frmOrgWizard *wizard = wizardReadyToMove(f, source, target, QString());
    QVERIFY(wizard);

    JobRunner &jobs = f.program().jobs();
    int pressed = 0;
    // Next is pressed a second time while the first move runs, only once.
    connect(&jobs, &JobRunner::progressed, &jobs, [&](const JobProgress &step) {
        if (pressed == 0 && step.value >= 1) {
            ++pressed;
            press(wizard->cmdNext());
        }
    });
    int asked = 0;
    f.scriptPrompt([&](frmMsgBox &box) {
        ++asked;
        QCOMPARE(box.helpText(), MoveText::movedQuestion());
        press(PromptControls::cmdCancel(box));
    });
    press(wizard->cmdNext());
    QVERIFY(f.waitForJobs());

    QCOMPARE(pressed, 1);
    // The second press produced only the busy notice and no second move.
    QCOMPARE(f.dialogs.shownOfKind(u"messageBox"_s).size(), 1);
    QCOMPARE(f.dialogs.shownOfKind(u"messageBox"_s).first().text, Program::busyNotice());
    // One move, one question; every photo moved once under its own name, nothing failed.
    QCOMPARE(asked, 1);
    // All six photos are in target under their own names, none left in the source, and nothing was
    // logged.
    QCOMPARE(namesIn(target), photoNames(6));
    QCOMPARE(contentsIn({source, target}), photos);
    QVERIFY2(f.home.logText().isEmpty(), f.home.logText().constData());
    // Cancel on the moved question puts the wizard back at step1.
    QCOMPARE(wizard->Tag, u"step1"_s);
    press(wizard->cmdExit());
}

void TestTaskFlows::categoryRenameOutlivesItsWindows_data()
{
    QTest::addColumn<Closing>("closing");
    QTest::newRow("the album page") << Closing::WorkWindow;
    QTest::newRow("the main window's Exit") << Closing::MainWindow;
    QTest::newRow("shutdown") << Closing::Shutdown;
}

void TestTaskFlows::categoryRenameOutlivesItsWindows()
{
    QFETCH(Closing, closing);
    AppFixture f;
    const QString album = f.home.makeFolder(u"Album"_s);
    const QList<QByteArray> photos = writePhotos(album, photoNames(8));
    QVERIFY(!photos.isEmpty());
    // OK makes the page open from the catalogue, so the rename also moves catalogue records.
    f.dialogs.onExec(ScriptedDialogs::click(u"cmdOK"_s)); // categorise: from the catalogue
    f.program().albumPages()->openAlbumPage(album);
    QVERIFY(f.waitForJobs());
    const QPointer<frmChildMain> page = f.onlyPage();
    QVERIFY(page);
    QCOMPARE(page->model().kind(), PageModel::Kind::Catalogue);
    for (int i = 0; i < page->model().count(); ++i) {
        page->setTicked(i, true);
    }
    const QString parent = f.home.makeFolder(u"Albums"_s);
    const QString target = parent + u"/Trip"_s;
    f.scriptPrompt([](frmMsgBox &box) {
        PromptControls::txtEntry(box)->setText(u"Trip"_s);
        press(PromptControls::cmdOK(box));
    });
    f.scriptPicker([&](frmDirListBox &picker) {
        picker.setFolderListPath(parent);
        picker.txtAlbum()->setText(u"Trip"_s);
        press(picker.cmdOK());
    });

    // Closed when the first renamed photo shows on the page, while the job runs on.
    bool closed = false;
    // The page is the connection's context, so the handler stops when the page is destroyed.
    connect(&page->model(), &PageModel::cellChanged, page, [&](int index) {
        // The trigger is the first cell whose path already lies under the target folder.
        if (closed || !page->model().cell(index).path().startsWith(target)) {
            return;
        }
        closed = true;
        QVERIFY(f.program().jobs().isRunning());
        switch (closing) {
        case Closing::WorkWindow:
            page->subWindow()->close();
            break;
        case Closing::MainWindow:
            f.start(MainCommand::Exit);
            break;
        case Closing::Shutdown:
            f.start(MainCommand::Shutdown);
            break;
        }
    });
    QVERIFY(f.start(MainCommand::Rename));
    // Read before the shutdown row resets the app, and used for every row.
    const QString catalogue = f.home.values().cataloguePath();
    if (closing == Closing::Shutdown) {
        QTRY_VERIFY(f.app->hasEnded());
        f.app.reset();
    } else {
        QVERIFY(f.waitForJobs());
        // The page is gone in every non-shutdown row, and the rename still finished with its
        // notice and cleared its state.
        QTRY_VERIFY(!page);
        QVERIFY(!f.program().isBusy());
        QCOMPARE(contentsIn({target}), photos);
        QVERIFY(f.state().SelectedPhotos.isEmpty());
        QVERIFY(f.state().RenameCategory.isEmpty());
        QVERIFY(!albumPickerSlot(f.program()).isLoaded());
        QCOMPARE(f.dialogs.shown.last().text, RenameText::categoryFinishedNotice());
    }
    QVERIFY(closed);
    // Each photo is whole in exactly one place, whichever window closed.
    QCOMPARE(contentsIn({album, target}), photos);
    // Every record names a photo that is there: the records moved with their photos.
    const QList<StoredRecord> records = LibraryFixture::readRecords(catalogue);
    // One record per photo, each naming a file that exists, even when shutdown stopped the job
    // part-way.
    QCOMPARE(records.size(), photos.size());
    for (const StoredRecord &r : records) {
        QVERIFY2(QFile::exists(r.imgPath + u'/' + r.imgName), qPrintable(r.imgName));
    }
}

void TestTaskFlows::pasteThenName()
{
    AppFixture f;
    frmChildMain *page = openAlbum(f, {u"a.jpg"_s}, false);
    QVERIFY(page);
    const QString album = page->document().Tag;

    // A picture on the clipboard is what Paste adds to the open page.
    QGuiApplication::clipboard()->setImage(PictureMaker::photo(QSize(200, 150), 7));
    QVERIFY(f.run(MainCommand::Paste));

    QCOMPARE(page->model().count(), 2);
    const CellMarks pasted = page->marks(1);
    // The pasted cell is marked: pasted, red band, ticked, with the caption asking for a name.
    QVERIFY(pasted.isPasted());
    QVERIFY(pasted.hasRedBand());
    QVERIFY(pasted.ticked);
    QCOMPARE(page->model().cell(1).caption, u"Name Photo here"_s);
    // The pasted picture is kept in a file under the temporary folder, whose path is the name
    // label's tag.
    const QString temporary = pasted.lblNameTag;
    QVERIFY(temporary.startsWith(f.home.values().TempFolderPath));
    QVERIFY(QFileInfo::exists(temporary));
    // The selection's entry is the cell index, "#", then the temporary path.
    QCOMPARE(f.state().SelectedPhotos.values(), QStringList{u"1#"_s + temporary});

    // Naming the pasted cell moves the temporary file into the album as Sunset.jpg and clears
    // every paste mark and the selection.
    page->lblName_Click(1);
    page->txtName()->setText(u"Sunset"_s);
    page->txtName_LostFocus();

    QCOMPARE(namesIn(album), (QStringList{u"Sunset.jpg"_s, u"a.jpg"_s}));
    QVERIFY(!QFileInfo::exists(temporary));
    const CellMarks named = page->marks(1);
    QVERIFY(!named.isPasted());
    QVERIFY(!named.hasRedBand());
    QVERIFY(!named.ticked);
    QVERIFY(f.state().SelectedPhotos.isEmpty());
    QCOMPARE(page->model().cell(1).fileName, u"Sunset.jpg"_s);
    QCOMPARE(page->model().cell(1).path(), album + u"/Sunset.jpg"_s);
}

void TestTaskFlows::pasteWithoutAlbum()
{
    AppFixture f;
    // Text only: the message about no valid image, nothing pasted.
    QGuiApplication::clipboard()->setText(u"words"_s);
    QVERIFY(f.run(MainCommand::Paste));
    // Plain text on the clipboard leads to one frmMsgBox with the no-image message and no page.
    QCOMPARE(f.dialogs.execNames(), QStringList{u"frmMsgBox"_s});
    QCOMPARE(f.dialogs.shown.last().text, ShellTexts::noClipboardImage());
    QVERIFY(f.pages().isEmpty());

    // A picture with no page open: a page is loaded for it.
    QGuiApplication::clipboard()->setImage(PictureMaker::photo(QSize(120, 90), 3));
    // A picture pasted with no page open loads a page holding just that picture.
    QVERIFY(f.run(MainCommand::Paste));
    frmChildMain *page = f.onlyPage();
    QVERIFY(page);
    QCOMPARE(page->model().count(), 1);
    const QString temporary = page->marks(0).lblNameTag;
    QVERIFY(QFileInfo::exists(temporary));

    // No album to name it into: it stays a pasted photo in the temporary folder.
    f.dialogs.answerMessageBox(QMessageBox::Ok);
    page->lblName_Click(0);
    page->txtName()->setText(u"Sunset"_s);
    page->txtName_LostFocus();
    QCOMPARE(f.dialogs.shown.last().title, RenameText::noAlbumTitle());
    // The refused name leaves the temporary file in place and the cell still marked as pasted.
    QVERIFY(QFileInfo::exists(temporary));
    QVERIFY(page->marks(0).isPasted());
}

QTEST_MAIN(TestTaskFlows)
#include "tst_taskflows.moc"
