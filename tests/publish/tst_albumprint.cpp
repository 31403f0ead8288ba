// Album sheets and single-photo prints written to PDF and read back with the PDF tools.

#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "albumprint.h"
#include "driventicker.h"
#include "imageman.h"
#include "pause.h"
#include "pdfreader.h"
#include "picturemaker.h"
#include "startupvalues.h"

using namespace AlbumPrint;
using namespace PdfReader;

// Checks album thumbnail sheets and best-fit single prints by drawing them into PDF files and
// reading the results back through the PdfReader helpers, which return page counts, image counts,
// text and word boxes. Each printing test first builds a folder of generated photos with album().
// It then lets SheetPrinter or PrintIMageBestFit draw into a QPdfWriter that is closed at the end
// of an inner scope, so the file is finished before it is inspected. The layout functions
// framePages, cellAt and bestFitRect are checked directly against twip coordinates. Every file
// goes into one temporary directory shared by all the tests.
class TestAlbumPrint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void laysOutFramesPageByPage_data();
    void laysOutFramesPageByPage();
    void cellGeometry();
    void fortyThreePhotosMakeTwoPortraitSheets();
    void fortyLandscapePhotosMakeOneSheet();
    void pausesBeforeTheLastSheetAndFromTheThird();
    void productLineAndHeaderNeverTouch_data();
    void productLineAndHeaderNeverTouch();
    void bestFitPlacesThePicture_data();
    void bestFitPlacesThePicture();
    void bestFitPhotoLiesInsideThePage();

private:
    // Builds folder name under the temporary directory and fills it with count generated photos
    // named from "photo 000.jpg" upward; index broken, if in range, becomes a corrupt file, and
    // the default -1 leaves every photo readable.
    QString album(const QString &name, int count, int broken = -1);
    // Holds every album and PDF the tests write; it must be valid before any test writes into it.
    QTemporaryDir m_dir;
};

void TestAlbumPrint::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString TestAlbumPrint::album(const QString &name, int count, int broken)
{
    const QString folder = m_dir.filePath(name);
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        // Three-digit zero padding keeps the names in sort order, e.g. i = 7 gives "photo
        // 007.jpg".
        const QString file =
            folder + QStringLiteral("/photo %1.jpg").arg(i, 3, 10, QLatin1Char('0'));
        if (i == broken) {
            PictureMaker::writeCorrupt(file);
        } else {
            // Widths cycle through 90, 100 and 110 pixels at a height of 60, so the photos vary in
            // shape; i is passed as a further value for each photo.
            PictureMaker::writePhoto(file, QSize(90 + i % 3 * 10, 60), i);
        }
    }
    return folder;
}

void TestAlbumPrint::laysOutFramesPageByPage_data()
{
    QTest::addColumn<bool>("portrait");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("perPage");
    // Portrait sheets hold 42 frames and landscape sheets 40; extra photos spill onto new pages,
    // as 130 = 42 + 42 + 42 + 4.
    QTest::newRow("portrait 42") << true << 42 << QList<int>{42};
    QTest::newRow("portrait 43") << true << 43 << QList<int>{42, 1};
    QTest::newRow("portrait 130") << true << 130 << QList<int>{42, 42, 42, 4};
    QTest::newRow("landscape 40") << false << 40 << QList<int>{40};
    QTest::newRow("landscape 100") << false << 100 << QList<int>{40, 40, 20};
    // An album with no photos still gives one empty page, not an empty list.
    QTest::newRow("empty album") << true << 0 << QList<int>{0};
}

void TestAlbumPrint::laysOutFramesPageByPage()
{
    QFETCH(bool, portrait);
    QFETCH(int, count);
    QFETCH(QList<int>, perPage);
    const QList<QList<QPoint>> pages =
        framePages(count, paperTwips(portrait ? Orientation::Portrait : Orientation::Landscape));
    QList<int> sizes;
    for (const QList<QPoint> &page : pages) {
        sizes.append(int(page.size()));
        if (!page.isEmpty()) {
            // Every non-empty page puts its first frame at 100, 400 twips.
            QCOMPARE(page.first(), QPoint(100, 400));
        }
    }
    QCOMPARE(sizes, perPage);
    if (count >= 42 && portrait) {
        // Frames step 1800 twips across and 2000 down: index 5 is column 5, 100 + 5*1800 = 9100;
        // index 6 starts row 1 at 400 + 2000 = 2400; index 41 is row 6, column 5, so the sheet has
        // six columns and seven rows.
        QCOMPARE(pages[0][5], QPoint(9100, 400));
        QCOMPARE(pages[0][6], QPoint(100, 2400));
        QCOMPARE(pages[0][41], QPoint(9100, 12400));
    }
    if (count >= 40 && !portrait) {
        // Landscape sheets fit eight columns: index 7 ends row 0 at 12700, and index 39 lies in
        // row 4 at 400 + 4*2000 = 8400, so the sheet has five rows.
        QCOMPARE(pages[0][7], QPoint(12700, 400));
        QCOMPARE(pages[0][39], QPoint(12700, 8400));
    }
}

void TestAlbumPrint::cellGeometry()
{
    const Cell c = cellAt(QPoint(1900, 2400));
    // Inside a frame the name box sits 150 twips in from the corner, the mount starts 50 twips
    // below the name, the picture lies 20 in and 30 down inside the mount, and the date sits 100
    // in and 1500 down from the frame's top.
    QCOMPARE(c.frame, QRect(1900, 2400, 1700, 1800));
    QCOMPARE(c.name, QRect(2050, 2550, 1335, 300));
    QCOMPARE(c.mount, QRect(2050, 2900, 1335, 900));
    QCOMPARE(c.picture, QRect(2070, 2930, 1285, 840));
    QCOMPARE(c.date, QRect(2000, 3900, 1575, 255));
    // A name of 14 characters is centred; one character more is not.
    QVERIFY(nameCentred(QStringLiteral("12345678901234")));
    QVERIFY(!nameCentred(QStringLiteral("123456789012345")));
    QCOMPARE(orientationFromSetup(1), Orientation::Portrait);
    QCOMPARE(orientationFromSetup(2), Orientation::Landscape);
}

void TestAlbumPrint::fortyThreePhotosMakeTwoPortraitSheets()
{
    const QString folder = album(QStringLiteral("Summer; Tom & Jerry #1"), 42);
    QVERIFY(PictureMaker::writePhoto(folder + QStringLiteral("/Tom & Jerry.jpg"), QSize(80, 60)));
    const QString pdf = m_dir.filePath(QStringLiteral("43.pdf"));
    QList<int> intervals;
    // The ticker factory records each requested pause interval in intervals instead of waiting, so
    // the test runs at full speed.
    Pauses pauses(DrivenTicker::factory(&intervals));
    {
        QPdfWriter writer(pdf);
        SheetPrinter printer(writer, Orientation::Portrait, &pauses);
        QString current;
        QVERIFY(printer.PrintPictureBoxThumbNails(folder, current).ok());
        QCOMPARE(current, folder);
        QCOMPARE(printer.pagesPrinted(), 2);
        // The first sheet at once, the last one after the pause.
        QCOMPARE(printer.pausedBeforePages(), QList<int>{2});
    }
    // One pause of 8000 was requested, matching the single sheet that was paused before.
    QCOMPARE(intervals, QList<int>{8000});
    QCOMPARE(pdfPages(pdf), 2);
    QCOMPARE(pdfImages(pdf), 43);
    const QString first = pdfText(pdf, 1);
    const QString second = pdfText(pdf, 2);
    QVERIFY(first.contains(QStringLiteral("PHOTO THUMBNAIL PRINT FOR ALBUM")));
    // The folder name contains a semicolon, an ampersand and a hash; on the first page only the
    // part after the semicolon is checked, while the second page's header must carry the full
    // path.
    QVERIFY(first.contains(QStringLiteral("Tom & Jerry #1")));
    QVERIFY(first.contains(QStringLiteral("photo 000.jpg")));
    const QString today = QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy"));
    // Each printed frame shows today's date once, so counting dates counts the frames on a page.
    QCOMPARE(first.count(today), 42);
    QCOMPARE(second.count(today), 1);
    QVERIFY(second.contains(QStringLiteral("PHOTO THUMBNAIL PRINT FOR ALBUM ") + folder));
    // The 43rd photo may sort onto either page, so its name is looked for on both.
    QVERIFY(first.contains(QStringLiteral("Tom & Jerry.jpg"))
            || second.contains(QStringLiteral("Tom & Jerry.jpg")));
}

void TestAlbumPrint::fortyLandscapePhotosMakeOneSheet()
{
    // Photo 7 is written as a corrupt file.
    const QString folder = album(QStringLiteral("landscape"), 40, 7);
    const QString pdf = m_dir.filePath(QStringLiteral("40.pdf"));
    {
        QPdfWriter writer(pdf);
        SheetPrinter printer(writer, Orientation::Landscape, nullptr);
        QString current;
        QVERIFY(printer.PrintPictureBoxThumbNails(folder, current).ok());
        // A one-sheet album pauses before its only sheet, which is also the last one, even when no
        // Pauses object is given.
        QCOMPARE(printer.pausedBeforePages(), QList<int>{1});
    }
    QCOMPARE(pdfPages(pdf), 1);
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    // 792 x 612 points is an 11 by 8.5 inch sheet turned on its side.
    QVERIFY2(info.contains(QStringLiteral("792 x 612")), qPrintable(info));
    // The broken photo keeps its frame, name and date; only its picture is missing.
    QCOMPARE(pdfImages(pdf), 39);
    QVERIFY(pdfText(pdf, 1).contains(QStringLiteral("photo 007.jpg")));
}

void TestAlbumPrint::pausesBeforeTheLastSheetAndFromTheThird()
{
    const QString folder = album(QStringLiteral("large"), 130);
    const QString pdf = m_dir.filePath(QStringLiteral("130.pdf"));
    QPdfWriter writer(pdf);
    SheetPrinter printer(writer, Orientation::Portrait, nullptr);
    printer.setWorkers(0);
    // The album path shown is what is listed, with no path asked for.
    QString current = folder;
    // An empty path argument makes the printer use the folder already held in current.
    QVERIFY(printer.PrintPictureBoxThumbNails(QString(), current).ok());
    QCOMPARE(printer.pagesPrinted(), 4);
    // With four sheets, a pause comes before the third sheet and before the last.
    QCOMPARE(printer.pausedBeforePages(), QList<int>({3, 4}));
}

void TestAlbumPrint::productLineAndHeaderNeverTouch_data()
{
    QTest::addColumn<bool>("portrait");
    QTest::addColumn<QString>("name");
    QTest::newRow("portrait") << true << QStringLiteral("short");
    QTest::newRow("landscape") << false << QStringLiteral("short");
    QTest::newRow("portrait, long album path")
        << true << QStringLiteral("a long album name that does not fit beside the product line");
}

void TestAlbumPrint::productLineAndHeaderNeverTouch()
{
    // Printed with the fonts the system has (the designed face is usually missing and a wider
    // one stands in): the product line and the header are two separate runs of words.
    QFETCH(bool, portrait);
    QFETCH(QString, name);
    const QString folder = album(name, 1);
    const QString pdf = m_dir.filePath(name + QStringLiteral(".pdf"));
    {
        QPdfWriter writer(pdf);
        SheetPrinter printer(writer,
                             portrait ? Orientation::Portrait : Orientation::Landscape,
                             nullptr);
        QString current;
        QVERIFY(printer.PrintPictureBoxThumbNails(folder, current).ok());
    }
    const QList<PdfWord> words = pdfWords(pdf, 1);
    QList<QRectF> product;
    QList<QRectF> header;
    for (const PdfWord &word : words) {
        // Words of the product line are picked out by their exact text; any other word whose top
        // lies within 20 points of the page's top counts as part of the header.
        if (word.text == u"Glimmerbook" || word.text == u"@" || word.text == vendorWebAddress()) {
            product.append(word.box);
        } else if (word.box.top() < 20) { // above the first frames (400 twips = 20 points)
            header.append(word.box);
        }
    }
    // The product line must come out as exactly three words.
    QCOMPARE(product.size(), 3);
    QVERIFY2(std::any_of(words.cbegin(),
                         words.cend(),
                         [](const PdfWord &w) {
                             return w.text == u"PHOTO";
                         }),
             "the header's first word stands alone");
    QVERIFY(header.size() >= 5);
    // A Letter page in points, 612 x 792, turned for landscape.
    const QRectF sheet(0, 0, portrait ? 612 : 792, portrait ? 792 : 612);
    for (const QRectF &p : std::as_const(product)) {
        for (const QRectF &h : std::as_const(header)) {
            // Each header box is widened by 2 points on both sides, so the two runs must keep a
            // small horizontal gap and not merely avoid overlapping.
            QVERIFY2(!p.intersects(h.adjusted(-2, 0, 2, 0)), "the header touches the product line");
        }
    }
    for (const QRectF &h : std::as_const(header)) {
        // Even a long album name must keep the header inside the page.
        QVERIFY(sheet.contains(h));
    }
}

void TestAlbumPrint::bestFitPlacesThePicture_data()
{
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QSizeF>("area");
    QTest::addColumn<QRectF>("placed");
    // Placement is in twips, at 1440 per inch, inside an 8 by 10 inch area: 600 x 400 pixels at
    // 300 dpi is 2 x 1.33 inches, or 2880 x 1920 twips, centred at (11520-2880)/2 = 4320 and
    // (14400-1920)/2 = 6240.
    QTest::newRow("fits: own size, centred")
        << QSize(600, 400) << 300 << QSizeF(11520, 14400) << QRectF(4320, 6240, 2880, 1920);
    // A resolution of 0 gives the same result as 300 dpi.
    QTest::newRow("no resolution counts 300")
        << QSize(600, 400) << 0 << QSizeF(11520, 14400) << QRectF(4320, 6240, 2880, 1920);
    // 4000 x 1000 pixels at 100 dpi is 57600 x 14400 twips; scaling by 11520/57600 = 0.2 gives
    // 11520 x 2880, centred vertically at 5760.
    QTest::newRow("too wide: both sides shrink")
        << QSize(4000, 1000) << 100 << QSizeF(11520, 14400) << QRectF(0, 5760, 11520, 2880);
    // 700 x 3000 pixels at 100 dpi is 10080 x 43200 twips; the height decides, so scaling by 1/3
    // gives 3360 x 14400, centred horizontally at 4080.
    QTest::newRow("narrow but too tall: fitted by height")
        << QSize(700, 3000) << 100 << QSizeF(11520, 14400) << QRectF(4080, 0, 3360, 14400);
}

void TestAlbumPrint::bestFitPlacesThePicture()
{
    QFETCH(QSize, pixels);
    QFETCH(int, dpi);
    QFETCH(QSizeF, area);
    QFETCH(QRectF, placed);
    // The same dpi is passed for both axes.
    QCOMPARE(bestFitRect(pixels, dpi, dpi, area), placed);
}

void TestAlbumPrint::bestFitPhotoLiesInsideThePage()
{
    // A tall red picture at 72 dpi: 25 x 83 inches, far taller than the page.
    QImage red(1800, 6000, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString path = m_dir.filePath(QStringLiteral("tall.png"));
    // At 72 dpi in both directions the picture's print size exceeds the Letter page on both sides,
    // so it has to be shrunk.
    QVERIFY(PictureMaker::write(red, path, 72, 72));
    ImageMan engine;
    QVERIFY(engine.setPicture(path).ok());
    const QString pdf = m_dir.filePath(QStringLiteral("best.pdf"));
    {
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        QVERIFY(PrintIMageBestFit(engine, writer).ok());
    }
    QCOMPARE(pdfPages(pdf), 1);
    QCOMPARE(pdfImages(pdf), 1);
    const QString png = m_dir.filePath(QStringLiteral("best"));
    // The page is rendered at 20 dpi to a single file, best.png, which is small enough to scan
    // pixel by pixel.
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"),
         QStringLiteral("20"),
         QStringLiteral("-png"),
         QStringLiteral("-singlefile"),
         pdf,
         png});
    const QImage page(png + QStringLiteral(".png"));
    QVERIFY(!page.isNull());
    QRect box;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            // Strong red with little green marks the picture's pixels; the white margins are left
            // out.
            if (c.red() > 200 && c.green() < 80) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    QVERIFY(!box.isEmpty());
    // Whole and inside the page, with the page's margins left white all round.
    QVERIFY2(box.top() > 0 && box.left() > 0 && box.bottom() < page.height() - 1
                 && box.right() < page.width() - 1,
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(box.x())
                            .arg(box.y())
                            .arg(box.width())
                            .arg(box.height())));
    // The aspect ratio must stay within 0.2 of 6000/1800 ≈ 3.33, so the picture was scaled evenly
    // rather than stretched to fill the page.
    QVERIFY(qAbs(double(box.height()) / box.width() - 6000.0 / 1800.0) < 0.2);
}

QTEST_MAIN(TestAlbumPrint)
#include "tst_albumprint.moc"
