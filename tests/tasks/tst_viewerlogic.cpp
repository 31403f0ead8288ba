// The viewer's frame rules, texts, effects from the file, turning and saving, slide show.

#include <sys/stat.h>

#include <QColorSpace>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "driventicker.h"
#include "exivtestdata.h"
#include "photoinfo.h"
#include "picturemaker.h"
#include "unprivileged.h"
#include "viewerlogic.h"

using namespace ViewerRules;

namespace {

// A viewer of 1600 x 1000 pixels, in twips.
const QSizeF kViewer(24000, 15000);

// Returns the file's whole contents, or an empty array when the file cannot be opened. The tests
// compare these bytes from before and after a turn to prove the photo on disk was left alone.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Tests the viewer's rules without windows. It covers frame planning in a 24000 x 15000 twip
// viewer (15 twips to a pixel), the info line, effects rebuilt from the file, turning and saving,
// and the slide show driven by a hand-ticked clock.
class TestViewerLogic : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void framesAPhoto_data();
    void framesAPhoto();
    void turningTwiceReturnsTheFrame();
    void aTurnedFrameTallerThanTheViewerIsBroughtDown();
    void infoLineGivesTheEmailVerdict_data();
    void infoLineGivesTheEmailVerdict();
    void viewerAndFirstFrameSizes();
    void resetAfterFiltersRestoresTheFile();
    void slidersStartAgainFromTheFile();
    void turnKeepsTheNoteAndStandsTheJpegUpright();
    void turnWithEffectsSavesThePictureAsShown();
    void readOnlyPhotoTurnsOnScreenOnly();
    void slideShowStepsWithTheClock();
    void stepsThroughTheAlbumByHand();

private:
    // Holds every photo the tests write. It is removed with the test object, and initTestCase
    // stops the run if it could not be made.
    QTemporaryDir m_dir;
};

void TestViewerLogic::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// Each row gives a photo's pixels and the border asked for, then the mode, frame size in twips and
// border expected back. At its own size a photo is 15 twips per pixel; when fitted, it is 9750
// twips high at most.
void TestViewerLogic::framesAPhoto_data()
{
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<int>("border");
    QTest::addColumn<bool>("actual");
    QTest::addColumn<QSizeF>("frame");
    QTest::addColumn<int>("frameBorder");
    // 0.65 of 15000 is 9750 twips high.
    QTest::newRow("small landscape at its own size")
        << QSize(500, 400) << 0 << true << QSizeF(7500, 6000) << 0;
    // At its own size this would be 45000 x 30000 twips, too big, so it is fitted: height 9750,
    // width 9750 x 3/2 = 14625, border 5 kept.
    QTest::newRow("large landscape fitted, shape kept")
        << QSize(3000, 2000) << 5 << false << QSizeF(14625, 9750) << 5;
    // Fitted by height: 9750 high, 9750 x 2/3 = 6500 wide.
    QTest::newRow("portrait fitted by height")
        << QSize(2000, 3000) << 0 << false << QSizeF(6500, 9750) << 0;
    // 270 x 2000 pixels stay 4050 x 30000 twips, twice the viewer's height, because the width is
    // under 280.
    QTest::newRow("narrower than 280 always at its own size")
        << QSize(270, 2000) << 0 << true << QSizeF(4050, 30000) << 0;
    // At its own size, 80 x 200 pixels are 1200 x 3000 twips. The border of 10 asked for is
    // expected back as 3.
    QTest::newRow("tiny photo gets a border of 3")
        << QSize(80, 200) << 10 << true << QSizeF(1200, 3000) << 3;
    // At its own size 649 x 650 pixels are 9735 x 9750 twips, exactly the fitted height. With a
    // border of 20 the plan is expected to be fitted, yet the frame size comes out the same.
    QTest::newRow("border counted against the fit")
        << QSize(649, 650) << 20 << false << QSizeF(9735, 9750) << 20;
}

void TestViewerLogic::framesAPhoto()
{
    QFETCH(QSize, pixels);
    QFETCH(int, border);
    QFETCH(bool, actual);
    QFETCH(QSizeF, frame);
    QFETCH(int, frameBorder);
    // Every row is planned in the same viewer, so all frames share the one centre checked below.
    const FramePlan plan = planFrame(pixels.width(), pixels.height(), kViewer, border);
    QCOMPARE(plan.mode == DisplayMode::ActualSize, actual);
    QCOMPARE(plan.frame.size(), frame);
    QCOMPARE(plan.borderWidth, frameBorder);
    // Centred across, 200 twips above the middle.
    QCOMPARE(plan.frame.center(), QPointF(12000, 7300));
}

void TestViewerLogic::turningTwiceReturnsTheFrame()
{
    // 3000 x 2000 fitted gives the 14625 x 9750 frame of the table above.
    const QRectF first = planFrame(3000, 2000, kViewer, 0).frame;
    const QRectF once = turnedFrame(first, kViewer);
    // Width and height swap; 14625 still fits under the 15000 viewer height, so nothing is shrunk.
    QCOMPARE(once.size(), QSizeF(9750, 14625));
    // A second turn must give back the first rectangle exactly, position included, not only its
    // size.
    QCOMPARE(turnedFrame(once, kViewer), first);
}

void TestViewerLogic::aTurnedFrameTallerThanTheViewerIsBroughtDown()
{
    // A frame 16000 wide and 8000 high turned would stand 16000 high in a 15000 viewer.
    const QRectF turned = turnedFrame(QRectF(0, 0, 16000, 8000), kViewer);
    // The height is brought down to 0.61 of 15000 = 9150 twips.
    QCOMPARE(turned.height(), 0.61 * 15000);
    // The width keeps the turned shape, 8000/16000 of the height: 4575.
    QCOMPARE(turned.width(), 0.61 * 15000 * 0.5);
}

void TestViewerLogic::infoLineGivesTheEmailVerdict_data()
{
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<QString>("line");
    // 600 x 600 is the largest size still in range; one more pixel on either side falls out of it.
    const QString ok = QStringLiteral("This Photo is in the Optimum Email size range.");
    const QString large = QStringLiteral("This Photo is not an optimum email size (to large).");
    QTest::newRow("600 x 600") << QSize(600, 600)
                               << QStringLiteral("Name:- a.jpg   |   Size:- 600 x 600   |   ") + ok;
    // The expected text gives the height first: 601 wide and 400 high reads "400 x 601".
    QTest::newRow("601 wide") << QSize(601, 400)
                              << QStringLiteral("Name:- a.jpg   |   Size:- 400 x 601   |   ")
            + large;
    QTest::newRow("601 high") << QSize(400, 601)
                              << QStringLiteral("Name:- a.jpg   |   Size:- 601 x 400   |   ")
            + large;
}

void TestViewerLogic::infoLineGivesTheEmailVerdict()
{
    QFETCH(QSize, pixels);
    QFETCH(QString, line);
    QCOMPARE(infoLine(QStringLiteral("a.jpg"), pixels.width(), pixels.height()), line);
}

void TestViewerLogic::viewerAndFirstFrameSizes()
{
    // 16800 less the 1800 twips reserved for the panel gives the 15000 height; the width comes
    // back 100 less, 24000.
    const QSizeF viewer = viewerSize(QSizeF(24100, 16800), 1800);
    QCOMPARE(viewer, kViewer);
    // The first frame is 0.65 of 15000 = 9750 high and 1.2 times that, 11700, wide.
    QCOMPARE(initialFrame(viewer).size(), QSizeF(1.2 * 9750, 9750));
    QCOMPARE(filterEntries().size(), 6);
    // The default interval entry reads 3 seconds, the 3000 ms the slide-show test expects from
    // start(3).
    QCOMPARE(intervalEntries().value(kDefaultIntervalIndex), QStringLiteral("3"));
}

void TestViewerLogic::resetAfterFiltersRestoresTheFile()
{
    // A PNG keeps the reference pixels exact, so the image after Reset can be compared pixel for
    // pixel.
    const QString path = m_dir.filePath(QStringLiteral("reset.png"));
    QVERIFY(PictureMaker::writePhoto(path, QSize(120, 80), 2));
    ViewerPicture picture;
    QVERIFY(picture.load(path).ok());
    // Taken straight after loading, as the picture of the file with no effects.
    const QImage fromFile = picture.engine().image();
    QVERIFY(picture.setBrightness(40).ok());
    QVERIFY(picture.selectFilter(QStringLiteral("Blur")).ok());
    QVERIFY(picture.selectFilter(QStringLiteral("Emboss")).ok());
    QVERIFY(picture.hasEffects());
    // Brightness and two filters have stacked on the image, so it no longer matches the file.
    QVERIFY(picture.engine().image() != fromFile);

    // Reset is chosen as a filter entry but clears everything: image, brightness, contrast and the
    // effects flag.
    QVERIFY(picture.selectFilter(QStringLiteral("Reset")).ok());
    QCOMPARE(picture.engine().image(), fromFile);
    QCOMPARE(picture.brightness(), 0);
    QCOMPARE(picture.contrast(), ImageMan::kNeutralContrast);
    QVERIFY(!picture.hasEffects());
}

void TestViewerLogic::slidersStartAgainFromTheFile()
{
    const QString path = m_dir.filePath(QStringLiteral("sliders.png"));
    // A separate file so the effects here do not touch the other test's photo.
    QVERIFY(PictureMaker::writePhoto(path, QSize(90, 60), 4));
    ViewerPicture picture;
    QVERIFY(picture.load(path).ok());
    QVERIFY(picture.setBrightness(60).ok());
    const QImage once = picture.engine().image();
    // The same value again: not twice as bright.
    QVERIFY(picture.selectFilter(QStringLiteral("Sharpen")).ok());
    QVERIFY(picture.setBrightness(60).ok());
    // The result equals the image from before Sharpen, so a slider rebuilds from the file and
    // drops the filter as well as the earlier brightness.
    QCOMPARE(picture.engine().image(), once);

    // Contrast discards the brightness: the same as contrast alone on the file.
    QVERIFY(picture.setContrast(80).ok());
    // A fresh engine on the same file is the reference for contrast 80 with nothing before it.
    ImageMan alone;
    QVERIFY(alone.setPicture(path).ok());
    QVERIFY(alone.adjustContrast(80).ok());
    QCOMPARE(picture.engine().image(), alone.image());
}

void TestViewerLogic::turnKeepsTheNoteAndStandsTheJpegUpright()
{
    // The name holds spaces, shell-special characters and a non-ASCII letter. The turn and the
    // metadata writes must carry such a path through unchanged.
    const QString path = m_dir.filePath(QStringLiteral("Tom & Jerry; #1 été.jpg"));
    QVERIFY(PictureMaker::writePhoto(path, QSize(64, 48), 9));
    QVERIFY(WriteEXIFInfoToFile(path, QStringLiteral("Beach, day one"), ErrorLog()).ok);
    // EXIF orientation 6 makes the stored 64 x 48 picture display as a portrait.
    QVERIFY(ExivTestData::set(path, {{"Exif.Image.Orientation", QStringLiteral("6")}}));

    ViewerPicture picture;
    QVERIFY(picture.load(path).ok());
    // With no effects the turn can be lossless. The note must survive, and the orientation is
    // reset to 1 as the pixels themselves are turned.
    const Result<ViewerPicture::TurnOutcome> turned = picture.turnAndSave();
    QVERIFY(turned.ok());
    QVERIFY(turned.value().saved);
    QVERIFY(turned.value().lossless);
    QCOMPARE(ExivTestData::get(path, "Exif.Photo.UserComment"), QStringLiteral("Beach, day one"));
    QCOMPARE(ExivTestData::get(path, "Exif.Image.Orientation"), QStringLiteral("1"));
    // Stored landscape, shown upright as portrait, turned once more: landscape, upright.
    QCOMPARE(QImage(path).size(), QSize(64, 48));
}

void TestViewerLogic::turnWithEffectsSavesThePictureAsShown()
{
    const QString path = m_dir.filePath(QStringLiteral("effects.jpg"));
    QImage source = PictureMaker::photo(QSize(100, 60), 11);
    // An Adobe RGB space is embedded as an ICC profile, which the save after the turn must keep.
    source.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    QVERIFY(source.save(path, "JPG", 90));
    QVERIFY(WriteEXIFInfoToFile(path, QStringLiteral("kept"), ErrorLog()).ok);
    const QByteArray profile = QImage(path).colorSpace().iccProfile();
    QVERIFY(!profile.isEmpty());
    ViewerPicture picture;
    QVERIFY(picture.load(path).ok());
    // Brightness 120 is an effect, so the turn must re-encode the picture as shown instead of
    // turning the JPEG losslessly.
    QVERIFY(picture.setBrightness(120).ok());
    const Result<ViewerPicture::TurnOutcome> turned = picture.turnAndSave();
    QVERIFY(turned.ok());
    QVERIFY(turned.value().saved);
    QVERIFY(!turned.value().lossless);
    const QImage saved(path);
    // The stored 100 x 60 is turned to 60 x 100.
    QCOMPARE(saved.size(), QSize(60, 100));
    // Point (30, 50) is the centre of the turned picture; the lightness proves the brightness was
    // saved into it.
    QVERIFY(QColor(saved.pixel(30, 50)).lightness() > 100);
    QCOMPARE(ExivTestData::get(path, "Exif.Photo.UserComment"), QStringLiteral("kept"));
    QCOMPARE(saved.colorSpace().iccProfile(), profile);
    // After the save the file holds the effects, so the picture no longer counts them as pending.
    QVERIFY(!picture.hasEffects());
}

void TestViewerLogic::readOnlyPhotoTurnsOnScreenOnly()
{
    const QString folder = m_dir.filePath(QStringLiteral("cd"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/locked.jpg");
    QVERIFY(PictureMaker::writePhoto(path, QSize(64, 48), 1));
    // Read-only for everyone, but root ignores these bits, hence the unprivileged run below.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
    // The unprivileged user must be able to reach the file through the temporary folders to load
    // it.
    makeTraversable(m_dir.path(), folder);
    const QByteArray before = readAll(path);

    // The check runs as another user. The lambda only returns a verdict, because QVERIFY cannot be
    // used inside it.
    const bool ok = runUnprivileged([&] {
        ViewerPicture picture;
        if (!picture.load(path).ok()) {
            return false;
        }
        const Result<ViewerPicture::TurnOutcome> turned = picture.turnAndSave();
        // A print or a copy of it shows the turn that could not be saved.
        const Result<ImageMan> full = picture.fullSizePicture();
        // Not saved, yet the picture on screen and the full-size copy for print are both turned:
        // 64 x 48 becomes 48 x 64.
        return turned.ok() && !turned.value().saved && picture.engine().imageWidth() == 48
            && picture.engine().imageHeight() == 64 && full.ok() && full.value().imageWidth() == 48
            && full.value().imageHeight() == 64;
    });
    QVERIFY(ok);
    // Byte for byte the file is as before the turn.
    QCOMPARE(readAll(path), before);
}

void TestViewerLogic::slideShowStepsWithTheClock()
{
    // The show takes ownership of the ticker; the raw pointer stays so the test can fire ticks by
    // hand.
    auto owned = std::make_unique<DrivenTicker>(false);
    DrivenTicker *clock = owned.get();
    QList<int> shown;
    // Arguments in order: the clock, the album's photo count (3), and a callback recording each
    // index shown.
    SlideShow show(
        std::move(owned),
        [] {
            return 3;
        },
        [&shown](int i) {
            shown.append(i);
        });

    // Starting with 3 seconds sets the clock to 3000 ms and runs it. Nothing is shown before the
    // first tick.
    show.start(3);
    QCOMPARE(show.status(), QStringLiteral("Playing.."));
    QCOMPARE(clock->interval(), 3000);
    QVERIFY(clock->isRunning());
    QStringList statuses;
    // Three ticks show photos 0 to 2. The fourth finds no photo left, stops the clock and sets the
    // interval to 0.
    for (int i = 0; i < 4; ++i) {
        clock->tick();
        statuses.append(show.status());
    }
    QCOMPARE(statuses,
             QStringList({QStringLiteral("Photo 1 of 3"),
                          QStringLiteral("Photo 2 of 3"),
                          QStringLiteral("Photo 3 of 3"),
                          QStringLiteral("Finished")}));
    QCOMPARE(shown, QList<int>({0, 1, 2}));
    QVERIFY(!clock->isRunning());
    QCOMPARE(show.intervalMs(), 0);

    // Play after the end does not start the show again.
    show.play();
    // Play after the end changes the status text but leaves the clock stopped.
    QCOMPARE(show.status(), QStringLiteral("Playing..."));
    QVERIFY(!clock->isRunning());

    // Starting again after Finished is allowed, with a new interval of 2 seconds.
    show.start(2);
    clock->tick();
    // Pause stops the clock, and play runs it again from where it stood.
    show.pause();
    QCOMPARE(show.status(), QStringLiteral("Paused"));
    QVERIFY(!clock->isRunning());
    show.play();
    QVERIFY(clock->isRunning());
    // Changing the interval while playing takes effect on the running clock at once: 5 seconds is
    // 5000 ms.
    show.setIntervalSeconds(5);
    QCOMPARE(clock->interval(), 5000);
    // Stop puts the index back to 0 as well as stopping.
    show.stop();
    QCOMPARE(show.status(), QStringLiteral("Stopped"));
    QCOMPARE(show.index(), 0);
}

void TestViewerLogic::stepsThroughTheAlbumByHand()
{
    QList<int> shown;
    SlideShow show(
        std::make_unique<DrivenTicker>(false),
        [] {
            return 3;
        },
        [&shown](int i) {
            shown.append(i);
        });
    // Jumping to an index by hand does not itself call the show callback.
    show.setIndex(0);
    // At the first photo Previous does nothing, so no callback fires.
    show.previous();
    QVERIFY(shown.isEmpty());
    show.next();
    show.previous();
    // Next shows index 1 and Previous index 0, each through the callback.
    QCOMPARE(shown, QList<int>({1, 0}));
    QCOMPARE(show.status(), QStringLiteral("Photo 2 of 3"));

    // Just after Slide Show nothing is shown yet: Previous must not step before the album.
    show.start(2);
    // start leaves the index at -1, before the first photo.
    show.previous();
    // Previous must not move below -1 to a photo outside the album.
    QCOMPARE(show.index(), -1);
    show.next();
    // From -1 Next shows the first photo, index 0.
    QCOMPARE(shown.last(), 0);
}

QTEST_GUILESS_MAIN(TestViewerLogic)
#include "tst_viewerlogic.moc"
