#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include "cataloguebuilder.h"
#include "craftedpictures.h"
#include "imageman.h"
#include "libraryfixture.h"
#include "picturemaker.h"
#include "settingsstore.h"

using namespace Qt::StringLiterals;

namespace {

QImage flat(QSize size, QRgb colour)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

bool near(QRgb c, QRgb want)
{
    return qAbs(qRed(c) - qRed(want)) < 60 && qAbs(qGreen(c) - qGreen(want)) < 60
        && qAbs(qBlue(c) - qBlue(want)) < 60;
}

const QRgb kPhotoRed = qRgb(200, 30, 30);

// The photo with a yellow block in its top-left corner, so that a mirror shows.
QImage marked(QImage img)
{
    for (int y = 0; y < img.height() / 3; ++y) {
        for (int x = 0; x < img.width() / 3; ++x) {
            img.setPixel(x, y, qRgb(255, 255, 0));
        }
    }
    return img;
}

// An XMP packet in a namespace of its own (one per n) put in front of the JPEG's other segments.
bool addXmp(const QString &path, int n)
{
    const QByteArray ns = "http://example.org/editor/" + QByteArray::number(n) + "/";
    const QByteArray prefix = "ed" + QByteArray::number(n);
    const QByteArray packet =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
        "xmlns:"
        + prefix + "=\"" + ns + "\" " + prefix + ":Tool=\"retouch " + QByteArray::number(n)
        + "\"/></rdf:RDF></x:xmpmeta>";
    const QByteArray body = QByteArray("http://ns.adobe.com/xap/1.0/", 29) + packet;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    QByteArray jpeg = file.readAll();
    file.close();
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xFF));
    jpeg.insert(2, segment + body);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(jpeg) == jpeg.size();
}

// photo written at path as a camera writes it, with exif's preview and recorded size.
bool addExif(const QString &path, const QImage &photo, const CraftedPictures::CameraExif &exif)
{
    return CraftedPictures::writeCameraJpeg(path, photo, {})
        && CraftedPictures::addCameraExif(path, exif);
}

/// A stored thumbnail as the catalogue page reads it back.
struct Stored
{
    QSize size;
    QString format;
    QRgb centre = 0;
    bool endsWithZero = false;
};

Stored readStored(const QByteArray &bytes)
{
    Stored s;
    s.endsWithZero = bytes.endsWith('\0');
    ImageMan engine;
    if (engine.loadFromMemory(bytes)) {
        s.size = QSize(engine.imageWidth(), engine.imageHeight());
        s.format = engine.formatName();
        s.centre = engine.image().pixel(s.size.width() / 2, s.size.height() / 2);
    }
    return s;
}

} // namespace

class TestBuilderPreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The catalogue's thumbnail of a camera photo comes from the camera's preview, made exactly
    // as the photo's own would be (box, format, closing zero byte), when the preview still shows
    // the photo; a photo edited after the camera wrote it, or a damaged preview, gets exactly the
    // thumbnail decoding gives. win.ini turns previews off.
    void thumbnailsFromTheCameraPreview()
    {
        struct Photo
        {
            QString name;
            bool fromPreview;
        };
        const QList<Photo> photos{{u"landscape.jpg"_s, true},
                                  {u"turned.jpg"_s, true},
                                  {u"no preview.jpg"_s, false},
                                  {u"broken preview.jpg"_s, false},
                                  {u"made grey.jpg"_s, false},
                                  {u"mirrored.jpg"_s, false},
                                  {u"scrambled preview.jpg"_s, false}};
        QList<QList<Stored>> runs;
        QList<QList<QByteArray>> bytes;
        for (const bool usePreview : {true, false}) {
            LibraryFixture f;
            const SettingsStore settings(f.home.iniPath());
            settings.WriteWinIniSetting(SettingsStore::kSection,
                                        u"usepreview"_s,
                                        usePreview ? u"1"_s : u"0"_s);
            f.context = LibraryContext::fromStartup(f.home.values(), settings);
            QCOMPARE(f.context.usePreview, usePreview);

            const QString album = f.makeAlbum(u"camera"_s);
            const QImage photo = marked(flat(QSize(1600, 1200), kPhotoRed));
            const QImage preview =
                photo.scaled(QSize(160, 120), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            QVERIFY(CraftedPictures::writeCameraJpeg(album + u"/landscape.jpg"_s, photo, preview));
            QVERIFY(CraftedPictures::writeCameraJpeg(album + u"/turned.jpg"_s, photo, preview, 6));
            QVERIFY(CraftedPictures::writeCameraJpeg(album + u"/no preview.jpg"_s, photo, {}, 1));
            CraftedPictures::CameraExif exif;
            exif.recordedPixels = photo.size();
            exif.preview = PictureMaker::jpegBytes(preview, 92);
            exif.preview.chop(exif.preview.size() / 3);
            QVERIFY(addExif(album + u"/broken preview.jpg"_s, photo, exif));
            exif.preview = PictureMaker::jpegBytes(preview, 92);
            const QImage grey = photo.convertToFormat(QImage::Format_Grayscale8)
                                    .convertToFormat(QImage::Format_RGB32);
            QVERIFY(addExif(album + u"/made grey.jpg"_s, grey, exif));
            QVERIFY(addExif(album + u"/mirrored.jpg"_s, photo.mirrored(true, false), exif));
            exif.preview = CraftedPictures::scrambledScan(exif.preview);
            QVERIFY(addExif(album + u"/scrambled preview.jpg"_s, photo, exif));

            for (const Photo &p : photos) {
                QVERIFY(
                    ResizeAndWriteImagesToDatabase(f.context, album, p.name, false, false).ok());
            }
            const QList<StoredRecord> records = f.records();
            QCOMPARE(records.size(), photos.size());
            QList<Stored> run;
            QList<QByteArray> stored;
            for (const StoredRecord &r : records) {
                run.append(readStored(r.Image));
                stored.append(r.Image);
            }
            runs.append(run);
            bytes.append(stored);
            QCOMPARE(f.logText(), QString());
            qunsetenv("XDG_CONFIG_HOME");
        }

        const QList<Stored> &withPreviews = runs.at(0);
        const QList<Stored> &decoded = runs.at(1);
        for (int i = 0; i < photos.size(); ++i) {
            const QByteArray name = photos.at(i).name.toUtf8();
            QCOMPARE(withPreviews.at(i).size, decoded.at(i).size);
            QCOMPARE(withPreviews.at(i).format, u"JPG"_s);
            QCOMPARE(decoded.at(i).format, u"JPG"_s);
            QVERIFY2(withPreviews.at(i).endsWithZero && decoded.at(i).endsWithZero, name);
            // Made from other pixels, or exactly the decoded photo's thumbnail.
            QVERIFY2((bytes.at(0).at(i) != bytes.at(1).at(i)) == photos.at(i).fromPreview, name);
            QVERIFY2(near(withPreviews.at(i).centre, decoded.at(i).centre), name);
        }
        QVERIFY(near(decoded.at(0).centre, kPhotoRed));
        QCOMPARE(qRed(decoded.at(4).centre), qBlue(decoded.at(4).centre)); // the grey photo
        QCOMPARE(withPreviews.at(0).size, QSize(98, 74));
        // Upright: 1200 x 1600 gives k = 16, box 75 x 100.
        QCOMPARE(withPreviews.at(1).size, QSize(75, 100));
    }

    // Workers read the photos' metadata side by side, and XMP in a namespace the metadata
    // library has not seen yet makes it register that namespace while it parses: the library's
    // registry is locked for that (ThreadSanitizer, in the sanitizer run, sees any race here).
    void workersReadTheirOwnXmpSideBySide()
    {
        LibraryFixture f(4);
        const QString album = f.makeAlbum(u"editors"_s);
        const QImage photo = marked(flat(QSize(640, 480), kPhotoRed));
        const QImage preview =
            photo.scaled(QSize(160, 120), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        constexpr int kPhotos = 24;
        for (int i = 0; i < kPhotos; ++i) {
            const QString path = album + u"/photo %1.jpg"_s.arg(i, 2, 10, QLatin1Char('0'));
            QVERIFY(CraftedPictures::writeCameraJpeg(path, photo, preview));
            QVERIFY(addXmp(path, i));
        }
        const Result<BuildSummary> built =
            ResizeAndWriteImagesToDatabase(f.context, album, QString(), false, false);
        QVERIFY(built.ok());
        QCOMPARE(built.value().written, kPhotos);
        QCOMPARE(built.value().withoutPicture, 0);
        QCOMPARE(f.logText(), QString());
    }
};

QTEST_GUILESS_MAIN(TestBuilderPreview)
#include "tst_builderpreview.moc"
