// download CARD ALBUM [--workers N]
// The download's copy of a card's photos into an album (verified: flushed to the disk, read back
// and compared, dates kept), against `cp -p` of the same files in the same run. Both read a card
// whose files were read once before, so neither pays for the first read from the disk.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include "appstate.h"
#include "benchcommands.h"
#include "benchsupport.h"
#include "listfiles.h"
#include "mediadownload.h"
#include "startupvalues.h"

namespace {

/// The download without windows: no question is asked, nothing is shown.
class NoWindows : public DownloadQuestions
{
public:
    void showMainWindow() override {}
    bool confirmDownload(const QString &) override { return true; }
    void showNotice(const QString &) override {}
    std::optional<QString> chooseAlbum() override { return std::nullopt; }
    void beginProgress(const QString &, const QString &, int) override {}
    void advance(int, int, const QString &) override {}
    void setMessage(const QString &) override {}
    void endProgress() override {}
    void showAlbum(const QString &) override {}
    bool confirmDelete(const QString &) override { return false; }
    void refreshFreeSpace() override {}
};

void readAll(const QStringList &pathList)
{
    for (qsizetype k = 1; k < pathList.size(); ++k) {
        QFile f(pathList[k]);
        if (f.open(QIODevice::ReadOnly)) {
            while (!f.read(1 << 20).isEmpty()) {}
        }
    }
}

} // namespace

int runDownload(const QStringList &args)
{
    const QStringList rest = Bench::positional(args, {QStringLiteral("--workers")});
    if (rest.size() != 2) {
        Bench::complain(
            QStringLiteral("usage: glimmerbook-bench download CARD ALBUM [--workers N]"));
        return 2;
    }
    const QString card = QDir(rest[0]).absolutePath();
    const QString album = QDir(rest[1]).absolutePath();
    const QString copied = album + QStringLiteral("/download");
    const QString reference = album + QStringLiteral("/cp");
    if (QDir(copied).exists() || QDir(reference).exists()) {
        Bench::complain(QStringLiteral("ALBUM must not hold download/ or cp/ yet: ") + album);
        return 2;
    }
    QDir().mkpath(copied);
    QDir().mkpath(reference);
    const QString home = album + QStringLiteral("/home");
    AppState state(StartupValues::forFolder(home), home + QStringLiteral("/win.ini"));
    LibraryContext context = LibraryContext::fromStartup(state.startup);
    bool given = false;
    const int workers = Bench::option(args, QStringLiteral("--workers")).toInt(&given);
    if (given) {
        context.workers = workers;
    }
    const QStringList photos = ListFiles(card, true, context.PictureExtensions, context.log);
    const int n = int(photoCount(photos));
    if (n == 0) {
        Bench::complain(QStringLiteral("no photos in ") + card);
        return 2;
    }
    readAll(photos);

    QElapsedTimer timer;
    timer.start();
    QStringList cpArgs{QStringLiteral("-p")};
    cpArgs += photos.mid(1);
    cpArgs.append(reference);
    if (QProcess::execute(QStringLiteral("cp"), cpArgs) != 0) {
        Bench::complain(QStringLiteral("cp failed"));
        return 1;
    }
    const double cpSeconds = timer.nsecsElapsed() / 1e9;
    // cp leaves its copies in memory; the download waits until each copy is on the disk and
    // reads it back. For comparison, the time cp's copies take to reach the disk as well.
    QStringList written;
    for (qsizetype k = 1; k < photos.size(); ++k) {
        written.append(reference + u'/' + photos[k].mid(photos[k].lastIndexOf(u'/') + 1));
    }
    QProcess::execute(QStringLiteral("sync"), written);
    const double cpSyncSeconds = timer.nsecsElapsed() / 1e9;

    NoWindows windows;
    MediaDownload download(state, context, windows);
    CopyFailures failed;
    timer.restart();
    const QList<VerifiedCopy> copies = download.copyPhotos(photos, copied, &failed);
    const double seconds = timer.nsecsElapsed() / 1e9;

    qint64 bytes = 0;
    for (const VerifiedCopy &copy : copies) {
        bytes += copy.check.size;
    }
    const double perSecond = n / seconds;
    const double cpPerSecond = n / cpSeconds;
    Bench::say(QStringLiteral("copied %1 of %2 photos (%3 MB), %4 failed; cp took %5 s, "
                              "%6 s with its copies flushed to the disk (ratio_cp_sync=%7)")
                   .arg(copies.size())
                   .arg(n)
                   .arg(bytes / 1e6, 0, 'f', 1)
                   .arg(failed.total())
                   .arg(cpSeconds, 0, 'f', 3)
                   .arg(cpSyncSeconds, 0, 'f', 3)
                   .arg(cpSyncSeconds / seconds, 0, 'f', 2));
    // The copy's memory does not grow with the card: a few blocks per thread.
    Bench::say(QStringLiteral("photos=%1 seconds=%2 per_s=%3 ratio_cp=%4 peak_rss_mb=%5")
                   .arg(n)
                   .arg(seconds, 0, 'f', 3)
                   .arg(perSecond, 0, 'f', 1)
                   .arg(perSecond / cpPerSecond, 0, 'f', 2)
                   .arg(Bench::peakRssMb(), 0, 'f', 1));
    return failed.total() == 0 ? 0 : 1;
}
