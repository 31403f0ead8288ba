// Photos in the formats that are read but never written (WebP, HEIF, AVIF, RAW): a turn stays on
// screen with a notice, a note goes only where it does not touch the picture; the file is never
// converted behind the user's back.

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "errorlog.h"
#include "photoinfo.h"
#include "viewerlogic.h"

using namespace Qt::StringLiterals;

namespace {

// Returns the whole file, or an empty array if it cannot be opened, so comparing snapshots taken
// before and after an action detects any rewrite.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Builds a WebP and a HEIF sample once into a temporary folder. Each test snapshots a file's
// bytes, attempts a turn or a note, and checks the bytes afterwards.
class TestReadOnlyFormats : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_webp;
    QString m_heic;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A gradient stays within channel range: at x=79 and y=59 the red and green values are 237
        // and 236.
        QImage picture(80, 60, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                picture.setPixel(x, y, qRgb(x * 3, y * 4, 128));
            }
        }
        // heif-enc reads an input file, so the picture is first saved as a PNG.
        const QString png = m_dir.filePath(u"base.png"_s);
        QVERIFY(picture.save(png));
        m_webp = m_dir.filePath(u"photo.webp"_s);
        QVERIFY2(picture.save(m_webp, "WEBP"), "Qt's WebP plugin (qt6-image-formats-plugins)");
        // Skipping in initTestCase skips every test in the class, the WebP rows included.
        if (QStandardPaths::findExecutable(u"heif-enc"_s).isEmpty()) {
            QSKIP("heif-enc is missing (scripts/install-deps.sh installs libheif-examples)");
        }
        m_heic = m_dir.filePath(u"photo.heic"_s);
        // A non-zero exit code from heif-enc fails the setup.
        QCOMPARE(QProcess::execute(u"heif-enc"_s, {u"-q"_s, u"80"_s, png, u"-o"_s, m_heic}), 0);
    }

    void turnIsShownOnly_data()
    {
        QTest::addColumn<bool>("heic");
        QTest::newRow("webp") << false;
        QTest::newRow("heic") << true;
    }
    void turnIsShownOnly()
    {
        QFETCH(bool, heic);
        const QString path = heic ? m_heic : m_webp;
        const QByteArray before = bytesOf(path);
        ViewerPicture picture(ErrorLog(m_dir.filePath(u"errorlog.log"_s)));
        QVERIFY(picture.load(path));
        // The call itself succeeds; refused true with saved false means the turn was declined for
        // the file without an error.
        const Result<ViewerPicture::TurnOutcome> turned = picture.turnAndSave();
        QVERIFY(turned);
        QVERIFY(turned.value().refused);
        QVERIFY(!turned.value().saved);
        // The 80 by 60 picture now stands 60 by 80 on screen, and counts as an effect.
        QCOMPARE(QSize(picture.imageWidth(), picture.imageHeight()), QSize(60, 80));
        QVERIFY(picture.hasEffects());
        QCOMPARE(bytesOf(path), before);
    }

    void noteIsRefusedForHeif()
    {
        const QByteArray before = bytesOf(m_heic);
        const ErrorLog log(m_dir.filePath(u"notes.log"_s));
        // A note on HEIF must fail with the read-only notice, leave the file's bytes alone and log
        // an entry naming the writer.
        const NotesWriteOutcome outcome = WriteEXIFInfoToFile(m_heic, u"our trip"_s, log);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.readerError, ViewerRules::readOnlyFormatNotice());
        QCOMPARE(bytesOf(m_heic), before);
        QVERIFY(bytesOf(log.path()).contains("modMain - WriteEXIFInfoToFile"));
    }
};

QTEST_GUILESS_MAIN(TestReadOnlyFormats)
#include "tst_readonlyformats.moc"
