/*
 * Tests the catalogue builder, which scans an album folder, makes a small thumbnail of each
 * picture and writes one record per photo into the catalogue. The checks start with its pure
 * helpers: half-to-even rounding, the thumbnail box rule, date and time formats and progress
 * captions. They then cover whole runs through ResizeAndWriteImagesToDatabase with a
 * RecordingProgress that logs begin, each caption and end. Failure cases include undecodable
 * files, vanished photos, a locked catalogue, a full disk, a killed run and a catalogue that is
 * not a database. For the killed run, main re-enters this same executable as a child process when
 * the environment variable is set, and the test reads back whatever the child committed.
 */
#include <csignal>
#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTest>

#include "albumsync.h"
#include "catalogue.h"
#include "cataloguebuilder.h"
#include "imageman.h"
#include "libraryfixture.h"
#include "listfiles.h"
#include "picturemaker.h"
#include "smalldisk.h"

using namespace Qt::StringLiterals;

namespace {

// Decodes stored thumbnail bytes and gives their pixel size, or an empty QSize when they cannot be
// decoded, so tests can check dimensions without knowing the format.
QSize storedSize(const QByteArray &stored)
{
    ImageMan engine;
    if (!engine.loadFromMemory(stored)) {
        return {};
    }
    return QSize(engine.imageWidth(), engine.imageHeight());
}

QString fileNameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

/// The environment variable that makes this test program a builder run that is killed.
constexpr char kKilledRunVariable[] = "GLIM_KILLED_BUILDER_RUN";

/// Kills its own process (no clean-up of any kind) when photo killAt's turn comes.
class KillingProgress : public BuilderProgress
{
public:
    // killAt is compared with the photo index passed to advance, which counts from 1, as the
    // "Photo 1 of 3" captions show.
    explicit KillingProgress(int killAt)
        : m_killAt(killAt)
    {}
    void begin(int, bool) override {}
    void advance(int i, int) override
    {
        // SIGKILL cannot be caught, so no destructor, flush or rollback runs; only what the
        // builder already committed survives.
        if (i == m_killAt) {
            std::raise(SIGKILL);
        }
    }
    void end() override {}

private:
    int m_killAt;
};

/// The child's side: catalogue path, log path, album and the photo to die at, one per line.
int runKilledBuilder(const QByteArray &arguments)
{
    // The four fields arrive in one environment value joined by newlines, so none of them may
    // itself contain a newline.
    const QStringList parts = QString::fromUtf8(arguments).split(u'\n');
    if (parts.size() != 4) {
        // Exit code 2 marks bad arguments; the parent expects a crash exit, so any normal exit
        // fails its check.
        return 2;
    }
    LibraryContext context;
    context.cataloguePath = parts.at(0);
    context.log = ErrorLog(parts.at(1));
    // Zero workers keeps the run on the calling thread, so photos are written in folder order and
    // the kill point is deterministic.
    context.workers = 0;
    KillingProgress progress(parts.at(3).toInt());
    (void)ResizeAndWriteImagesToDatabase(context, parts.at(2), {}, false, false, &progress);
    return 3; // never reached when the kill happens
}

} // namespace

class TestCatalogueBuilder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundingSendsHalvesToTheEvenNeighbour()
    {
        // Exact halves go to the even neighbour (0.5 gives 0, 2.5 gives 2), unlike ordinary
        // rounding, which would give 1 and 3.
        QCOMPARE(roundHalfToEven(0.5), 0);
        QCOMPARE(roundHalfToEven(1.5), 2);
        QCOMPARE(roundHalfToEven(2.5), 2);
        QCOMPARE(roundHalfToEven(3.5), 4);
        // These two values are the portrait 1536x2048 case below: 2048 / 98 = 20.898 gives divisor
        // 21, and 2048 / 21 = 97.52 gives height 98.
        QCOMPARE(roundHalfToEven(20.898), 21);
        QCOMPARE(roundHalfToEven(97.52), 98);
    }

    // Each row gives a picture size and the expected divisor, box width, box height and final
    // pixel size. For taller-than-wide or square pictures the divisor is the height over 98
    // rounded half to even, and the height is the picture height over the divisor rounded the same
    // way. The width is the exact quotient and its pixel value drops the fraction, so 480 / 7 =
    // 68.57 gives 68.
    void thumbnailBoxRule_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("divisor");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<QSize>("pixels");
        // Wider-than-tall pictures give divisor 0 and the full 98 by 98 box, whatever their
        // proportions.
        QTest::newRow("landscape 2048x1536")
            << QSize(2048, 1536) << 0 << 98.0 << 98.0 << QSize(98, 98);
        QTest::newRow("portrait 1536x2048")
            << QSize(1536, 2048) << 21 << 1536 / 21.0 << 98.0 << QSize(73, 98);
        QTest::newRow("square 1200")
            << QSize(1200, 1200) << 12 << 100.0 << 100.0 << QSize(100, 100);
        QTest::newRow("portrait 480x640")
            << QSize(480, 640) << 7 << 480 / 7.0 << 91.0 << QSize(68, 91);
        // 245 / 98 = 2.5 -> 2, then 245 / 2 = 122.5 -> 122: both halves go to the even side.
        QTest::newRow("halves to even") << QSize(100, 245) << 2 << 50.0 << 122.0 << QSize(50, 122);
        // 147 / 98 = 1.5 rounds to divisor 2; the height 73.5 rounds to even 74, while the width
        // 73.5 drops to 73.
        QTest::newRow("square 147") << QSize(147, 147) << 2 << 73.5 << 74.0 << QSize(73, 74);
        // A 10 pixel width over divisor 31 is below one pixel, yet the pixel size keeps a width of
        // 1.
        QTest::newRow("very tall") << QSize(10, 3000) << 31 << 10 / 31.0 << 97.0 << QSize(1, 97);
        QTest::newRow("very wide") << QSize(3000, 10) << 0 << 98.0 << 98.0 << QSize(98, 98);
        // Under 49 pixels high the divisor would round to 0: the picture keeps its size.
        QTest::newRow("tiny square") << QSize(40, 40) << 1 << 40.0 << 40.0 << QSize(40, 40);
        QTest::newRow("tiny portrait") << QSize(10, 48) << 1 << 10.0 << 48.0 << QSize(10, 48);
        QTest::newRow("one pixel") << QSize(1, 1) << 1 << 1.0 << 1.0 << QSize(1, 1);
    }
    void thumbnailBoxRule()
    {
        QFETCH(QSize, picture);
        QFETCH(int, divisor);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(QSize, pixels);
        const ThumbnailBox box = thumbnailBox(picture.width(), picture.height());
        QCOMPARE(box.divisor, divisor);
        // Width is compared with a tolerance because it is an unrounded quotient such as 1536 /
        // 21; height is already whole after rounding.
        QVERIFY2(qAbs(box.width - width) < 1e-9, qPrintable(QString::number(box.width)));
        QCOMPARE(box.height, height);
        QCOMPARE(box.pixels(), pixels);
    }

    // Records store dates as month/day/year with zero padding and times as 24-hour hours:minutes.
    void recordDateAndTimeFormats_data()
    {
        QTest::addColumn<QDateTime>("modified");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::newRow("afternoon")
            << QDateTime(QDate(2004, 2, 3), QTime(14, 5)) << u"02/03/2004"_s << u"14:05"_s;
        QTest::newRow("morning") << QDateTime(QDate(2019, 11, 9), QTime(9, 7, 59))
                                 << u"11/09/2019"_s << u"09:07"_s;
        QTest::newRow("midnight") << QDateTime(QDate(1999, 12, 31), QTime(0, 0)) << u"12/31/1999"_s
                                  << u"00:00"_s;
    }
    void recordDateAndTimeFormats()
    {
        QFETCH(QDateTime, modified);
        QFETCH(QString, date);
        QFETCH(QString, time);
        QCOMPARE(catalogueDate(modified), date);
        QCOMPARE(catalogueTime(modified), time);
        // Normalising an already formatted value must return it unchanged, so reading a record
        // back is stable.
        QCOMPARE(normalisedCatalogueDate(date), date);
        QCOMPARE(normalisedCatalogueTime(time), time);
    }

    void storedDatesAreReadBackLeniently()
    {
        // Single-digit fields read from older records gain their leading zero.
        QCOMPARE(normalisedCatalogueDate(u"2/3/2004"_s), u"02/03/2004"_s);
        QCOMPARE(normalisedCatalogueTime(u"9:05"_s), u"09:05"_s);
        // Text that cannot be parsed as a date is returned as it is, not emptied.
        QCOMPARE(normalisedCatalogueDate(u"not a date"_s), u"not a date"_s);
    }

    void progressTexts()
    {
        QCOMPARE(CatalogueBuilderText::categorizingCaption(2, 3), u"Categorizing Photo 2 of 3"_s);
        // The initial caption is the same text the counting caption gives for photo 1 of 1.
        QCOMPARE(CatalogueBuilderText::initialCaption(), u"Categorizing Photo 1 of 1"_s);
        // The boolean picks the first-run wording over the wording used for a normal album.
        QCOMPARE(CatalogueBuilderText::message(true),
                 u"\nCreating Glimmerbook Database ready for use.\n\nPlease wait.............."_s);
        QCOMPARE(CatalogueBuilderText::message(false),
                 u"\nCategorizing your Album. Please wait.................\n(This will speed all "
                 "future thumbnail load time by up to 500 times\n and allow searching for photos "
                 "in your albums.)"_s);
    }

    void wholeAlbumRun_data()
    {
        QTest::addColumn<int>("workers");
        // Both rows must give the same events and record order, so running with workers does not
        // reorder progress or records.
        QTest::newRow("on the calling thread") << 0;
        QTest::newRow("two workers") << 2;
    }
    void wholeAlbumRun()
    {
        QFETCH(int, workers);
        LibraryFixture f(workers);
        // The album name mixes an apostrophe, #, ;, accents and & so that the stored path is
        // checked to come through unchanged.
        const QString album = f.makeAlbum(u"Tom's album #1; été & co"_s);
        QVERIFY(f.photo(album + u"/landscape.jpg"_s, QSize(2048, 1536)));
        QVERIFY(f.photo(album + u"/Portrait #2.JPG"_s, QSize(1536, 2048), {}, 1));
        QVERIFY(PictureMaker::write(PictureMaker::palette(QSize(200, 150), 16),
                                    album + u"/logo.gif"_s));
        QVERIFY(f.setModified(album + u"/logo.gif"_s, QDateTime(QDate(2004, 2, 3), QTime(14, 5))));
        // A file with a non-picture extension must be ignored: three records are expected, not
        // four.
        QFile notes(album + u"/notes.txt"_s);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not a photo");
        notes.close();

        RecordingProgress progress;
        const auto built =
            ResizeAndWriteImagesToDatabase(f.context, album, QString(), false, false, &progress);
        QVERIFY(built.ok());
        QCOMPARE(built.value().written, 3);
        // The begin event carries the photo count and the first-run flag as 0 or 1; end is
        // reported after the last photo.
        QCOMPARE(progress.events,
                 QStringList({u"begin 3 0"_s,
                              u"Categorizing Photo 1 of 3"_s,
                              u"Categorizing Photo 2 of 3"_s,
                              u"Categorizing Photo 3 of 3"_s,
                              u"end"_s}));

        // One record per photo, in the order of the folder scan, with the album as passed.
        const QStringList listed =
            ListFiles(album, false, f.context.PictureExtensions, f.context.log);
        const QList<StoredRecord> records = f.records();
        QCOMPARE(records.size(), 3);
        // Record i pairs with entry i + 1 of the scan list: the list's first entry is skipped.
        for (int i = 0; i < 3; ++i) {
            const StoredRecord &r = records.at(i);
            QCOMPARE(r.imgName, fileNameOf(listed.at(i + 1)));
            QCOMPARE(r.imgPath, album);
            QCOMPARE(r.imgDate, u"02/03/2004"_s);
            QCOMPARE(r.imgTime, u"14:05"_s);
            // Each stored thumbnail ends with a zero byte.
            QCOMPARE(r.Image.back(), '\0');
            const QSize size = storedSize(r.Image);
            if (r.imgName == u"landscape.jpg"_s) {
                // FF D8 is the JPEG start marker, so even the landscape source is stored as JPEG.
                QVERIFY(r.Image.startsWith("\xFF\xD8"));
                QCOMPARE(size.width(), 98);
                // Scaling can land on either side of the half, so 73 and 74 are both accepted.
                QVERIFY2(size.height() >= 73 && size.height() <= 74,
                         qPrintable(QString::number(size.height())));
            } else if (r.imgName == u"Portrait #2.JPG"_s) {
                QVERIFY2(size.width() >= 72 && size.width() <= 73,
                         qPrintable(QString::number(size.width())));
                QVERIFY2(size.height() >= 96 && size.height() <= 98,
                         qPrintable(QString::number(size.height())));
            } else {
                // The GIF source still gets a thumbnail 98 pixels wide, like the landscape photo.
                QCOMPARE(r.imgName, u"logo.gif"_s);
                QCOMPARE(size.width(), 98);
                QVERIFY(size.height() >= 73 && size.height() <= 74);
            }
        }
        // A clean run writes nothing to the error log.
        QCOMPARE(f.logText(), QString());
    }

    void firstRunUsesItsOwnWording()
    {
        LibraryFixture f;
        const QString promo = f.makeAlbum(u"promo"_s);
        QVERIFY(f.photo(promo + u"/welcome.jpg"_s));
        RecordingProgress progress;
        // The last flag selects the first-run wording, and a blank single-photo argument still
        // counts as a whole-album run, as the begin event shows.
        QVERIFY(ResizeAndWriteImagesToDatabase(f.context, promo, u"   "_s, false, true, &progress)
                    .ok());
        QCOMPARE(progress.events.first(), u"begin 1 1"_s);
        QCOMPARE(f.records().size(), 1);
    }

    void anAlbumWithoutPhotosStillOpensAndClosesTheProgress()
    {
        LibraryFixture f;
        const QString album = f.makeAlbum(u"empty"_s);
        RecordingProgress progress;
        QVERIFY(ResizeAndWriteImagesToDatabase(f.context, album, {}, false, false, &progress).ok());
        // Begin and end are reported even with nothing to process, so a progress display opened by
        // begin is always closed.
        QCOMPARE(progress.events, QStringList({u"begin 0 0"_s, u"end"_s}));
        QCOMPARE(f.records().size(), 0);
    }

    // Every picture gets a record, including ones that do not decode; only the picture part is
    // marked null.
    void anUndecodablePictureGetsARecordWithoutPicture()
    {
        // On the calling thread, in folder order: whichever photo comes before the broken one,
        // its thumbnail must not end up in the broken one's record.
        LibraryFixture f(0);
        const QString album = f.makeAlbum(u"mixed"_s);
        QVERIFY(f.photo(album + u"/a.jpg"_s));
        QVERIFY(PictureMaker::writeCorrupt(album + u"/broken.jpg"_s));
        QVERIFY(
            f.setModified(album + u"/broken.jpg"_s, QDateTime(QDate(2010, 7, 1), QTime(8, 30))));
        // cut.jpg is truncated and so is left out of the null check below.
        QVERIFY(PictureMaker::writeTruncatedJpeg(album + u"/cut.jpg"_s, QSize(640, 480)));
        QVERIFY(PictureMaker::writeEmpty(album + u"/zero.jpg"_s));
        QVERIFY(f.photo(album + u"/z.jpg"_s, QSize(300, 200), {}, 3));

        const auto built = ResizeAndWriteImagesToDatabase(f.context, album, {}, false, false);
        QVERIFY(built.ok());
        QCOMPARE(built.value().written, 5);
        const QList<StoredRecord> records = f.records();
        QCOMPARE(records.size(), 5);
        for (const StoredRecord &r : records) {
            if (r.imgName == u"broken.jpg"_s || r.imgName == u"zero.jpg"_s) {
                QVERIFY2(r.imageIsNull, qPrintable(r.imgName));
            } else if (r.imgName != u"cut.jpg"_s) {
                // A truncated JPEG may still give its top rows; a whole photo always decodes.
                QVERIFY2(!r.imageIsNull, qPrintable(r.imgName));
            }
            QVERIFY(!r.imgDate.isEmpty());
            QVERIFY(!r.imgTime.isEmpty());
        }
        const auto broken =
            std::find_if(records.cbegin(), records.cend(), [](const StoredRecord &r) {
                return r.imgName == u"broken.jpg"_s;
            });
        // An undecodable photo still takes its date and time from the file's modification time.
        QCOMPARE(broken->imgDate, u"07/01/2010"_s);
        QCOMPARE(broken->imgTime, u"08:30"_s);
        QVERIFY(f.logText().contains(u"Error in [modMain - ResizeAndWriteImagesToDatabase] "_s));
        // Failed decodes are logged with the builder's error prefix and this code.
        QVERIFY(f.logText().contains(u" - 32500"_s));
    }

    void aPhotoGoneBeforeItsTurnGetsNoRecord()
    {
        LibraryFixture f;
        const QString album = f.makeAlbum(u"gone"_s);
        QVERIFY(f.photo(album + u"/here.jpg"_s));
        // The catalogue is opened directly so the record writer can be given a path that does not
        // exist.
        auto opened = openCatalogue(f.context.cataloguePath);
        QVERIFY(opened.ok());
        const auto built = writeCatalogueRecords(
            *opened.value(),
            f.context,
            album,
            {{album + u"/gone.jpg"_s, std::nullopt}, {album + u"/here.jpg"_s, std::nullopt}});
        QVERIFY(built.ok());
        // A path missing at write time is counted as missing and logged but gets no record, and
        // the run continues with the rest.
        QCOMPARE(built.value().missing, 1);
        QCOMPARE(built.value().written, 1);
        QCOMPARE(f.records().size(), 1);
        QVERIFY(f.logText().contains(u"Error in [modMain - ResizeAndWriteImagesToDatabase] "_s));
    }

    void singlePhotoRunsAddOrRefreshOneRecord()
    {
        LibraryFixture f;
        const QString album = f.makeAlbum(u"single"_s);
        QVERIFY(f.photo(album + u"/a.jpg"_s, QSize(400, 300)));
        QVERIFY(f.photo(album + u"/b.jpg"_s, QSize(400, 300), {}, 2));
        // The empty single-photo argument catalogues the whole album first.
        QVERIFY(ResizeAndWriteImagesToDatabase(f.context, album, {}, false, false).ok());
        const QList<StoredRecord> before = f.records();
        QCOMPARE(before.size(), 2);

        QVERIFY(f.photo(album + u"/c.jpg"_s, QSize(300, 400), {}, 4));
        RecordingProgress progress;
        QVERIFY(
            ResizeAndWriteImagesToDatabase(f.context, album, u"c.jpg"_s, false, false, &progress)
                .ok());
        // A single-photo run reports no progress at all.
        QVERIFY(progress.events.isEmpty());
        QList<StoredRecord> after = f.records();
        QCOMPARE(after.size(), 3);
        // Adding one photo leaves the existing records as they were and appends the new one.
        QCOMPARE(after.mid(0, 2), before);
        QCOMPARE(after.at(2).imgName, u"c.jpg"_s);

        // a.jpg rewritten: its own record takes the new date, time and thumbnail.
        QVERIFY(f.photo(album + u"/a.jpg"_s,
                        QSize(300, 500),
                        QDateTime(QDate(2021, 5, 6), QTime(7, 8)),
                        9));
        // The true flag refreshes the existing record of a.jpg in place instead of adding a new
        // one, which is why the record count stays at 3.
        QVERIFY(ResizeAndWriteImagesToDatabase(f.context, album, u"a.jpg"_s, true, false).ok());
        const QList<StoredRecord> refreshed = f.records();
        QCOMPARE(refreshed.size(), 3);
        const StoredRecord &a = before.at(0).imgName == u"a.jpg"_s ? before.at(0) : before.at(1);
        const auto newA =
            std::find_if(refreshed.cbegin(), refreshed.cend(), [&](const StoredRecord &r) {
                // The refreshed record is found by its id, which must survive the refresh.
                return r.imgID == a.imgID;
            });
        QVERIFY(newA != refreshed.cend());
        QCOMPARE(newA->imgDate, u"05/06/2021"_s);
        QCOMPARE(newA->imgTime, u"07:08"_s);
        QVERIFY(newA->Image != a.Image);
        // The new source is 300x500, so the refreshed thumbnail must now be portrait.
        QVERIFY(storedSize(newA->Image).height() > storedSize(newA->Image).width());
        for (const StoredRecord &r : refreshed) {
            if (r.imgID != a.imgID) {
                QVERIFY(after.contains(r));
            }
        }

        // Nothing to refresh: logged, nothing written.
        QVERIFY(
            !ResizeAndWriteImagesToDatabase(f.context, album, u"nothere.jpg"_s, true, false).ok());
        QCOMPARE(f.records(), refreshed);
        QVERIFY(f.logText().contains(
            u"Error in [modMain - ResizeAndWriteImagesToDatabase] Either BOF or EOF"_s));
    }

    void aLockedCatalogueStopsTheRunAtTheFirstRefusedWrite()
    {
        LibraryFixture f;
        // A short busy timeout keeps the wait on the locked catalogue brief.
        f.context.catalogueBusyTimeoutMs = 50;
        const QString album = f.makeAlbum(u"locked"_s);
        for (const QString &n : {u"a.jpg"_s, u"b.jpg"_s, u"c.jpg"_s}) {
            QVERIFY(f.photo(album + u'/' + n));
        }
        // The catalogue is created first so there is a file for the write lock to hold.
        QVERIFY(openCatalogue(f.context.cataloguePath).ok());
        RecordingProgress progress;
        {
            CatalogueWriteLock lock(f.context.cataloguePath);
            QVERIFY(lock.isLocked());
            const auto built =
                ResizeAndWriteImagesToDatabase(f.context, album, {}, false, false, &progress);
            // The run fails as soon as the first write is refused; the failure text names the
            // lock.
            QVERIFY(!built.ok());
            QVERIFY2(built.failure().description.contains(u"locked"_s),
                     qPrintable(built.failure().description));
        }
        // Progress stops after photo 1 but end is still reported, so the display is closed on
        // failure too.
        QCOMPARE(progress.events,
                 QStringList({u"begin 3 0"_s, u"Categorizing Photo 1 of 3"_s, u"end"_s}));
        QCOMPARE(f.records().size(), 0);
        // The refused write is logged once and the run does not try the remaining photos.
        QCOMPARE(f.logText().count(u"Error in [modMain - ResizeAndWriteImagesToDatabase] "_s), 1);
    }

    void aKilledRunKeepsTheBatchesItCommitted()
    {
        // More photos than one batch holds; the run is killed before photo kKillAt is written.
        constexpr int kPhotos = kCatalogueBatchRecords + 40;
        // The kill point lies inside the second batch, so at least one full batch was committed
        // before it.
        constexpr int kKillAt = kCatalogueBatchRecords + 31;
        LibraryFixture f;
        const QString album = f.makeAlbum(u"big album"_s);
        for (int i = 0; i < kPhotos; ++i) {
            // Names are zero-padded to three digits so the folder scan order matches the
            // numbering.
            QVERIFY(f.photo(album + u"/p%1.jpg"_s.arg(i, 3, 10, QLatin1Char('0')),
                            QSize(16, 12),
                            {},
                            i));
        }

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The four arguments go to the child through the environment, in the order
        // runKilledBuilder reads them.
        env.insert(
            QString::fromLatin1(kKilledRunVariable),
            QStringList(
                {f.context.cataloguePath, f.context.log.path(), album, QString::number(kKillAt)})
                .join(u'\n'));
        child.setProcessEnvironment(env);
        // The child is this same test executable; main sees the variable and runs the builder
        // instead of the tests.
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(120000));
        // A crash exit shows the kill happened; a normal exit would mean the builder returned
        // before reaching kKillAt.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        // A batch never holds more than kCatalogueBatchRecords records, so of the kKillAt - 1
        // records written all but the last open batch were committed.
        const QStringList listed =
            ListFiles(album, false, f.context.PictureExtensions, f.context.log);
        const QList<StoredRecord> kept = f.records();
        // At most one open batch of up to kCatalogueBatchRecords records can be lost, and photo
        // kKillAt itself is never written.
        QVERIFY2(kept.size() >= kKillAt - kCatalogueBatchRecords && kept.size() < kKillAt,
                 qPrintable(QString::number(kept.size())));
        for (qsizetype i = 0; i < kept.size(); ++i) {
            QCOMPARE(kept.at(i).imgName, fileNameOf(listed.at(i + 1)));
            // Every surviving record is whole, with a decodable thumbnail of the source size.
            QCOMPARE(storedSize(kept.at(i).Image), QSize(16, 12));
        }

        // Opening the album again catalogues only the photos the killed run did not commit.
        QVERIFY(DatabaseSyncAndRead(f.context, album, {}, nullptr));
        const QList<StoredRecord> after = f.records();
        QCOMPARE(after.mid(0, kept.size()), kept);
        QSet<QString> names;
        for (const StoredRecord &r : after) {
            names.insert(r.imgName);
        }
        QCOMPARE(after.size(), qsizetype(kPhotos));
        QCOMPARE(names.size(), kPhotos);
    }

    void aFullDiskStopsTheRunAndKeepsTheCatalogue()
    {
        // The catalogue is put on a small file system so that it really runs out of space.
        SmallDisk disk(512);
        if (!disk.isMounted()) {
            // The test is skipped where such a file system cannot be mounted.
            QSKIP("a small file system cannot be mounted here");
        }
        LibraryFixture f;
        f.context.cataloguePath = disk.path() + u"/glimmerbook.mdb"_s;
        const QString first = f.makeAlbum(u"first"_s);
        QVERIFY(f.photo(first + u"/a.jpg"_s));
        QVERIFY(ResizeAndWriteImagesToDatabase(f.context, first, {}, false, false).ok());
        // Records are read by path because the catalogue sits on the small disk, not at the
        // fixture's default location.
        const QList<StoredRecord> before = LibraryFixture::readRecords(f.context.cataloguePath);
        QCOMPARE(before.size(), 1);

        const QString second = f.makeAlbum(u"second"_s);
        for (int i = 0; i < 20; ++i) {
            QVERIFY(f.photo(second + u"/p%1.jpg"_s.arg(i)));
        }
        disk.fill();
        // With the disk full the run fails and is logged, and none of the second album's records
        // remain, so the catalogue keeps only the first album's record.
        QVERIFY(!ResizeAndWriteImagesToDatabase(f.context, second, {}, false, false).ok());
        QVERIFY(f.logText().contains(u"Error in [modMain - ResizeAndWriteImagesToDatabase] "_s));
        QCOMPARE(LibraryFixture::readRecords(f.context.cataloguePath).size(), before.size());
    }

    // The catalogue holds a thumbnail and the path of every photo: a new one is readable by
    // its owner only, whatever the umask.
    void aNewCatalogueIsTheOwnersOnly()
    {
        LibraryFixture f;
        const QString album = f.makeAlbum(u"private"_s);
        QVERIFY(f.photo(album + u"/a.jpg"_s));
        QVERIFY(!QFile::exists(f.context.cataloguePath));
        // umask is cleared so the default mode cannot hide the result: owner-only access must come
        // from the builder itself. It is restored straight after the run.
        const mode_t saved = ::umask(0);
        const auto built = ResizeAndWriteImagesToDatabase(f.context, album, {}, false, false);
        ::umask(saved);
        QVERIFY(built.ok());
        QCOMPARE(f.records().size(), 1);
        // The mask keeps Qt's user, group and other bits, and only user read and write may be set.
        QCOMPARE(QFile::permissions(f.context.cataloguePath) & 0x0777,
                 QFileDevice::Permissions(0x0600));
    }

    void aCatalogueThatCannotBeOpenedIsLoggedAndLeftAlone()
    {
        LibraryFixture f;
        const QString album = f.makeAlbum(u"album"_s);
        QVERIFY(f.photo(album + u"/a.jpg"_s));
        // A file of 4096 'x' bytes is not a catalogue the builder can open.
        QFile file(f.context.cataloguePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
        file.close();
        QVERIFY(!ResizeAndWriteImagesToDatabase(f.context, album, {}, false, false).ok());
        QVERIFY(f.logText().contains(u"Error in [modMain - ResizeAndWriteImagesToDatabase] "_s));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The builder must not overwrite or truncate a file it cannot open as a catalogue.
        QCOMPARE(file.readAll(), QByteArray(4096, 'x'));
    }
};

int main(int argc, char *argv[])
{
    // The application object is needed before applicationFilePath is used to start the child.
    QCoreApplication app(argc, argv);
    // The environment check comes before the test run, so a child started with the variable builds
    // and is killed rather than running the tests again.
    const QByteArray killedRun = qgetenv(kKilledRunVariable);
    if (!killedRun.isEmpty()) {
        return runKilledBuilder(killedRun);
    }
    TestCatalogueBuilder test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_cataloguebuilder.moc"
