// The viewer's prefetch: neighbours decoded ahead on a worker pool, the camera preview standing in
// for a photo still decoding, and no late result ever replacing the photo the user moved on to.

#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include "craftedpictures.h"
#include "picturemaker.h"
#include "viewerlogic.h"
#include "viewerprefetch.h"

namespace {

// A viewer of 1600 x 1000 pixels, in twips.
const QSizeF kViewer(24000, 15000);
const QSize kPhoto(1600, 1200);

/// A pool of one worker held busy until release(): what is asked of it waits its turn, so a
/// test sees the prefetch while its decodes are still to come.
class BlockedPool
{
public:
    BlockedPool()
    {
        pool.setMaxThreadCount(1);
        pool.start([this] {
            gate.acquire();
        });
    }
    ~BlockedPool()
    {
        release();
        pool.waitForDone();
    }
    void release()
    {
        if (!released) {
            released = true;
            gate.release();
        }
    }
    QThreadPool pool;

private:
    QSemaphore gate;
    bool released = false;
};

/// The photo as the viewer decodes it at the size shown.
QImage decodedAsShown(const QString &path)
{
    ImageMan engine;
    return engine.setPicture(path, ViewerRules::decodeHint(kViewer)) ? engine.image() : QImage();
}

} // namespace

class TestViewerPrefetch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void previewStandsInUntilTheDecodeArrives();
    void aStaleDecodeNeverReplacesThePhotoMovedOnTo_data();
    void aStaleDecodeNeverReplacesThePhotoMovedOnTo();
    void thePhotoLeftIsKeptOnlyAsItsFileIs();
    void holdsABoundedNumberOfPictures();
    void aPhotoChangedOnDiskIsNotTakenStale();
    void destroyedWhileItsDecodesWaitOrRun();
    void neighboursStayWithinTheAlbum();

private:
    QString camera(int i) const { return m_dir.filePath(QStringLiteral("cam%1.jpg").arg(i)); }
    QTemporaryDir m_dir;
    QSize m_hint;
};

void TestViewerPrefetch::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_hint = ViewerRules::decodeHint(kViewer);
    for (int i = 0; i < 6; ++i) {
        const QImage photo = PictureMaker::photo(kPhoto, i);
        QVERIFY(CraftedPictures::writeCameraJpeg(
            camera(i),
            photo,
            photo.scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    }
    QVERIFY(PictureMaker::writePhoto(m_dir.filePath(QStringLiteral("plain.jpg")), kPhoto, 9));
}

void TestViewerPrefetch::previewStandsInUntilTheDecodeArrives()
{
    BlockedPool blocked;
    ViewerPrefetch prefetch(&blocked.pool);
    ViewerPicture picture;
    QSignalSpy decoded(&prefetch, &ViewerPrefetch::decoded);

    const Result<ViewerPrefetch::Source> shown =
        prefetch.showInto(picture, camera(0), m_hint, true);
    QVERIFY(shown);
    QCOMPARE(shown.value(), ViewerPrefetch::Source::Preview);
    QVERIFY(picture.isAwaitingDecode());
    QVERIFY(picture.engine().isFromPreview());
    // Framed by the photo's own size, not the preview's.
    QCOMPARE(QSize(picture.imageWidth(), picture.imageHeight()), kPhoto);
    QVERIFY(prefetch.isDecoding(camera(0), m_hint));

    // Offered as it arrives, as the window does: the signal's own path is the one offered.
    bool replaced = false;
    connect(&prefetch, &ViewerPrefetch::decoded, this, [&](const QString &path, QSize hint) {
        replaced = prefetch.offer(picture, path, hint);
    });
    blocked.release();
    QVERIFY(decoded.wait());
    QCOMPARE(decoded.first().at(0).toString(), camera(0));
    QVERIFY(replaced);
    QVERIFY(!picture.isAwaitingDecode());
    QVERIFY(!picture.engine().isFromPreview());
    QCOMPARE(picture.engine().image(), decodedAsShown(camera(0)));
    QCOMPARE(prefetch.heldCount(), 0);

    // A photo without a camera preview is decoded at the step; the preview is only asked for
    // when stepping.
    const QString plain = m_dir.filePath(QStringLiteral("plain.jpg"));
    QCOMPARE(prefetch.showInto(picture, plain, m_hint, true).value(),
             ViewerPrefetch::Source::Decoded);
    QCOMPARE(picture.engine().image(), decodedAsShown(plain));
    QCOMPARE(prefetch.showInto(picture, camera(1), m_hint, false).value(),
             ViewerPrefetch::Source::Decoded);
    QVERIFY(!picture.engine().isFromPreview());
}

void TestViewerPrefetch::aStaleDecodeNeverReplacesThePhotoMovedOnTo_data()
{
    QTest::addColumn<QString>("after");
    QTest::newRow("the next photo's preview") << QStringLiteral("preview");
    QTest::newRow("the next photo decoded") << QStringLiteral("load");
    QTest::newRow("a filter on the preview's photo") << QStringLiteral("filter");
    QTest::newRow("brightness on the preview's photo") << QStringLiteral("brightness");
    QTest::newRow("the preview's photo turned") << QStringLiteral("turn");
}

void TestViewerPrefetch::aStaleDecodeNeverReplacesThePhotoMovedOnTo()
{
    QFETCH(QString, after);
    // A copy of its own: the turn writes it.
    const QString first = m_dir.filePath(QStringLiteral("stale-%1.jpg").arg(after));
    QFile::remove(first);
    QVERIFY(QFile::copy(camera(0), first));
    BlockedPool blocked;
    ViewerPrefetch prefetch(&blocked.pool);
    ViewerPicture picture;
    QSignalSpy decoded(&prefetch, &ViewerPrefetch::decoded);
    QCOMPARE(prefetch.showInto(picture, first, m_hint, true).value(),
             ViewerPrefetch::Source::Preview);

    if (after == QLatin1String("preview")) {
        QCOMPARE(prefetch.showInto(picture, camera(1), m_hint, true).value(),
                 ViewerPrefetch::Source::Preview);
    } else if (after == QLatin1String("load")) {
        QVERIFY(picture.load(camera(1), m_hint));
    } else if (after == QLatin1String("filter")) {
        QVERIFY(picture.selectFilter(QStringLiteral("Blur")));
        // A filter works on the photo, never on its small preview.
        QVERIFY(!picture.engine().isFromPreview());
        QVERIFY(picture.engine().image().width() > 160);
    } else if (after == QLatin1String("brightness")) {
        QVERIFY(picture.setBrightness(40));
    } else {
        QVERIFY(picture.turnAndSave());
    }
    const QString shownPath = picture.path();
    const QImage shown = picture.engine().image();
    const bool awaiting = picture.isAwaitingDecode();

    blocked.release();
    QTRY_VERIFY(!prefetch.isDecoding(first, m_hint));
    QVERIFY(!prefetch.offer(picture, first, m_hint));
    QCOMPARE(picture.path(), shownPath);
    QCOMPARE(picture.engine().image(), shown);
    QCOMPARE(picture.isAwaitingDecode(), awaiting);

    if (awaiting) {
        // The photo moved on to is still replaced by its own decode when that arrives.
        QTRY_VERIFY(!prefetch.isDecoding(camera(1), m_hint));
        QVERIFY(prefetch.offer(picture, camera(1), m_hint));
        QCOMPARE(picture.engine().image(), decodedAsShown(camera(1)));
    }
}

void TestViewerPrefetch::thePhotoLeftIsKeptOnlyAsItsFileIs()
{
    BlockedPool blocked; // nothing is decoded ahead here
    ViewerPrefetch prefetch(&blocked.pool);
    ViewerPicture picture;
    QCOMPARE(prefetch.showInto(picture, camera(0), m_hint, false).value(),
             ViewerPrefetch::Source::Decoded);
    QCOMPARE(prefetch.showInto(picture, camera(1), m_hint, false).value(),
             ViewerPrefetch::Source::Decoded);
    QCOMPARE(prefetch.heldCount(), 1);
    // A step back finds the photo left ready, the file's own picture.
    QCOMPARE(prefetch.showInto(picture, camera(0), m_hint, false).value(),
             ViewerPrefetch::Source::Prefetched);
    QCOMPARE(picture.engine().image(), decodedAsShown(camera(0)));

    // A picture changed by an effect is not the file's: it is not kept.
    QVERIFY(picture.selectFilter(QStringLiteral("Emboss")));
    prefetch.clear();
    QCOMPARE(prefetch.showInto(picture, camera(2), m_hint, false).value(),
             ViewerPrefetch::Source::Decoded);
    QCOMPARE(prefetch.heldCount(), 0);
    QCOMPARE(prefetch.showInto(picture, camera(0), m_hint, false).value(),
             ViewerPrefetch::Source::Decoded);
    QCOMPARE(picture.engine().image(), decodedAsShown(camera(0)));
}

void TestViewerPrefetch::holdsABoundedNumberOfPictures()
{
    BlockedPool blocked;
    ViewerPrefetch prefetch(&blocked.pool);
    QStringList all;
    for (int i = 0; i < 6; ++i) {
        all << camera(i);
    }
    prefetch.want(all, m_hint);
    QCOMPARE(prefetch.heldCount(), ViewerPrefetch::kMaxHeld);
    QVERIFY(prefetch.isDecoding(camera(0), m_hint));
    QVERIFY(!prefetch.isDecoding(camera(5), m_hint)); // beyond the bound: never started

    blocked.release();
    QTRY_VERIFY(!prefetch.isDecoding(camera(0), m_hint) && !prefetch.isDecoding(camera(1), m_hint)
                && !prefetch.isDecoding(camera(2), m_hint));
    QCOMPARE(prefetch.heldCount(), ViewerPrefetch::kMaxHeld);

    // Moving on gives up what is no longer wanted.
    prefetch.want({camera(3), camera(2)}, m_hint);
    QVERIFY(prefetch.heldCount() <= 2);
    QVERIFY(!prefetch.take(camera(0), m_hint));
    QTRY_VERIFY(!prefetch.isDecoding(camera(3), m_hint));
    const std::optional<ImageMan> taken = prefetch.take(camera(2), m_hint);
    QVERIFY(taken);
    QCOMPARE(taken->image(), decodedAsShown(camera(2)));
    QCOMPARE(prefetch.heldCount(), 1);
    // Another size shown (the viewer resized) drops the pictures decoded for the old one.
    prefetch.want({camera(3)}, m_hint / 2);
    QVERIFY(!prefetch.take(camera(3), m_hint));
}

void TestViewerPrefetch::aPhotoChangedOnDiskIsNotTakenStale()
{
    const QString path = m_dir.filePath(QStringLiteral("changing.jpg"));
    QVERIFY(PictureMaker::writePhoto(path, kPhoto, 1));
    ViewerPrefetch prefetch;
    QSignalSpy decoded(&prefetch, &ViewerPrefetch::decoded);
    prefetch.want({path}, m_hint);
    QVERIFY(decoded.wait());
    QVERIFY(QFile::remove(path));
    QVERIFY(PictureMaker::writePhoto(path, QSize(1200, 1600), 2));
    QVERIFY(!prefetch.take(path, m_hint));
}

void TestViewerPrefetch::destroyedWhileItsDecodesWaitOrRun()
{
    {
        // Queued behind a busy worker: the destructor gives them up without waiting for it.
        BlockedPool blocked;
        auto *prefetch = new ViewerPrefetch(&blocked.pool);
        prefetch->want({camera(0), camera(1)}, m_hint);
        delete prefetch;
    }
    {
        // Running: the destructor waits for them; nothing is delivered afterwards.
        auto *prefetch = new ViewerPrefetch();
        prefetch->want({camera(2), camera(3), camera(4)}, m_hint);
        QTest::qWait(1); // lets a worker start
        delete prefetch;
    }
    QCoreApplication::processEvents();
}

void TestViewerPrefetch::neighboursStayWithinTheAlbum()
{
    QCOMPARE(ViewerPrefetch::around(0, 5), (QList<int>{1, 2}));
    QCOMPARE(ViewerPrefetch::around(2, 5), (QList<int>{3, 1, 4}));
    QCOMPARE(ViewerPrefetch::around(4, 5), (QList<int>{3}));
    QCOMPARE(ViewerPrefetch::around(0, 1), (QList<int>{}));
}

QTEST_GUILESS_MAIN(TestViewerPrefetch)
#include "tst_viewerprefetch.moc"
