#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include "craftedpictures.h"
#include "imageman.h"
#include "picturemaker.h"

using namespace Qt::StringLiterals;

namespace {

/// Where a marker block is found in an upright picture.
enum class Corner { TopLeft, TopRight, BottomRight, BottomLeft };

// A card of base colour with a yellow block in its stored top-left corner and a magenta block
// in its stored top-right corner, so every turn and mirror can be told apart.
QImage card(QSize size, QColor base)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(base);
    const int bw = size.width() / 3;
    const int bh = size.height() / 3;
    for (int y = 0; y < bh; ++y) {
        for (int x = 0; x < bw; ++x) {
            img.setPixel(x, y, qRgb(255, 255, 0));
            img.setPixel(size.width() - 1 - x, y, qRgb(255, 0, 255));
        }
    }
    return img;
}

QPoint sample(QSize size, Corner corner)
{
    const int dx = size.width() / 6;
    const int dy = size.height() / 6;
    switch (corner) {
    case Corner::TopLeft:
        return {dx, dy};
    case Corner::TopRight:
        return {size.width() - 1 - dx, dy};
    case Corner::BottomRight:
        return {size.width() - 1 - dx, size.height() - 1 - dy};
    case Corner::BottomLeft:
        return {dx, size.height() - 1 - dy};
    }
    return {};
}

bool near(QRgb c, QRgb want)
{
    return qAbs(qRed(c) - qRed(want)) < 60 && qAbs(qGreen(c) - qGreen(want)) < 60
        && qAbs(qBlue(c) - qBlue(want)) < 60;
}

bool colourAt(const QImage &img, Corner corner, QRgb want)
{
    return near(img.pixel(sample(img.size(), corner)), want);
}

QRgb centre(const QImage &img)
{
    return img.pixel(img.width() / 2, img.height() / 2);
}

const QRgb kYellow = qRgb(255, 255, 0);
const QRgb kMagenta = qRgb(255, 0, 255);
const QRgb kPhotoRed = qRgb(200, 30, 30);

/// What an editor did to the photo after the camera wrote it, or what happened to its preview.
enum class Edit { None, Grey, Mirror, Brighten, CutShort, Scramble };

QImage edited(const QImage &photo, Edit edit)
{
    switch (edit) {
    case Edit::Grey:
        return photo.convertToFormat(QImage::Format_Grayscale8)
            .convertToFormat(QImage::Format_RGB32);
    case Edit::Mirror:
        return photo.mirrored(true, false);
    case Edit::Brighten: {
        QImage out = photo;
        for (int y = 0; y < out.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
            for (int x = 0; x < out.width(); ++x) {
                const QRgb c = line[x];
                line[x] = qRgb(qMin(255, qRed(c) + 45),
                               qMin(255, qGreen(c) + 45),
                               qMin(255, qBlue(c) + 45));
            }
        }
        return out;
    }
    default:
        return photo;
    }
}

} // namespace

Q_DECLARE_METATYPE(Corner)
Q_DECLARE_METATYPE(Edit)

class TestThumbnailSource : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString file(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void orientationOnDecode_data();
    void orientationOnDecode();
    void embeddedPreview_data();
    void embeddedPreview();
    void hostilePictures_data();
    void hostilePictures();
    void aVideoBoxThatLoopsTheMetadataReaderIsRefused();
};

void TestThumbnailSource::orientationOnDecode_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<Corner>("yellow"); // where the stored top-left corner shows
    QTest::addColumn<Corner>("magenta"); // where the stored top-right corner shows

    QTest::newRow("1 as stored") << 1 << Corner::TopLeft << Corner::TopRight;
    QTest::newRow("2 mirrored") << 2 << Corner::TopRight << Corner::TopLeft;
    QTest::newRow("3 upside down") << 3 << Corner::BottomRight << Corner::BottomLeft;
    QTest::newRow("4 flipped") << 4 << Corner::BottomLeft << Corner::BottomRight;
    QTest::newRow("5 transposed") << 5 << Corner::TopLeft << Corner::BottomLeft;
    QTest::newRow("6 turned right") << 6 << Corner::TopRight << Corner::BottomRight;
    QTest::newRow("7 transversed") << 7 << Corner::BottomRight << Corner::TopRight;
    QTest::newRow("8 turned left") << 8 << Corner::BottomLeft << Corner::TopLeft;
}

// Every decode turns the photo upright, and every measurement speaks of the upright picture.
void TestThumbnailSource::orientationOnDecode()
{
    QFETCH(int, orientation);
    QFETCH(Corner, yellow);
    QFETCH(Corner, magenta);

    const QSize stored(640, 320);
    const QSize upright = orientation >= 5 ? stored.transposed() : stored;
    const QString path = file(u"turned-%1.jpg"_s.arg(orientation));
    QVERIFY(
        CraftedPictures::writeCameraJpeg(path, card(stored, QColor(kPhotoRed)), {}, orientation));

    ImageMan im;
    QVERIFY(im.setPicture(path).ok());
    QCOMPARE(QSize(im.imageWidth(), im.imageHeight()), upright);
    QCOMPARE(im.image().size(), upright);
    QVERIFY(colourAt(im.image(), yellow, kYellow));
    QVERIFY(colourAt(im.image(), magenta, kMagenta));

    // Saved upright: read back, it shows the same way and measures the same.
    im.setSaveOptions(u"APPEND = OFF\rOVERWRITE = ON\r"_s);
    const QString saved = file(u"saved-%1.jpg"_s.arg(orientation));
    QVERIFY(im.saveAs(saved).ok());
    ImageMan back;
    QVERIFY(back.setPicture(saved).ok());
    QCOMPARE(back.image().size(), upright);
    QVERIFY(colourAt(back.image(), yellow, kYellow));

    // The reduced decode: the hint is met in upright directions, sizes stay the photo's.
    QVERIFY(im.setPicture(path, QSize(40, 40)).ok());
    QVERIFY(im.isReduced());
    QCOMPARE(QSize(im.imageWidth(), im.imageHeight()), upright);
    QCOMPARE(im.image().size(), upright / 8);
    QVERIFY(colourAt(im.image(), yellow, kYellow));
    QVERIFY(colourAt(im.image(), magenta, kMagenta));
}

void TestThumbnailSource::embeddedPreview_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("preview"); // invalid: the file has no EXIF at all
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<int>("orientation"); // 0: none recorded
    QTest::addColumn<QSize>("recorded"); // PixelXDimension x PixelYDimension; invalid: none
    QTest::addColumn<bool>("fromPreview");

    const QSize frame(1600, 1200);
    const QSize small(160, 120);
    QTest::newRow("fitting preview") << frame << small << Edit::None << 0 << QSize() << true;
    QTest::newRow("recorded size equals the frame")
        << frame << small << Edit::None << 0 << frame << true;
    QTest::newRow("aspect 0.8 % off")
        << frame << QSize(160, 121) << Edit::None << 0 << QSize() << true;
    QTest::newRow("aspect 1.6 % off, decoded")
        << frame << QSize(160, 122) << Edit::None << 0 << QSize() << false;
    QTest::newRow("cropped photo, old preview, decoded")
        << QSize(1200, 1200) << small << Edit::None << 0 << QSize() << false;
    QTest::newRow("resized photo, old recorded size, decoded")
        << frame << small << Edit::None << 0 << QSize(3200, 2400) << false;
    QTest::newRow("preview smaller than the box, decoded")
        << frame << QSize(80, 60) << Edit::None << 0 << QSize() << false;
    QTest::newRow("orientation 6 with a preview")
        << frame << small << Edit::None << 6 << QSize() << true;
    QTest::newRow("no exif, decoded") << frame << QSize() << Edit::None << 0 << QSize() << false;
    QTest::newRow("preview cut short, decoded")
        << frame << small << Edit::CutShort << 0 << QSize() << false;
    // An editor kept the camera's preview and the recorded size: same size, same aspect.
    QTest::newRow("photo made grey, colour preview, decoded")
        << frame << small << Edit::Grey << 0 << frame << false;
    QTest::newRow("photo mirrored, decoded")
        << frame << small << Edit::Mirror << 0 << frame << false;
    QTest::newRow("photo brightened, decoded")
        << frame << small << Edit::Brighten << 0 << frame << false;
    QTest::newRow("photo made grey, turned, decoded")
        << frame << small << Edit::Grey << 6 << frame << false;
    QTest::newRow("preview data scrambled, markers intact, decoded")
        << frame << small << Edit::Scramble << 0 << frame << false;
}

// The thumbnail path takes the camera's own preview only when it shows the same picture.
void TestThumbnailSource::embeddedPreview()
{
    QFETCH(QSize, frame);
    QFETCH(QSize, preview);
    QFETCH(Edit, edit);
    QFETCH(int, orientation);
    QFETCH(QSize, recorded);
    QFETCH(bool, fromPreview);

    // The preview shows the camera's picture; the file holds it as edited.
    const QImage original = card(frame, QColor(kPhotoRed));
    const QImage photo = edited(original, edit);
    const QString path = file(QString::fromLatin1(QTest::currentDataTag()) + u".jpg"_s);
    QVERIFY(CraftedPictures::writeCameraJpeg(path, photo, {}));
    if (preview.isValid()) {
        CraftedPictures::CameraExif exif;
        exif.preview = PictureMaker::jpegBytes(card(preview, QColor(kPhotoRed)), 92);
        if (edit == Edit::CutShort) {
            exif.preview.chop(exif.preview.size() / 3); // scan data cut short, no end marker
        } else if (edit == Edit::Scramble) {
            exif.preview = CraftedPictures::scrambledScan(exif.preview);
        }
        exif.orientation = orientation;
        exif.recordedPixels = recorded;
        QVERIFY(CraftedPictures::addCameraExif(path, exif));
    }
    const QSize upright = orientation >= 5 ? frame.transposed() : frame;
    const QImage shown = orientation == 6 ? photo.transformed(QTransform().rotate(90)) : photo;
    const QSize hint(147, 147);

    ImageMan im;
    QVERIFY(im.setThumbnailPicture(path, hint, 98).ok());
    QCOMPARE(im.isFromPreview(), fromPreview);
    QCOMPARE(QSize(im.imageWidth(), im.imageHeight()), upright);
    QVERIFY(im.isReduced());
    // What is held shows the photo as it is now, upright.
    QVERIFY(near(centre(im.image()), centre(shown)));
    for (const Corner corner : {Corner::TopLeft, Corner::TopRight, Corner::BottomLeft}) {
        QVERIFY(near(im.image().pixel(sample(im.image().size(), corner)),
                     shown.pixel(sample(shown.size(), corner))));
    }
    if (fromPreview) {
        QCOMPARE(im.image().size(), orientation >= 5 ? preview.transposed() : preview);
        // Never saved over the photo; fitted into a thumbnail box like any picture.
        im.setSaveOptions(u"APPEND = OFF\rOVERWRITE = ON\r"_s);
        QVERIFY(!im.saveAs(path).ok());
        QVERIFY(im.fitInto(QSize(98, 98)).ok());
        QVERIFY(near(centre(im.image()), kPhotoRed));
    } else {
        QCOMPARE(im.image().size(), upright / 8);
    }

    // Turned off, the photo itself is decoded.
    QVERIFY(im.setThumbnailPicture(path, hint, 0).ok());
    QVERIFY(!im.isFromPreview());
    QVERIFY(near(centre(im.image()), centre(shown)));
}

void TestThumbnailSource::hostilePictures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("thumbnailed"); // else refused as undecodable

    // Tiny on disk, 16000 x 16000 when decoded whole.
    QTest::newRow("gif screen") << u"screen.gif"_s << false;
    QTest::newRow("png") << u"wide.png"_s << true;
    QTest::newRow("tiff g4") << u"wide.tif"_s << true;
    QTest::newRow("progressive jpeg") << u"claims.jpg"_s << false;
}

// On the thumbnail path a hostile picture is either shrunk while streaming or refused from its
// header; no whole frame is decoded.
void TestThumbnailSource::hostilePictures()
{
    QFETCH(QString, name);
    QFETCH(bool, thumbnailed);

    const int side = 16000;
    const QString path = file(name);
    if (name.endsWith(u".gif"_s)) {
        QVERIFY(CraftedPictures::writeGifScreenBomb(path, side, side));
        QCOMPARE(QFileInfo(path).size(), 35);
    } else if (name.endsWith(u".png"_s)) {
        QVERIFY(CraftedPictures::writePngBomb(path, side, side));
    } else if (name.endsWith(u".tif"_s)) {
        QVERIFY(CraftedPictures::writeTiffBomb(path, side, side));
    } else {
        QVERIFY(CraftedPictures::writeJpegBomb(path,
                                               side,
                                               side,
                                               CraftedPictures::JpegScan::Progressive));
    }
    QVERIFY(QFileInfo(path).size() < 100 * 1024);

    ImageMan im;
    const Result<void> r = im.setThumbnailPicture(path, QSize(147, 147), 98);
    if (!thumbnailed) {
        QVERIFY(!r.ok());
        QCOMPARE(r.failure().number, 32500L);
        QVERIFY(im.isEmpty());
        return;
    }
    QVERIFY(r.ok());
    QCOMPARE(QSize(im.imageWidth(), im.imageHeight()), QSize(side, side));
    QVERIFY(im.image().width() >= 147 && im.image().width() <= 160);
    QVERIFY(near(centre(im.image()), qRgb(255, 255, 255)));
    QVERIFY(im.fitInto(QSize(98, 98)).ok());
    QCOMPARE(im.image().size(), QSize(98, 98));
}

// A PCX signature in front of a QuickTime "ftyp crx" box: the metadata library's video reader went
// round for ever on it, and the thumbnail with it. It is refused at once now, as any file that is
// no picture.
void TestThumbnailSource::aVideoBoxThatLoopsTheMetadataReaderIsRefused()
{
    const QByteArray bytes =
        QByteArray::fromBase64("CgUBCGZ0eXBjcnggbXNmMQAABAQEBATGYXZpZgTr6+vr6+vra+vr6+vr6+"
                               "sIAOsaYOrr6+sAAAAAiVBORwAAABkAAAAA"
                               "AAAAAAAAAAAAAAAAAAAfHx4fHx8fHx8fHx8fHx8fHx8fHx8fHx8fHx8fHx8A///////"
                               "//38AAB8AAAAAAAAAAFQAU1NTU1NT"
                               "U1NTUyHQ");
    QCOMPARE(bytes.size(), 147);
    const QString path = file(u"loop.pcx"_s);
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(bytes), bytes.size());
    out.close();

    ImageMan im;
    QVERIFY(!im.setThumbnailPicture(path, QSize(147, 147), 98).ok());
    QVERIFY(im.isEmpty());
}

QTEST_GUILESS_MAIN(TestThumbnailSource)
#include "tst_thumbnailsource.moc"
