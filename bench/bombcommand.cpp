// bombs DIR [--workers N]
//   Hostile pictures, each a few bytes to a few dozen kilobytes on disk but 16000 x 16000 pixels
//   (and one beyond the engine's size cap) when decoded whole, made in DIR/bombs. The
//   whole-album catalogue builder runs over them with N workers (default 2) into the program
//   home's catalogue, then over each file alone to time it. Prints the peak resident memory:
//   every file must end thumbnailed or logged as undecodable, in bounded memory.

#include <QDir>
#include <QElapsedTimer>

#include "benchcommands.h"
#include "benchsupport.h"
#include "catalogue.h"
#include "cataloguebuilder.h"
#include "craftedpictures.h"
#include "librarycontext.h"
#include "picturemaker.h"
#include "startupvalues.h"

namespace {

bool makeBombs(const QString &folder)
{
    const int side = 16000;
    const QDir dir(folder);
    return CraftedPictures::writeGifScreenBomb(dir.filePath(QStringLiteral("screen.gif")),
                                               side,
                                               side)
        && CraftedPictures::writePngBomb(dir.filePath(QStringLiteral("wide.png")), side, side)
        && CraftedPictures::writePngBomb(dir.filePath(QStringLiteral("beyond-cap.png")),
                                         20000,
                                         20000)
        && CraftedPictures::writeTiffBomb(dir.filePath(QStringLiteral("wide.tif")), side, side)
        && CraftedPictures::writeJpegBomb(dir.filePath(QStringLiteral("progressive.jpg")),
                                          side,
                                          side,
                                          CraftedPictures::JpegScan::Progressive)
        && CraftedPictures::writeTiffBomb(dir.filePath(QStringLiteral("second.tif")), side, side)
        && PictureMaker::writeHugeJpegHeader(dir.filePath(QStringLiteral("baseline.jpg")),
                                             side,
                                             side)
        && CraftedPictures::writeGifScreenBomb(dir.filePath(QStringLiteral("second.gif")),
                                               side,
                                               side);
}

} // namespace

int runBombs(const QStringList &args)
{
    const QStringList rest = Bench::positional(args, {QStringLiteral("--workers")});
    if (rest.size() != 1) {
        Bench::complain(QStringLiteral("usage: glimmerbook-bench bombs DIR [--workers N]"));
        return 2;
    }
    const QString folder = QDir(rest.first()).filePath(QStringLiteral("bombs"));
    if (!QDir().mkpath(folder) || !makeBombs(folder)) {
        Bench::complain(QStringLiteral("cannot write the hostile pictures in ") + folder);
        return 1;
    }
    const StartupValues values = StartupValues::fromEnvironment();
    (void)values.ensureApplicationFolder();
    LibraryContext context = LibraryContext::fromStartup(values);
    context.workers =
        qMax(1, Bench::option(args, QStringLiteral("--workers"), QStringLiteral("2")).toInt());
    // PNG is no album format, but the engine's thumbnail path takes it: measured here too.
    context.PictureExtensions.append(QStringLiteral("png"));

    QElapsedTimer timer;
    timer.start();
    const Result<BuildSummary> built =
        ResizeAndWriteImagesToDatabase(context, folder, QString(), false, false);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!built) {
        Bench::complain(QStringLiteral("catalogue failed: ") + built.failure().description);
        return 1;
    }
    const double peak = Bench::peakRssMb();

    double slowest = 0;
    QString slowestName;
    for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        QElapsedTimer one;
        one.start();
        (void)ResizeAndWriteImagesToDatabase(context, folder, name, false, false);
        const double s = one.nsecsElapsed() / 1e9;
        if (s > slowest) {
            slowest = s;
            slowestName = name;
        }
    }
    const BuildSummary &s = built.value();
    Bench::say(QStringLiteral("workers=%1 files=%2 thumbnailed=%3 undecodable=%4 failed=%5 "
                              "slowest=%6")
                   .arg(context.workers)
                   .arg(s.written + s.failed + s.missing)
                   .arg(s.written - s.withoutPicture)
                   .arg(s.withoutPicture)
                   .arg(s.failed)
                   .arg(slowestName));
    Bench::say(QStringLiteral("seconds=%1 slowest_file_s=%2 peak_rss_mb=%3")
                   .arg(seconds, 0, 'f', 3)
                   .arg(slowest, 0, 'f', 3)
                   .arg(peak, 0, 'f', 1));
    return s.failed == 0 ? 0 : 1;
}
