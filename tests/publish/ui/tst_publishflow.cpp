/*
 * A Qt Test suite that runs the Resize and Web Page commands from the main window on real photos
 * made in the fixture's home folder. Each test builds an AppFixture and writes photos with
 * LibraryFixture::photo. Most tests then open the album through openAlbum and tick cells. Each
 * registers scripts for the dialogs it expects (frmMsgBox prompts, the frmHTML options form)
 * before calling f.run, because those dialogs appear during the run. Afterwards the test checks
 * the files written, the order of dialogs, the clipboard, the ticks, SelectedPhotos and that the
 * log stayed empty.
 */
#include <QCheckBox>
#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

#include "appfixture.h"
#include "appstate.h"
#include "featureseams.h"
#include "frmchildmain.h"
#include "frmhtml.h"
#include "frmmsgbox.h"
#include "libraryfixture.h"
#include "pagemodel.h"
#include "press.h"
#include "program.h"
#include "promptcontrols.h"
#include "resizeimages.h"
#include "webpage.h"
#include "webpagecommand.h"

using namespace Qt::StringLiterals;

namespace {

/// Opens album in a page of its own: from the catalogue (the album is catalogued first) or
/// from the folder.
frmChildMain *openAlbum(AppFixture &f, const QString &album, bool fromCatalogue)
{
    // The script answers the categorize question the album page job asks: OK builds the page from
    // the catalogue, Cancel builds it from the folder.
    f.scriptPrompt([fromCatalogue](frmMsgBox &box) {
        QCOMPARE(box.Tag, u"categorize"_s);
        press(fromCatalogue ? PromptControls::cmdOK(box) : PromptControls::cmdCancel(box));
    });
    f.program().albumPages()->openAlbumPage(album);
    // When waitForJobs reports false, null is returned, which the callers' QVERIFY(page) turns
    // into a test failure.
    if (!f.waitForJobs()) {
        return nullptr;
    }
    return f.onlyPage();
}

/// The cell of page showing the photo named name, or -1.
int cellOf(const frmChildMain &page, const QString &name)
{
    const QList<PageCell> &cells = page.model().cells();
    for (int i = 0; i < cells.size(); ++i) {
        // Only the file-name part of each cell's path is compared, and the first matching cell
        // wins.
        if (QFileInfo(cells.at(i).path()).fileName() == name) {
            return i;
        }
    }
    return -1;
}

QSize pictureSize(const QString &path)
{
    // QImageReader reads the size from the file without decoding the whole picture, and gives an
    // invalid QSize when it cannot.
    return QImageReader(path).size();
}

QStringList tickedCells(const frmChildMain &page)
{
    // Indexes are kept as strings so QCOMPARE can print and compare them against lists such as
    // {"1"}.
    QStringList ticked;
    for (int i = 0; i < page.model().count(); ++i) {
        if (page.marks(i).ticked) {
            ticked << QString::number(i);
        }
    }
    return ticked;
}

/// What the closing message showed.
struct Closing
{
    // Each flag records one property of the prompt as it was shown.
    QString text;
    bool bold = false;
    bool readOnly = false;
    bool centred = false;
    bool webPageButton = false;
    bool ok = false;
};

/// Reads the closing message, presses the web page button when asked, then OK.
void scriptClosing(AppFixture &f, Closing &seen, bool openPage)
{
    f.scriptPrompt([&seen, openPage](frmMsgBox &box) {
        seen.text = box.helpText();
        seen.bold = box.isHelpBold();
        seen.readOnly = PromptControls::txtHelpMsg(box)->isReadOnly();
        seen.centred = box.isHelpCentred();
        seen.webPageButton = PromptControls::cmdWebPage(box)->isVisible();
        // ok means a plain message: the OK button is visible and the text entry box is hidden.
        seen.ok =
            PromptControls::cmdOK(box)->isVisible() && !PromptControls::txtEntry(box)->isVisible();
        // Pressing the web page button first and then OK is what produces the single openUrl
        // record checked in webPageOfTheAlbum.
        if (openPage) {
            press(PromptControls::cmdWebPage(box));
        }
        press(PromptControls::cmdOK(box));
    });
}

} // namespace

/// Resize and Web Page run from the main window on real photos of an open album.
class TestPublishFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emailCopiesOfTickedPhotos_data();
    void emailCopiesOfTickedPhotos();
    void resizeWithNothingTicked();
    void webPageOfTheAlbum();
    void webPageNotMade_data();
    void webPageNotMade();
};

void TestPublishFlow::emailCopiesOfTickedPhotos_data()
{
    // One row builds the page from the folder and the other from the catalogue, so the copies must
    // come out the same either way.
    QTest::addColumn<bool>("fromCatalogue");
    QTest::newRow("page built from the folder") << false;
    QTest::newRow("page built from the catalogue") << true;
}

void TestPublishFlow::emailCopiesOfTickedPhotos()
{
    QFETCH(bool, fromCatalogue);
    AppFixture f;
    // The folder and file names carry ;, #, &, quotes and an accented letter, and the copies must
    // keep these names unchanged.
    const QString album = f.home.makeFolder(u"Trip; #1 & Co"_s);
    const QList<QPair<QString, QSize>> photos = {
        {u"Beach #1 & 'Sun'.jpg"_s, QSize(800, 600)},
        {u"portrait é.jpg"_s, QSize(600, 800)},
        {u"square.jpg"_s, QSize(500, 500)},
        {u"left out.jpg"_s, QSize(640, 480)},
    };
    // The fourth photo, left out.jpg, is never ticked and must not be copied.
    for (int i = 0; i < photos.size(); ++i) {
        QVERIFY(
            LibraryFixture::photo(album + u'/' + photos.at(i).first, photos.at(i).second, {}, i));
    }
    // A copy from an earlier run is replaced.
    const QString folder = f.home.root() + u"/All_Email_Photos"_s;
    // A stale file is planted under the name of a ticked photo; the 400x400 size checked later
    // shows it was overwritten.
    QVERIFY(QDir().mkpath(folder));
    QFile stale(folder + u"/square.jpg"_s);
    QVERIFY(stale.open(QIODevice::WriteOnly) && stale.write("old copy") > 0);
    stale.close();

    frmChildMain *page = openAlbum(f, album, fromCatalogue);
    QVERIFY(page);
    QCOMPARE(page->model().count(), 4);
    // The first three photos are ticked by name, because cell order is not assumed to follow list
    // order.
    for (int i = 0; i < 3; ++i) {
        const int cell = cellOf(*page, photos.at(i).first);
        QVERIFY(cell >= 0);
        page->chkSelected_Click(cell);
    }
    QCOMPARE(f.state().SelectedPhotos.count(), 3);

    // The progress window while the copies are made.
    QString progressText;
    int progressMaximum = 0;
    bool progressOnTop = false;
    // Looked at as each step of the job's progress is shown.
    QObject watch;
    // Progress is sampled on every progressed signal while the job runs, so the values kept are
    // those of the last step shown; watch is the connection's context and ends it when the test
    // returns.
    connect(&f.program().jobs(), &JobRunner::progressed, &watch, [&] {
        if (frmMsgBox *box = f.program().msgBox.loaded();
            box && PromptControls::pgBar(*box)->isVisible()) {
            progressText = box->helpText();
            progressMaximum = PromptControls::pgBar(*box)->maximum();
            progressOnTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        }
    });
    Closing closing;
    scriptClosing(f, closing, false);

    QVERIFY(f.run(MainCommand::Resize));

    QCOMPARE(progressText, u"\nResizing Copies of Photos to Optimal Email Size......"_s);
    // The bar's maximum equals the number of ticked photos, 3.
    QCOMPARE(progressMaximum, 3);
    QVERIFY(progressOnTop);
    QCOMPARE(closing.text,
             u"\nYour Selected Files have been resized and saved in a folder called  "
             "ALL_EMAIL_PHOTOS. You can attach these photos in your email program."_s);
    QVERIFY(closing.bold && closing.readOnly && closing.centred && closing.ok);
    QVERIFY(!closing.webPageButton);
    // The closing message; the question to categorise was the album page job's own.
    QCOMPARE(f.dialogs.execNames(), QStringList{u"frmMsgBox"_s});

    QStringList names = QDir(folder).entryList(QDir::Files);
    names.sort();
    QCOMPARE(names, (QStringList{u"Beach #1 & 'Sun'.jpg"_s, u"portrait é.jpg"_s, u"square.jpg"_s}));
    // The longer side becomes 400 with the shape kept: 800x600 scales by 0.5 to 400x300, 600x800
    // becomes 300x400, and 500x500 scales by 0.8 to 400x400.
    QCOMPARE(pictureSize(folder + u"/Beach #1 & 'Sun'.jpg"_s), QSize(400, 300));
    QCOMPARE(pictureSize(folder + u"/portrait é.jpg"_s), QSize(300, 400));
    QCOMPARE(pictureSize(folder + u"/square.jpg"_s), QSize(400, 400));
    // The photos themselves are untouched.
    QCOMPARE(pictureSize(album + u"/square.jpg"_s), QSize(500, 500));

    // After a successful run the ticks and SelectedPhotos are cleared, and the clipboard holds the
    // output folder with native separators.
    QVERIFY(tickedCells(*page).isEmpty());
    QVERIFY(f.state().SelectedPhotos.isEmpty());
    QCOMPARE(QGuiApplication::clipboard()->text(), QDir::toNativeSeparators(folder));
    QVERIFY(!f.program().isBusy());
    // The log must stay empty; its text is passed as the failure message.
    QVERIFY2(f.home.logText().isEmpty(), f.home.logText().constData());
}

void TestPublishFlow::resizeWithNothingTicked()
{
    // No album is open, so nothing can be ticked; the command shows a plain notice with neither
    // entry box nor label.
    AppFixture f;
    QString told;
    f.scriptPrompt([&told](frmMsgBox &box) {
        told = box.helpText();
        QVERIFY(!PromptControls::txtEntry(box)->isVisible()
                && !PromptControls::lblMsg(box)->isVisible());
        press(PromptControls::cmdOK(box));
    });

    QVERIFY(f.run(MainCommand::Resize));

    QCOMPARE(told, ResizeText::noPhotosNotice());
    QCOMPARE(f.dialogs.execNames(), QStringList{u"frmMsgBox"_s});
    // The folder comes before the look at the ticks.
    const QString folder = f.home.root() + u"/All_Email_Photos"_s;
    // Although nothing is copied, the email folder is created and left empty.
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(QDir(folder).isEmpty());
    QVERIFY2(f.home.logText().isEmpty(), f.home.logText().constData());
}

void TestPublishFlow::webPageOfTheAlbum()
{
    AppFixture f;
    const QString album = f.home.makeFolder(u"Holiday"_s);
    QVERIFY(LibraryFixture::photo(album + u"/one.jpg"_s, QSize(800, 600), {}, 1));
    QVERIFY(LibraryFixture::photo(album + u"/two #2 & 'é'.jpg"_s, QSize(600, 800), {}, 2));
    frmChildMain *page = openAlbum(f, album, false);
    QVERIFY(page);
    // Only one.jpg is ticked, yet both photos are written to the web page folder, as checked
    // below.
    page->chkSelected_Click(cellOf(*page, u"one.jpg"_s));

    QString offeredName;
    // The colour dialog is answered with pure red in advance; pressing picColor opens it, and
    // blank.htm must later carry bgcolor '#FF0000'.
    f.dialogs.answerColor(QColor(255, 0, 0));
    // The form is expected to offer the album folder's name as the page name; the heading contains
    // angle brackets so that their escaping can be checked in header.htm.
    f.dialogs.onExec(ScriptedDialogs::showing<frmHTML>([&offeredName](frmHTML &form) {
        offeredName = form.txtPageName()->text();
        form.txtHeading()->setText(u"Our <Trip>"_s);
        press(form.findChild<QLabel *>(u"picColor"_s));
        press(form.cmdOK());
    }));
    Closing closing;
    scriptClosing(f, closing, true);

    QVERIFY(f.run(MainCommand::WebPage));

    QCOMPARE(offeredName, u"Holiday"_s);
    // The output folder is named Web_Page_ followed by today's date as MMddyyyy, inside the album
    // folder.
    const QString folder = album + u"/Web_Page_"_s + QDate::currentDate().toString(u"MMddyyyy"_s);
    QCOMPARE(f.dialogs.execNames(), (QStringList{u"frmHTML"_s, u"frmMsgBox"_s}));
    QCOMPARE(closing.text,
             u"\nYour Web Page & Files have been resized and saved in a folder located at "_s
                 + QDir::toNativeSeparators(folder)
                 + u".\nCopy all the files in this folder to your website and use Holiday.html "
                   "to view the photos"_s);
    QVERIFY(closing.webPageButton && closing.ok && closing.bold);
    const QList<ScriptedDialogs::Shown> opened = f.dialogs.shownOfKind(u"openUrl"_s);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(QUrl(opened.first().text).toLocalFile(), folder + u"/Holiday.html"_s);

    QStringList files = QDir(folder).entryList(QDir::Files);
    files.sort();
    QCOMPARE(files,
             (QStringList{u"Holiday.html"_s,
                          u"blank.htm"_s,
                          u"header.htm"_s,
                          u"left_Holiday.html"_s,
                          u"lg_one.jpg"_s,
                          u"lg_two #2 & 'é'.jpg"_s,
                          u"sm_one.jpg"_s,
                          u"sm_two #2 & 'é'.jpg"_s}));
    // Thumbnails get 98 pixels on their longer side and large copies 350, so the landscape photo
    // is checked by width and the portrait one by height.
    QCOMPARE(pictureSize(folder + u"/sm_one.jpg"_s).width(), 98);
    QCOMPARE(pictureSize(folder + u"/lg_one.jpg"_s).width(), 350);
    QCOMPARE(pictureSize(folder + u"/sm_two #2 & 'é'.jpg"_s).height(), 98);
    QCOMPARE(pictureSize(folder + u"/lg_two #2 & 'é'.jpg"_s).height(), 350);
    const auto read = [&folder](const QString &name) {
        QFile file(folder + u'/' + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QVERIFY(read(u"blank.htm"_s).contains("bgcolor='#FF0000'"));
    QVERIFY(read(u"header.htm"_s).contains("Our &lt;Trip&gt;"));
    QVERIFY(read(u"left_Holiday.html"_s).contains("cellpadding='5'"));

    // Every photo was on the page; none is ticked now.
    QVERIFY(tickedCells(*page).isEmpty());
    QVERIFY(f.state().SelectedPhotos.isEmpty());
    QCOMPARE(QGuiApplication::clipboard()->text(), QDir::toNativeSeparators(folder));
    // The program's web page state keeps the path of the main html file.
    QCOMPARE(webPageState(f.program()).WebPagePath, folder + u"/Holiday.html"_s);
    QVERIFY2(f.home.logText().isEmpty(), f.home.logText().constData());
}

void TestPublishFlow::webPageNotMade_data()
{
    QTest::addColumn<bool>("albumOpen");
    // How the options window ends: a button's name, or "" for the title bar's close.
    QTest::addColumn<QString>("closedBy");
    // With no album open the command stops at a notice; with an album open the options form is
    // closed either by the named button or, when closedBy is empty, with no click scripted at all.
    QTest::newRow("no album open") << false << u""_s;
    QTest::newRow("options cancelled") << true << u"cmdCancel"_s;
    QTest::newRow("options closed by the title bar") << true << u""_s;
}

void TestPublishFlow::webPageNotMade()
{
    QFETCH(bool, albumOpen);
    QFETCH(QString, closedBy);
    AppFixture f;
    const QString album = f.home.makeFolder(u"Holiday"_s);
    QVERIFY(LibraryFixture::photo(album + u"/one.jpg"_s));
    QVERIFY(LibraryFixture::photo(album + u"/two.jpg"_s));
    QString told;
    if (albumOpen) {
        frmChildMain *page = openAlbum(f, album, false);
        QVERIFY(page);
        // Cell 1 is ticked so the test can check that the tick survives a web page that was not
        // made.
        page->chkSelected_Click(1);
        if (!closedBy.isEmpty()) {
            f.dialogs.onExec(ScriptedDialogs::click(closedBy));
        }
    } else {
        f.scriptPrompt([&told](frmMsgBox &box) {
            told = box.helpText();
            press(PromptControls::cmdOK(box));
        });
    }

    QVERIFY(f.run(MainCommand::WebPage));

    if (albumOpen) {
        // The options form was the last dialog shown, and the tick and selection are left as they
        // were.
        QCOMPARE(f.dialogs.execNames().constLast(), u"frmHTML"_s);
        QCOMPARE(tickedCells(*f.onlyPage()), QStringList{u"1"_s});
        QCOMPARE(f.state().SelectedPhotos.count(), 1);
    } else {
        QCOMPARE(told,
                 u"\nOpen an Album containing the photos you would like to generate a web page "
                 "for\nand then continue."_s);
        QCOMPARE(f.dialogs.execNames(), QStringList{u"frmMsgBox"_s});
    }
    // Whichever way the command stops, no subfolder is created in the album.
    QCOMPARE(QDir(album).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(!f.program().isBusy());
    QVERIFY2(f.home.logText().isEmpty(), f.home.logText().constData());
}

// QTEST_MAIN supplies main; the moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestPublishFlow)
#include "tst_publishflow.moc"
