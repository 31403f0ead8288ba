// plan DIR [--photos N] [--kb K]
// The download plan of a card inserted again: DIR/card holds N photo-like files (K KB each, every
// size a little different, as JPEGs are), made on the first run. The journal first knows none of
// them (a new card: the plan only looks at the files), then nine in ten (a card downloaded
// before, with new photos added: the plan reads every candidate), against sha256sum reading the
// same candidates in the same run; and the count for the arrival question, which trusts records
// of the same path, size and time. The card's files are read once before, so neither pays for
// the first read from the disk.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include "benchcommands.h"
#include "benchsupport.h"
#include "cardidentity.h"
#include "downloadjournal.h"
#include "downloadplan.h"
#include "filename.h"
#include "librarycontext.h"
#include "mediadownload.h"
#include "safefile.h"

namespace {

bool makeCard(const QString &folder, int photos, int kilobytes)
{
    if (!QDir().mkpath(folder)) {
        return false;
    }
    QRandomGenerator random(20261213);
    for (int i = 0; i < photos; ++i) {
        const QString path = folder + QStringLiteral("/IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0'));
        if (QFile::exists(path)) {
            continue;
        }
        QByteArray bytes(kilobytes * 1024 + i, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            return false;
        }
    }
    return true;
}

} // namespace

int runPlan(const QStringList &args)
{
    const QStringList rest =
        Bench::positional(args, {QStringLiteral("--photos"), QStringLiteral("--kb")});
    if (rest.size() != 1) {
        Bench::complain(QStringLiteral("usage: glimmerbook-bench plan DIR [--photos N] [--kb K]"));
        return 2;
    }
    const QString dir = QDir(rest[0]).absolutePath();
    const int n = Bench::option(args, QStringLiteral("--photos"), QStringLiteral("3000")).toInt();
    const int kb = Bench::option(args, QStringLiteral("--kb"), QStringLiteral("64")).toInt();
    const QString card = dir + QStringLiteral("/card/DCIM/100TEST");
    const QString album = dir + QStringLiteral("/album");
    const QString catalogue = dir + QStringLiteral("/plan.mdb");
    QFile::remove(catalogue);
    if (n <= 0 || kb <= 0 || !makeCard(card, n, kb) || !QDir().mkpath(album)) {
        Bench::complain(QStringLiteral("cannot make the card in ") + dir);
        return 2;
    }
    LibraryContext context;
    const QStringList photos =
        listCardPhotos(dir + QStringLiteral("/card"), true, context.PictureExtensions, context.log);
    const CardIdentity identity = CardIdentity::of(dir + QStringLiteral("/card"));
    Result<std::unique_ptr<DownloadJournal>> journal = DownloadJournal::openFile(catalogue);
    if (photos.size() != n + 1 || !journal) {
        Bench::complain(QStringLiteral("the card or the journal cannot be read"));
        return 1;
    }

    // A new card: nothing to read but the files' sizes and times.
    QElapsedTimer timer;
    timer.start();
    const DownloadPlan fresh = planDownload(photos, identity, journal.value().get(), album);
    const double freshSeconds = timer.nsecsElapsed() / 1e9;

    // Downloaded before: nine in ten known to the journal (the hashing here also reads every
    // photo once, so both runs below find them in memory).
    QList<JournalEntry> known;
    QStringList candidates;
    for (int i = 1; i <= n; ++i) {
        if (i % 10 == 0) {
            (void)fileHash(photos[i]);
            continue;
        }
        JournalEntry e;
        e.cardKey = identity.key;
        e.cardPath = identity.cardPath(photos[i]).value_or(QString());
        const std::optional<FileName::Status> status = FileName::status(photos[i]);
        e.size = status ? status->size : 0;
        e.modified = status ? status->modified : QDateTime();
        e.hash = fileHash(photos[i]).valueOr(QByteArray());
        e.albumPath = album;
        known.append(e);
        candidates.append(photos[i]);
    }
    if (!journal.value()->record(known)) {
        Bench::complain(QStringLiteral("the journal cannot be written"));
        return 1;
    }
    timer.restart();
    const DownloadPlan again = planDownload(photos, identity, journal.value().get(), album);
    const double againSeconds = timer.nsecsElapsed() / 1e9;

    // The count asked when the card arrives: records of the same path, size and time are trusted.
    PlanOptions quickOptions;
    quickOptions.trustJournalPaths = true;
    timer.restart();
    const DownloadPlan quick =
        planDownload(photos, identity, journal.value().get(), QString(), quickOptions);
    const double quickSeconds = timer.nsecsElapsed() / 1e9;

    QProcess sha;
    sha.setStandardOutputFile(QProcess::nullDevice());
    timer.restart();
    sha.start(QStringLiteral("sha256sum"), candidates);
    sha.waitForFinished(-1);
    const double shaSeconds = timer.nsecsElapsed() / 1e9;

    Bench::say(QStringLiteral("new card: %1 of %2 new in %3 s; card downloaded before: %4 new, "
                              "%5 candidates read in %6 s (counted without reading them in %8 s); "
                              "sha256sum of the candidates %7 s")
                   .arg(fresh.fresh())
                   .arg(n)
                   .arg(freshSeconds, 0, 'f', 3)
                   .arg(again.fresh())
                   .arg(candidates.size())
                   .arg(againSeconds, 0, 'f', 3)
                   .arg(shaSeconds, 0, 'f', 3)
                   .arg(quickSeconds, 0, 'f', 3));
    Bench::say(QStringLiteral("photos=%1 fresh_seconds=%2 known_seconds=%3 ratio_sha256sum=%4")
                   .arg(n)
                   .arg(freshSeconds, 0, 'f', 3)
                   .arg(againSeconds, 0, 'f', 3)
                   .arg(shaSeconds / againSeconds, 0, 'f', 2));
    return fresh.fresh() == n && again.fresh() == n / 10 && quick.fresh() == n / 10 ? 0 : 1;
}
