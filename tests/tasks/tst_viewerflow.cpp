/*
 * End-to-end tests of the photo viewer window (frmBlank), driven through an AppFixture. Each test
 * writes generated photos into folders under the fixture's home and opens an album page. It then
 * opens viewers by double-click or by main-window command and checks window text, frame geometry
 * in twips, file bytes and the shared AppState. Dialog and prompt answers are queued on the
 * fixture before the action that shows them. Slide-show timing is taken over by replacing the
 * viewer part's ticker factory with a DrivenTicker that the test ticks by hand.
 */
#include <sys/stat.h>

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QImageReader>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>

#include "albumpages.h"
#include "appfixture.h"
#include "appstate.h"
#include "craftedpictures.h"
#include "driventicker.h"
#include "exivtestdata.h"
#include "foldertreemodel.h"
#include "frmblank.h"
#include "frmchildmain.h"
#include "frmdirlistbox.h"
#include "frmexifinfo.h"
#include "frmmsgbox.h"
#include "mdimain.h"
#include "pagemodel.h"
#include "picturemaker.h"
#include "program.h"
#include "promptcontrols.h"
#include "twips.h"
#include "unprivileged.h"

using namespace Qt::StringLiterals;

namespace {

/// A folder holding one photo of size pixels (written to *path when asked), opened as a page.
frmChildMain *pageWithPhoto(AppFixture &f,
                            const QString &folder,
                            const QString &name,
                            QSize pixels,
                            QString *path = nullptr)
{
    // Returns nullptr when the photo cannot be written, so the caller's single QVERIFY(page)
    // catches a failed write as well as a failed page.
    const QString album = f.home.makeFolder(folder);
    const QString photo = album + u'/' + name;
    if (path) {
        *path = photo;
    }
    return PictureMaker::writePhoto(photo, pixels) ? f.openFolderPage(album) : nullptr;
}

QList<frmBlank *> viewers(AppFixture &f)
{
    QList<frmBlank *> found;
    // Only subwindows whose widget is a frmBlank count; album pages and other MDI children are
    // skipped.
    const QList<QMdiSubWindow *> frames = f.main().mdiArea()->subWindowList();
    for (QMdiSubWindow *frame : frames) {
        if (auto *viewer = qobject_cast<frmBlank *>(frame->widget())) {
            found.append(viewer);
        }
    }
    return found;
}

frmBlank *onlyViewer(AppFixture &f)
{
    const QList<frmBlank *> all = viewers(f);
    // Gives nullptr for zero or for several viewers, so QVERIFY(onlyViewer(f)) also proves exactly
    // one viewer is open.
    return all.size() == 1 ? all.first() : nullptr;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty array, which still differs from any non-empty snapshot
    // taken before.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The picture's upright size as another program reads it.
QSize uprightSize(const QString &path)
{
    QImageReader reader(path);
    // With auto-transform the EXIF orientation is applied, so the upright size is the same whether
    // a turn was stored as rewritten pixels or as an orientation tag.
    reader.setAutoTransform(true);
    return reader.read().size();
}

void click(QWidget *root, const QString &name)
{
    auto *target = root->findChild<QWidget *>(name);
    // QVERIFY2 in a helper records the failure and returns from click only; the calling test
    // carries on.
    QVERIFY2(target, qPrintable(name));
    QTest::mouseClick(target, Qt::LeftButton);
}

} // namespace

/// The viewer, reached from the album page, Open Image and the main window, on real photos.
class TestViewerFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void doubleClickShowsThePhotoFramed_data();
    void doubleClickShowsThePhotoFramed();
    void aMissingPhotoGivesTheNoticeAndNoViewer();
    void nextAndPreviousStepThroughThePage();
    void slideShowRunsToFinished();
    void aStepDuringThePrefetchShowsTheRightPhoto_data();
    void aStepDuringThePrefetchShowsTheRightPhoto();
    void filtersAddUpAndResetRestoresTheFile();
    void rotateSavesThePhotoAndItsThumbnail();
    void readOnlyPhotoTurnsOnScreenOnly();
    void openImageShowsTheFilesOwnName();
    void saveImageAsWritesANewFileOnly();
    void photoInformationShowsValuesAndSavesNotes();
    void photoInformationOfAnUnreadablePhoto();
};

void TestViewerFlow::doubleClickShowsThePhotoFramed_data()
{
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<bool>("actualSize");
    QTest::addColumn<int>("border");
    QTest::addColumn<QString>("verdict");
    // The rows place the email-size boundary between 600 and 601 pixels wide: 600 square fits, 601
    // by 400 is too large.
    const QString fits = u"This Photo is in the Optimum Email size range."_s;
    const QString large = u"This Photo is not an optimum email size (to large)."_s;
    QTest::newRow("small landscape, own size") << QSize(500, 400) << true << 0 << fits;
    QTest::newRow("large landscape, fitted") << QSize(3000, 2000) << false << 0 << large;
    QTest::newRow("portrait, fitted by height") << QSize(900, 1400) << false << 0 << large;
    QTest::newRow("very small, border 3") << QSize(80, 200) << true << 3 << fits;
    QTest::newRow("600 square") << QSize(600, 600) << false << 0 << fits;
    QTest::newRow("601 wide") << QSize(601, 400) << true << 0 << large;
}

void TestViewerFlow::doubleClickShowsThePhotoFramed()
{
    QFETCH(QSize, pixels);
    QFETCH(bool, actualSize);
    QFETCH(int, border);
    QFETCH(QString, verdict);
    AppFixture f;
    frmChildMain *page = pageWithPhoto(f, u"Trip & Co"_s, u"shot.jpg"_s, pixels);
    QVERIFY(page);
    // Hiding Save first means the visibility check after opening proves that opening the viewer
    // shows it.
    f.main().menuItem(u"mnuSave"_s)->setVisible(false); // as start-up leaves it

    page->imX_DblClick(0);

    frmBlank *viewer = onlyViewer(f);
    QVERIFY(viewer);
    QCOMPARE(viewer->windowTitle(), u"Photo Viewer"_s);
    QVERIFY(f.state().ViewerLoaded);
    QCOMPARE(f.state().ViewerPhotoIndex, 0);
    QCOMPARE(viewer->Tag, u"0"_s);
    QVERIFY(f.main().menuItem(u"mnuSave"_s)->isVisible());
    // The info line gives height before width, so a 3000 by 2000 photo reads "Size:- 2000 x 3000".
    QCOMPARE(
        viewer->pnlPicInfo()->text(),
        u"Name:- shot.jpg   |   Size:- %1 x %2   |   "_s.arg(pixels.height()).arg(pixels.width())
            + verdict);

    const QSizeF area = viewer->viewerTwips();
    const QRectF frame = viewer->frameTwips();
    QCOMPARE(viewer->displayMode() == ViewerRules::DisplayMode::ActualSize, actualSize);
    QCOMPARE(viewer->borderWidth(), border);
    if (actualSize) {
        // Actual size takes 15 twips per pixel: 500 by 400 pixels gives a frame of 7500 by 6000
        // twips.
        QCOMPARE(frame.size(), QSizeF(pixels.width() * 15.0, pixels.height() * 15.0));
    } else {
        // A fitted frame is 65% of the viewer's height and keeps the aspect ratio: a viewer 9000
        // twips high gives 5850, and a 3000 by 2000 photo then gets a width of 8775.
        const double height = 0.65 * area.height();
        QCOMPARE(frame.height(), height);
        QVERIFY(qAbs(frame.width() - height * pixels.width() / pixels.height()) < 0.01);
        if (pixels.width() >= 2000) {
            // Shown at the size the frame needs, not decoded whole.
            QVERIFY(viewer->picture().engine().isReduced());
        }
    }
    // Centred across, 200 twips above the middle, unless that would put it under the adjustment
    // panel: then it stands just clear of the panel. The panel stands there on screen.
    const double panelLeft = Twips::fromPixelsX(viewer->findChild<QWidget *>(u"pnlAdjust"_s)->x());
    // The panel's left edge is converted from pixels to twips; the frame must end at least 75
    // twips before it.
    if (area.width() / 2 + frame.width() / 2 <= panelLeft - 75) {
        QVERIFY(qAbs(frame.center().x() - area.width() / 2) < 0.01);
    } else {
        QVERIFY(qAbs(frame.right() - (panelLeft - 75)) < 0.01);
    }
    QVERIFY(qAbs(frame.center().y() - (area.height() / 2 - 200)) < 0.01);
    // The holder widget's pixel size is the frame's twips, rounded, then converted back to pixels
    // on each axis.
    QCOMPARE(
        viewer->pnlPicHolder()->geometry().size(),
        QSize(Twips::toPixelsX(qRound(frame.width())), Twips::toPixelsY(qRound(frame.height()))));
    QVERIFY(viewer->pnlPicHolder()->isVisible());
}

void TestViewerFlow::aMissingPhotoGivesTheNoticeAndNoViewer()
{
    AppFixture f;
    QString path;
    frmChildMain *page = pageWithPhoto(f, u"gone"_s, u"a.jpg"_s, QSize(320, 240), &path);
    QVERIFY(page);
    // The photo is removed after the page is built, so the thumbnail still links to a file that is
    // gone.
    QVERIFY(QFile::remove(path));
    QString notice;
    // The script records the prompt's text, then cancels it; it runs when the double-click raises
    // the prompt.
    f.scriptPrompt([&](frmMsgBox &box) {
        notice = PromptControls::txtHelpMsg(box)->toPlainText();
        QTest::mouseClick(PromptControls::cmdCancel(box), Qt::LeftButton);
    });

    page->imX_DblClick(0);

    QCOMPARE(
        notice,
        u"\nGlimmerbook was unable to find the photo linked to the thumbnail you clicked on."_s);
    // QTRY because a window that was started may close only after events are processed.
    QTRY_VERIFY(viewers(f).isEmpty());
    QVERIFY(!f.state().ViewerLoaded);
}

void TestViewerFlow::nextAndPreviousStepThroughThePage()
{
    AppFixture f;
    const QString album = f.home.makeFolder(u"steps"_s);
    for (int i = 0; i < 3; ++i) {
        // Widths 300, 301 and 302 tell the photos apart, which is why p1 reads "200 x 301".
        QVERIFY(PictureMaker::writePhoto(album + u"/p%1.jpg"_s.arg(i), QSize(300 + i, 200), i));
    }
    frmChildMain *page = f.openFolderPage(album);
    QVERIFY(page);
    page->imX_DblClick(0);
    frmBlank *viewer = onlyViewer(f);
    QVERIFY(viewer);

    // Previous on the first photo leaves the index at 0 and the same photo shown.
    click(viewer, u"cmdPrevious"_s); // on the first photo: nothing
    QCOMPARE(f.state().ViewerPhotoIndex, 0);
    QVERIFY(viewer->pnlPicInfo()->text().startsWith(u"Name:- p0.jpg"_s));

    click(viewer, u"cmdNext"_s);
    QCOMPARE(f.state().ViewerPhotoIndex, 1);
    QVERIFY(viewer->pnlPicInfo()->text().startsWith(u"Name:- p1.jpg   |   Size:- 200 x 301"_s));
    QCOMPARE(viewer->pnlHolder()->text(), u"Photo 2 of 3"_s);
    QCOMPARE(onlyViewer(f), viewer); // the same viewer steps

    click(viewer, u"cmdPrevious"_s);
    QCOMPARE(f.state().ViewerPhotoIndex, 0);
    QVERIFY(viewer->pnlPicInfo()->text().startsWith(u"Name:- p0.jpg"_s));
    // Previous does not rewrite the status line, so it keeps the text the last Next set.
    QCOMPARE(viewer->pnlHolder()->text(), u"Photo 2 of 3"_s); // the status line stays

    // A second viewer is its own window; closing one keeps the other working.
    page->imX_DblClick(2);
    QCOMPARE(viewers(f).size(), 2);
    viewer->parentWidget()->close();
    QTRY_COMPARE(viewers(f).size(), 1);
    // ViewerLoaded stays true while at least one viewer remains.
    QVERIFY(f.state().ViewerLoaded);
}

void TestViewerFlow::slideShowRunsToFinished()
{
    AppFixture f;
    DrivenTicker *clock = nullptr;
    // The factory must be replaced before the viewer opens, which is when it builds its ticker;
    // the raw pointer lets the test tick a ticker that the viewer owns.
    f.program().part<ViewerPart>().slideTicker = [&clock] {
        auto made = std::make_unique<DrivenTicker>(false);
        clock = made.get();
        return made;
    };
    const QString album = f.home.makeFolder(u"show"_s);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(PictureMaker::writePhoto(album + u"/s%1.jpg"_s.arg(i), QSize(200, 150), i));
    }
    frmChildMain *page = f.openFolderPage(album);
    QVERIFY(page);
    page->imX_DblClick(1);
    frmBlank *viewer = onlyViewer(f);
    QVERIFY(viewer && clock);

    // The interval entry at index 3 shows up as a 5000 ms ticker interval below.
    viewer->cboInterval()->setCurrentIndex(3); // "5"
    click(viewer, u"cmdSlide"_s);
    QCOMPARE(viewer->pnlHolder()->text(), u"Playing.."_s);
    QVERIFY(clock->isRunning());
    QCOMPARE(clock->interval(), 5000);
    QStringList seen;
    // Opened on s1, yet the first tick shows "Photo 1 of 3": the show starts from the page's first
    // photo. Three ticks walk s0, s1 and s2, and the fourth ends it with s2 still shown.
    for (int i = 0; i < 4; ++i) {
        clock->tick();
        seen << viewer->pnlHolder()->text();
    }
    QCOMPARE(seen,
             (QStringList{u"Photo 1 of 3"_s, u"Photo 2 of 3"_s, u"Photo 3 of 3"_s, u"Finished"_s}));
    QVERIFY(!clock->isRunning());
    QVERIFY(viewer->pnlPicInfo()->text().startsWith(u"Name:- s2.jpg"_s));

    // Play after the end only sets "Playing..." (three dots, unlike the two when a show starts)
    // and leaves the ticker stopped.
    click(viewer, u"lblPlay"_s); // a finished show does not start again
    QCOMPARE(viewer->pnlHolder()->text(), u"Playing..."_s);
    QVERIFY(!clock->isRunning());
    // Slide starts a fresh show, so the pause, play and stop checks that follow act on a running
    // ticker.
    click(viewer, u"cmdSlide"_s);
    click(viewer, u"lblPause"_s);
    QCOMPARE(viewer->pnlHolder()->text(), u"Paused"_s);
    QVERIFY(!clock->isRunning());
    click(viewer, u"lblPlay"_s);
    QVERIFY(clock->isRunning());
    click(viewer, u"lblStop"_s);
    QCOMPARE(viewer->pnlHolder()->text(), u"Stopped"_s);
    QVERIFY(!clock->isRunning());
}

void TestViewerFlow::aStepDuringThePrefetchShowsTheRightPhoto_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("shown");
    // The viewer opens on photo 2; its neighbours are being decoded when the step comes.
    QTest::newRow("Next") << QStringList{u"cmdNext"_s} << 3;
    QTest::newRow("Previous") << QStringList{u"cmdPrevious"_s} << 1;
    QTest::newRow("Next twice") << QStringList{u"cmdNext"_s, u"cmdNext"_s} << 4;
    QTest::newRow("Next then Previous") << QStringList{u"cmdNext"_s, u"cmdPrevious"_s} << 2;
    QTest::newRow("a slide show's first step") << QStringList{u"cmdSlide"_s, u"tick"_s} << 0;
    QTest::newRow("slide show steps") << QStringList{u"cmdSlide"_s, u"tick"_s, u"tick"_s} << 1;
}

void TestViewerFlow::aStepDuringThePrefetchShowsTheRightPhoto()
{
    QFETCH(QStringList, steps);
    QFETCH(int, shown);
    AppFixture f;
    DrivenTicker *clock = nullptr;
    f.program().part<ViewerPart>().slideTicker = [&clock] {
        auto made = std::make_unique<DrivenTicker>(false);
        clock = made.get();
        return made;
    };
    // Camera photos, each with its small preview, large enough to take a while to decode.
    const QString album = f.home.makeFolder(u"prefetch"_s);
    QStringList paths;
    for (int i = 0; i < 5; ++i) {
        // 2400 by 1800 JPEGs with a 160 by 120 embedded preview keep neighbour decodes running
        // while the steps arrive.
        const QImage photo = PictureMaker::photo(QSize(2400, 1800), i);
        paths << album + u"/c%1.jpg"_s.arg(i);
        QVERIFY(CraftedPictures::writeCameraJpeg(
            paths.last(),
            photo,
            photo.scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    }
    frmChildMain *page = f.openFolderPage(album);
    QVERIFY(page);
    page->imX_DblClick(2);
    frmBlank *viewer = onlyViewer(f);
    QVERIFY(viewer && clock);
    // The same hint is used to ask the prefetch about pending decodes and to build the reference
    // image below.
    const QSize hint = ViewerRules::decodeHint(viewer->viewerTwips());

    // Steps follow one another with no waiting, so they land while the neighbours are still
    // decoding.
    for (const QString &step : std::as_const(steps)) {
        if (step == u"tick"_s) {
            clock->tick();
        } else {
            click(viewer, step);
        }
    }

    QCOMPARE(f.state().ViewerPhotoIndex, shown);
    QVERIFY(viewer->pnlPicInfo()->text().startsWith(
        u"Name:- c%1.jpg   |   Size:- 1800 x 2400"_s.arg(shown)));
    QCOMPARE(viewer->picture().path(), paths.at(shown));
    // Once every decode has ended, the photo shown is the one stepped to, decoded at the size
    // shown, whatever arrived meanwhile; the prefetch holds no more than its bound.
    const auto busy = [&] {
        // Busy while any of the five files has a decode pending at the viewer's hint.
        return std::any_of(paths.begin(), paths.end(), [&](const QString &p) {
            return viewer->prefetch().isDecoding(p, hint);
        });
    };
    QTRY_VERIFY(!busy());
    QVERIFY(!viewer->picture().isAwaitingDecode());
    QCOMPARE(viewer->picture().path(), paths.at(shown));
    ImageMan expected;
    // A separate decode of the stepped-to file at the same hint; pixel equality shows the shown
    // image is not a late-arriving neighbour.
    QVERIFY(expected.setPicture(paths.at(shown), hint));
    QCOMPARE(viewer->picture().engine().image(), expected.image());
    QVERIFY(viewer->prefetch().heldCount() <= ViewerPrefetch::kMaxHeld);

    // Closing the viewer while its neighbours decode is safe.
    click(viewer, u"cmdPrevious"_s);
    viewer->parentWidget()->close();
    QTRY_VERIFY(viewers(f).isEmpty());
}

void TestViewerFlow::filtersAddUpAndResetRestoresTheFile()
{
    AppFixture f;
    frmChildMain *page = pageWithPhoto(f, u"fx"_s, u"f.jpg"_s, QSize(400, 300));
    QVERIFY(page);
    page->imX_DblClick(0);
    frmBlank *viewer = onlyViewer(f);
    QVERIFY(viewer);
    const QImage original = viewer->picture().engine().image();
    QComboBox *filters = viewer->cboFilter();
    QCOMPARE(filters->count(), 6);

    viewer->sliderBrightness()->setValue(120);
    QVERIFY(viewer->picture().engine().image() != original);
    filters->setCurrentIndex(2); // Blur
    // QComboBox::activated is emitted only on user interaction, not by setCurrentIndex, so the
    // test emits it itself.
    Q_EMIT filters->activated(2);
    const QImage blurred = viewer->picture().engine().image();
    filters->setCurrentIndex(3); // Emboss, on top of the blur
    Q_EMIT filters->activated(3);
    // Comparing against the blurred image, not the original, shows that Emboss applies on top of
    // Blur.
    QVERIFY(viewer->picture().engine().image() != blurred);

    filters->setCurrentIndex(0); // Reset
    Q_EMIT filters->activated(0);
    // Reset restores the original decode exactly, puts brightness at 0 and contrast at
    // ImageMan::kNeutralContrast, and clears every effect.
    QCOMPARE(viewer->picture().engine().image(), original);
    QCOMPARE(viewer->sliderBrightness()->value(), 0);
    QCOMPARE(viewer->sliderContrast()->value(), ImageMan::kNeutralContrast);
    QVERIFY(!viewer->picture().hasEffects());
}

void TestViewerFlow::rotateSavesThePhotoAndItsThumbnail()
{
    AppFixture f;
    QString path;
    frmChildMain *page = pageWithPhoto(f, u"turn"_s, u"wide.jpg"_s, QSize(640, 480), &path);
    QVERIFY(page);
    // The comment is stored with a charset prefix and read back without it, proving it survives
    // the file being rewritten by the turn.
    QVERIFY(ExivTestData::set(path, {{"Exif.Photo.UserComment", u"charset=Ascii Beach day"_s}}));
    // The size tag is height by width: a 640 by 480 photo reads "480 x 640" and reads "640 x 480"
    // after one turn.
    QCOMPARE(page->model().cell(0).sizeTag, u"480 x 640"_s);
    page->imX_DblClick(0);
    frmBlank *viewer = onlyViewer(f);
    QVERIFY(viewer);
    const QRectF before = viewer->frameTwips();

    click(viewer, u"cmdRotate"_s);

    QCOMPARE(uprightSize(path), QSize(480, 640));
    QCOMPARE(ExivTestData::get(path, "Exif.Photo.UserComment"), u"Beach day"_s);
    QCOMPARE(page->model().cell(0).sizeTag, u"640 x 480"_s);
    QCOMPARE(viewer->frameTwips().size(), before.size().transposed());

    // A second quarter turn gives the original frame shape and upright size back.
    click(viewer, u"cmdRotate"_s); // twice: the frame's first shape again
    QCOMPARE(viewer->frameTwips().size(), before.size());
    QCOMPARE(uprightSize(path), QSize(640, 480));
}

void TestViewerFlow::readOnlyPhotoTurnsOnScreenOnly()
{
    AppFixture f;
    QString path;
    frmChildMain *page = pageWithPhoto(f, u"cd"_s, u"locked.jpg"_s, QSize(320, 200), &path);
    QVERIFY(page);
    const QString album = QFileInfo(path).path();
    page->imX_DblClick(0);
    frmBlank *viewer = onlyViewer(f);
    QVERIFY(viewer);
    // The file is made read-only after the viewer has it open.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
    makeTraversable(f.home.root(), album);
    const QByteArray bytes = readAll(path);
    const QString thumbnailTag = page->model().cell(0).sizeTag;

    // The user of a read-only medium: the turn shows on screen, the file stays.
    QVERIFY(runUnprivileged([&] {
        viewer->cmdRotate_Click();
        return viewer->picture().engine().imageWidth() == 200
            && viewer->picture().engine().imageHeight() == 320 && readAll(path) == bytes
            && page->model().cell(0).sizeTag == thumbnailTag;
    }));
    QCOMPARE(readAll(path), bytes);
}

void TestViewerFlow::openImageShowsTheFilesOwnName()
{
    AppFixture f;
    QString first;
    frmChildMain *page = pageWithPhoto(f, u"album"_s, u"first.jpg"_s, QSize(320, 240), &first);
    QVERIFY(page);
    // A name with non-ASCII letters, a semicolon, a hash and spaces must appear in the info line
    // just as written.
    const QString loose = f.home.makeFolder(u"elsewhere"_s) + u"/Ünïcode; #1.jpg"_s;
    QVERIFY(PictureMaker::writePhoto(loose, QSize(400, 300)));

    f.dialogs.answerOpenFileName(loose);
    QVERIFY(f.run(MainCommand::OpenImage));
    const ScriptedDialogs::Shown asked = f.dialogs.shownOfKind(u"openFileName"_s).constLast();
    // Open Image starts its file dialog in the home folder with jpg as the default suffix.
    QCOMPARE(asked.startFolder, f.home.home());
    QCOMPARE(asked.defaultSuffix, u"jpg"_s);

    frmBlank *viewer = onlyViewer(f);
    QVERIFY(viewer);
    QVERIFY(viewer->isFromFile());
    QVERIFY(viewer->pnlPicInfo()->text().startsWith(
        u"Name:- Ünïcode; #1.jpg   |   Size:- 300 x 400"_s));
    const QString pageTag = page->model().cell(0).sizeTag;
    click(viewer, u"cmdRotate"_s);
    QCOMPARE(uprightSize(loose), QSize(300, 400));
    // Turning a photo opened from a file rewrites only that file; the album page's tag and its
    // photo stay as they were.
    QCOMPARE(page->model().cell(0).sizeTag, pageTag); // the album page is left alone
    QCOMPARE(uprightSize(first), QSize(320, 240));

    // A name that does not exist opens nothing and is logged.
    f.dialogs.answerOpenFileName(f.home.home() + u"/missing.jpg"_s);
    QVERIFY(f.run(MainCommand::OpenImage));
    QCOMPARE(viewers(f).size(), 1);
    QVERIFY(f.home.logText().contains("Error in [MDIMain - imgMnuOpenImage_Click] "));
}

void TestViewerFlow::saveImageAsWritesANewFileOnly()
{
    AppFixture f;
    const QString folder = f.home.makeFolder(u"save"_s);
    const QString photo = folder + u"/big.jpg"_s;
    QVERIFY(PictureMaker::writePhoto(photo, QSize(2400, 1600)));
    f.dialogs.answerOpenFileName(photo);
    QVERIFY(f.run(MainCommand::OpenImage));
    frmBlank *viewer = onlyViewer(f);
    QVERIFY(viewer);
    // A 2400 by 1600 photo is shown reduced, so the save below must go back to the full picture.
    QVERIFY(viewer->picture().engine().isReduced());

    const QString copy = folder + u"/copy.png"_s;
    f.dialogs.answerSaveFileName(copy);
    QVERIFY(f.run(MainCommand::SaveImageAs));
    QCOMPARE(QImageReader(copy).size(), QSize(2400, 1600)); // the full picture, not the shown one

    const QByteArray kept = readAll(photo);
    // Saving over an existing file is refused with a message box, answered OK here; the original
    // bytes stay.
    f.dialogs.answerSaveFileName(photo);
    f.dialogs.answerMessageBox(QMessageBox::Ok);
    QVERIFY(f.run(MainCommand::SaveImageAs));
    QCOMPARE(readAll(photo), kept);
    QCOMPARE(f.dialogs.shownOfKind(u"messageBox"_s).constLast().text, u"File already exists"_s);
}

void TestViewerFlow::photoInformationShowsValuesAndSavesNotes()
{
    AppFixture f;
    // With pauses turned off nothing waits, but each requested pause is still recorded for the
    // check at the end.
    f.program().pauses().setEnabled(false);
    QString path;
    frmChildMain *page = pageWithPhoto(f, u"info"_s, u"cam.jpg"_s, QSize(320, 240), &path);
    QVERIFY(page);
    QVERIFY(ExivTestData::set(path,
                              {{"Exif.Image.Make", u"Canon"_s},
                               {"Exif.Image.XResolution", u"300/1"_s},
                               {"Exif.Photo.UserComment", u"charset=Ascii    "_s}}));

    QHash<QString, QString> shown;
    QString notesShown;
    QString status;
    // The inspector runs while the dialog is exec'd, so it must be queued before the camera click
    // opens it.
    f.dialogs.onExec(ScriptedDialogs::inspect([&](QDialog &dialog) {
        auto *window = qobject_cast<frmEXIFInfo *>(&dialog);
        QVERIFY(window);
        // Each value label is prefixed ":    "; missing tags read "No EXIF Information", and an
        // XResolution of 300/1 reads "300 dpi".
        for (const char *name : {"lblMake", "lblModel", "lblHorizRes", "lblISO"}) {
            shown.insert(QLatin1String(name), window->valueLabel(QLatin1String(name))->text());
        }
        notesShown = window->txtNotes()->toPlainText();
        window->txtNotes()->setPlainText(u"Grandma's 80th & cake"_s);
        click(window, u"cmdSave"_s);
        status = window->lblSaveNotes()->text();
    }));
    page->imgCamera_Click(0);

    QCOMPARE(f.dialogs.execNames().constLast(), u"frmEXIFInfo"_s);
    QCOMPARE(shown.value(u"lblMake"_s), u":    Canon"_s);
    QCOMPARE(shown.value(u"lblModel"_s), u":    No EXIF Information"_s);
    QCOMPARE(shown.value(u"lblHorizRes"_s), u":    300 dpi"_s);
    QCOMPARE(shown.value(u"lblISO"_s), u":    No EXIF Information"_s);
    QCOMPARE(notesShown, QString()); // a comment of blanks is no note
    QCOMPARE(status, u"Your Notes were saved"_s);
    QCOMPARE(ExivTestData::get(path, "Exif.Photo.UserComment"), u"Grandma's 80th & cake"_s);
    // The note writer waited its two seconds on the program's one pause.
    QCOMPARE(f.program().pauses().requested(), QList<int>{2000});
}

void TestViewerFlow::photoInformationOfAnUnreadablePhoto()
{
    AppFixture f;
    f.program().pauses().setEnabled(false);
    QString path;
    frmChildMain *page = pageWithPhoto(f, u"broken"_s, u"ok.jpg"_s, QSize(200, 150), &path);
    QVERIFY(page);
    // The file turns into something the reader cannot read after the page was built.
    QVERIFY(PictureMaker::writeCorrupt(path));
    QString make;
    // Two OK answers are queued: one for the box raised on reading, one for the box raised on
    // saving.
    f.dialogs.answerMessageBox(QMessageBox::Ok);
    f.dialogs.answerMessageBox(QMessageBox::Ok);
    f.dialogs.onExec(ScriptedDialogs::inspect([&](QDialog &dialog) {
        auto *window = qobject_cast<frmEXIFInfo *>(&dialog);
        QVERIFY(window);
        make = window->valueLabel(u"lblMake"_s)->text();
        window->txtNotes()->setPlainText(u"kept"_s);
        click(window, u"cmdSave"_s);
        // A failed save keeps the typed notes and shows no saved status.
        QCOMPARE(window->txtNotes()->toPlainText(), u"kept"_s);
        QCOMPARE(window->lblSaveNotes()->text(), QString());
    }));
    const QByteArray before = readAll(path);
    page->imgCamera_Click(0);

    QCOMPARE(make, u":    No EXIF Information"_s);
    const QList<ScriptedDialogs::Shown> boxes = f.dialogs.shownOfKind(u"messageBox"_s);
    QCOMPARE(boxes.size(), 2); // on reading, and again on saving
    QVERIFY(boxes.first().text.startsWith(u"Error Encountered: "_s));
    // Neither the failed read nor the failed save changed the file.
    QCOMPARE(readAll(path), before);
}

QTEST_MAIN(TestViewerFlow)
#include "tst_viewerflow.moc"
