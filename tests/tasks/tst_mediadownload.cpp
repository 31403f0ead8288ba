/*
 * Runs MediaDownload end to end against folders built inside a temporary home. ScriptedQuestions
 * stands in for the windows: it answers from preset fields and records the questions, choices,
 * notices and progress captions, so each test can check what the user would have seen. Each slot
 * builds a card (DCIM folders of generated photos, a note, links and sometimes real mounts) and an
 * album, calls HandleMediaFound or manualDownload, and then compares the DownloadOutcome counts
 * with the files left in the album, on the card and in any backup folder. A fixed clock makes the
 * prefix given to clashing names predictable, and tests that mount file systems skip unless run as
 * root.
 */
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTest>

#include "appstate.h"
#include "bindmount.h"
#include "catalogue.h"
#include "mediadownload.h"
#include "picturemaker.h"
#include "smalldisk.h"
#include "taskfiles.h"
#include "testhome.h"

using namespace Qt::StringLiterals;
using TaskFiles::contentOf;

namespace {

/// The windows' answers, scripted; records what was asked.
class ScriptedQuestions : public DownloadQuestions
{
public:
    // Holds only a reference to the state, so the state must outlive these answers;
    // confirmDownload reads the prompt flag through it.
    explicit ScriptedQuestions(AppState &state)
        : m_state(state)
    {}

    // Returned by both download questions; false makes the flow end as DownloadDeclined.
    bool download = true;
    // Returned by chooseAlbum; left empty, the album choice counts as cancelled and the flow ends
    // as AlbumNotChosen.
    std::optional<QString> album;
    // Returned by confirmDelete; false leaves the card untouched and the flow ends as
    // DeletionDeclined.
    bool remove = true;
    /// The answer to the choice of copying every photo again, when it is offered.
    bool everything = false;

    // Question texts in call order, with the markers "main", "album" and "space" for calls that
    // have no text, so tests can look up a question by index or check that it was asked at all.
    QStringList asked;
    QStringList choices;
    QStringList notices;
    // Progress texts in call order: beginProgress adds its message and then its caption, and each
    // advance and setMessage call adds one more.
    QStringList captions;
    QString shownAlbum;
    // Snapshot of MediaPromptActive taken inside the plain download question, which proves the
    // flag is raised while the user is being asked.
    bool flagWhileAsked = false;
    /// Runs after photo k was copied.
    std::function<void(int)> onAdvance;

    void showMainWindow() override { asked.append(u"main"_s); }
    // Answers the download question that offers no choice; only this one takes the flag snapshot.
    bool confirmDownload(const QString &text) override
    {
        asked.append(text);
        flagWhileAsked = m_state.MediaPromptActive;
        return download;
    }
    // Asked when the card was seen before; the tick box is filled from everything, so ticked must
    // point to writable storage.
    bool
    confirmDownloadWithChoice(const QString &text, const QString &choice, bool *ticked) override
    {
        asked.append(text);
        choices.append(choice);
        *ticked = everything;
        return download;
    }
    void showNotice(const QString &text) override { notices.append(text); }
    std::optional<QString> chooseAlbum() override
    {
        asked.append(u"album"_s);
        return album;
    }
    // The total count is ignored; only the texts are kept.
    void beginProgress(const QString &message, const QString &caption, int) override
    {
        captions.append(message);
        captions.append(caption);
    }
    // Calls onAdvance with k, so a test can change the card in the middle of a download, as the
    // card-pulled case does.
    void advance(int k, int, const QString &caption) override
    {
        captions.append(caption);
        if (onAdvance) {
            onAdvance(k);
        }
    }
    void setMessage(const QString &message) override { captions.append(message); }
    void endProgress() override {}
    void showAlbum(const QString &albumPath) override { shownAlbum = albumPath; }
    bool confirmDelete(const QString &text) override
    {
        asked.append(text);
        return remove;
    }
    // Recorded as "space" so a test can check that free space was refreshed after the download.
    void refreshFreeSpace() override { asked.append(u"space"_s); }

private:
    AppState &m_state;
};

// Sets both the access and the modification time; a failing utime is ignored. Tests use these
// times to check that copies keep the photo's modification time and to tell photos apart on later
// downloads.
void setOldDate(const QString &path, qint64 seconds)
{
    utimbuf times{time_t(seconds), time_t(seconds)};
    utime(QFile::encodeName(path).constData(), &times);
}

// Lists the files below folder as relative paths joined with '/', sorted. Symbolic links are
// skipped, so the card's looping folder link neither recurses forever nor shows up in the list,
// and empty folders add nothing.
QStringList filesBelow(const QString &folder)
{
    QStringList names;
    const QFileInfoList all =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &info : all) {
        if (info.isSymLink()) {
            continue;
        }
        // The recursive call's names get this folder's name in front, so a nested photo comes out
        // as "DCIM/101XXX/IMG_0003.JPG".
        if (info.isDir()) {
            for (const QString &inner : filesBelow(info.filePath())) {
                names.append(info.fileName() + u'/' + inner);
            }
        } else {
            names.append(info.fileName());
        }
    }
    // Sorted after every level is merged, so whole paths compare in one order whatever order the
    // directory returns.
    names.sort();
    return names;
}

/// 10:15:07 on the 23rd: clashing copies get the prefix "723".
QDateTime fixedNow()
{
    // Passed to setClock so that prefixes of clashing names are fixed: second 7 followed by day 23
    // gives "723".
    return QDateTime(QDate(2026, 3, 23), QTime(10, 15, 7));
}

} // namespace

// Each slot makes its own TestHome, so state, catalogue and log start empty, apart from the
// catalogue that aCardSeenBeforeGivesOnlyItsNewPhotos deliberately reuses.
class TestMediaDownload : public QObject
{
    Q_OBJECT

private:
    /// A card: two folders of DCIM, two photos named alike, a note that is no photo, a photo
    /// whose both names are taken in the album, and a folder link that loops back.
    QString makeCard(const TestHome &home)
    {
        const QString card = home.makeFolder(u"card"_s);
        home.makeFolder(u"card/DCIM/100XXX"_s);
        home.makeFolder(u"card/DCIM/101XXX"_s);
        const QSize size(64, 48);
        // The last argument of writePhoto differs for each photo, so the two IMG_0001.JPG files
        // have different content and both must be kept.
        PictureMaker::writePhoto(card + u"/DCIM/100XXX/IMG_0001.JPG"_s, size, 1);
        PictureMaker::writePhoto(card + u"/DCIM/100XXX/IMG_0002.JPG"_s, size, 2);
        // Same name as the photo in 100XXX; whichever is copied second must take the prefixed
        // name.
        PictureMaker::writePhoto(card + u"/DCIM/101XXX/IMG_0001.JPG"_s, size, 3);
        // makeAlbum already holds both IMG_0003.JPG and 723IMG_0003.JPG, so this copy has no free
        // name and is the single failed copy.
        PictureMaker::writePhoto(card + u"/DCIM/101XXX/IMG_0003.JPG"_s, size, 4);
        QFile note(card + u"/DCIM/notes.txt"_s);
        note.open(QIODevice::WriteOnly);
        note.write("not a photo");
        note.close();
        // The link inside 101XXX points back to DCIM; a walk that followed it would loop or find
        // the same photos again.
        QFile::link(card + u"/DCIM"_s, card + u"/DCIM/101XXX/loop"_s);
        for (const QString &photo : {u"100XXX/IMG_0001.JPG"_s,
                                     u"100XXX/IMG_0002.JPG"_s,
                                     u"101XXX/IMG_0001.JPG"_s,
                                     u"101XXX/IMG_0003.JPG"_s}) {
            // One old time shared by all four photos; the copy in the album must carry it too.
            setOldDate(card + u"/DCIM/"_s + photo, 1100000000);
        }
        return card;
    }

    QString makeAlbum(const TestHome &home)
    {
        const QString album = home.makeFolder(u"albums/Trip"_s);
        // These two files take both names the 101XXX/IMG_0003.JPG photo could get, which forces
        // one copy to fail.
        PictureMaker::writePhoto(album + u"/IMG_0003.JPG"_s, QSize(32, 32), 8);
        PictureMaker::writePhoto(album + u"/723IMG_0003.JPG"_s, QSize(32, 32), 9);
        return album;
    }

private Q_SLOTS:
    void downloadCopiesFlatAndDeletesOnlyVerifiedCopies()
    {
        TestHome home;
        auto state = home.makeState();
        const QString card = makeCard(home);
        const QString album = makeAlbum(home);
        // A half copy left by a download that was killed.
        const QString stale = album + u"/.glimmerbook-2x9q.part"_s;
        // Named like a half-written copy in the album; the download is expected to remove it.
        TaskFiles::writeText(stale, QByteArray(2048, 'x'));
        // Both contents are read before the download, because the verified photos are deleted from
        // the card afterwards.
        const QByteArray second = contentOf(card + u"/DCIM/101XXX/IMG_0001.JPG"_s);
        const QByteArray first = contentOf(card + u"/DCIM/100XXX/IMG_0001.JPG"_s);
        ScriptedQuestions questions(*state);
        questions.album = album;
        LibraryContext context = LibraryContext::fromStartup(home.values());
        // Copies on worker threads: names are still given in card order.
        context.workers = 2;
        MediaDownload download(*state, context, questions);
        download.setClock(fixedNow);

        const DownloadOutcome outcome =
            download.HandleMediaFound(card, u"REMOVABLE DRIVE"_s, false);

        QCOMPARE(outcome.end, DownloadEnd::Finished);
        // Four photos found: the text note is not a photo, and the folder link is not followed.
        QCOMPARE(outcome.found, 4);
        // Three copies and one failure (101XXX/IMG_0003.JPG, both of whose names are taken) add up
        // to the four found.
        QCOMPARE(outcome.copies.size(), 3);
        QCOMPARE(outcome.failedCopies, 1);
        QVERIFY(questions.flagWhileAsked);
        QVERIFY(!state->MediaPromptActive);
        QCOMPARE(questions.shownAlbum, album);

        // Flat copies; the second photo of a name carries the second-and-day prefix.
        QCOMPARE(filesBelow(album),
                 QStringList({u"723IMG_0001.JPG"_s,
                              u"723IMG_0003.JPG"_s,
                              u"IMG_0001.JPG"_s,
                              u"IMG_0002.JPG"_s,
                              u"IMG_0003.JPG"_s}));
        // Compared as sets, so this check only requires that both contents arrived under the two
        // names.
        QCOMPARE(QSet<QByteArray>({contentOf(album + u"/IMG_0001.JPG"_s),
                                   contentOf(album + u"/723IMG_0001.JPG"_s)}),
                 QSet<QByteArray>({first, second}));
        // The album copy keeps the card photo's modification time.
        QCOMPARE(QFileInfo(album + u"/IMG_0002.JPG"_s).lastModified().toSecsSinceEpoch(),
                 1100000000);
        QVERIFY(!QFile::exists(stale));
        // The name clash is written to the error log, not only counted.
        QVERIFY(home.logText().contains(
            "Error in [modMain - HandleMediaFound] File already exists - 58"));

        // Only the verified copies left the card; the failed photo and the note stayed.
        QCOMPARE(outcome.deletion.deleted, 3);
        QCOMPARE(outcome.deletion.kept, 1);
        QCOMPARE(filesBelow(card),
                 QStringList({u"DCIM/101XXX/IMG_0003.JPG"_s, u"DCIM/notes.txt"_s}));
        QCOMPARE(questions.notices.size(), 1);
        // One final notice that both starts with the finished text and counts the photo that was
        // kept.
        QVERIFY(questions.notices[0].startsWith(DownloadText::finishedNotice(0)));
        QVERIFY(questions.notices[0].contains(u"1 photo was kept"_s));
        // A progress caption built from the four photos found must appear, so advance reached the
        // last photo.
        QVERIFY(questions.captions.contains(copyingCaption(4, 4)));
        QVERIFY(questions.asked.contains(u"space"_s));

        // The album was catalogued afresh: one record per photo in it.
        auto catalogue = openCatalogue(home.values().cataloguePath());
        // The catalogue holds five records for the album: the three new copies plus the two photos
        // that were already there.
        QVERIFY(catalogue);
        const auto records = catalogue.value()->albumRecords(album);
        QVERIFY(records);
        QCOMPARE(records.value().size(), 5);
    }

    void walkAndWipeStayOnTheCard_data()
    {
        // Each kind puts something on the card that leads out of it. The walk must find only the
        // card's own two photos, and the deletion must not reach beyond the card.
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder link to another disk") << u"folder link"_s;
        QTest::newRow("folder link beside the card, same file system") << u"same disk"_s;
        QTest::newRow("photo link to another disk") << u"file link"_s;
        QTest::newRow("file system mounted inside the card") << u"mounted"_s;
    }

    void walkAndWipeStayOnTheCard()
    {
        QFETCH(QString, kind);
        // Every case mounts a tmpfs to act as the card, which needs root.
        if (::geteuid() != 0) {
            QSKIP("mounting a card needs root's rights");
        }
        TestHome home;
        SmallDisk disk(8192);
        QVERIFY2(disk.isMounted(), "tmpfs could not be mounted");
        // The camera share case: the card is a folder of a larger file system, and its link
        // leads beside it on the same file system.
        const QString card = kind == u"same disk"_s ? disk.path() + u"/card"_s : disk.path();
        const QString pictures = kind == u"same disk"_s ? disk.path() + u"/pictures"_s
                                                        : home.makeFolder(u"My Pictures"_s);
        QVERIFY(QDir().mkpath(card + u"/DCIM/100XXX"_s));
        QVERIFY(QDir().mkpath(pictures));
        PictureMaker::writePhoto(card + u"/DCIM/100XXX/IMG_0001.JPG"_s, QSize(40, 30), 1);
        PictureMaker::writePhoto(card + u"/DCIM/100XXX/IMG_0002.JPG"_s, QSize(40, 30), 2);
        PictureMaker::writePhoto(pictures + u"/Wedding.jpg"_s, QSize(40, 30), 3);
        PictureMaker::writePhoto(pictures + u"/Baby.jpg"_s, QSize(40, 30), 4);
        // Kept so the check at the end can prove that Wedding.jpg was neither deleted nor
        // overwritten.
        const QByteArray wedding = contentOf(pictures + u"/Wedding.jpg"_s);

        std::optional<BindMount> bound;
        if (kind == u"file link"_s) {
            // A link to a single photo on the other disk, placed directly in DCIM.
            QVERIFY(QFile::link(pictures + u"/Wedding.jpg"_s, card + u"/DCIM/Wedding.jpg"_s));
        } else if (kind == u"mounted"_s) {
            QVERIFY(QDir().mkpath(card + u"/DCIM/elsewhere"_s));
            // The bind mount makes pictures appear as a real folder inside the card, with no link
            // to show that it belongs elsewhere.
            bound.emplace(pictures, card + u"/DCIM/elsewhere"_s);
            QVERIFY2(bound->isMounted(), "bind mount failed");
        } else {
            QVERIFY(QFile::link(pictures, card + u"/DCIM/elsewhere"_s));
        }

        auto state = home.makeState();
        ScriptedQuestions questions(*state);
        questions.album = home.makeFolder(u"albums/Card"_s);
        LibraryContext context = LibraryContext::fromStartup(home.values());
        context.workers = 0;
        MediaDownload download(*state, context, questions);
        const DownloadOutcome outcome = download.HandleMediaFound(card, u"REMOVABLE"_s, false);

        QCOMPARE(outcome.end, DownloadEnd::Finished);
        // Two found: neither the linked photos nor the mounted ones are counted.
        QCOMPARE(outcome.found, 2);
        QCOMPARE(TaskFiles::namesIn(*questions.album),
                 QStringList({u"IMG_0001.JPG"_s, u"IMG_0002.JPG"_s}));
        // Both card photos had verified copies, so both are deleted, while pictures keeps both of
        // its files.
        QCOMPARE(outcome.deletion.deleted, 2);
        // The user's photos beyond the card are where they were, untouched.
        QCOMPARE(TaskFiles::namesIn(pictures), QStringList({u"Baby.jpg"_s, u"Wedding.jpg"_s}));
        QCOMPARE(contentOf(pictures + u"/Wedding.jpg"_s), wedding);
        QVERIFY(!QFile::exists(card + u"/DCIM/100XXX/IMG_0001.JPG"_s));
    }

    void failedCopiesAreCountedAndSaid_data()
    {
        // cardPulled chooses the failure: a tmpfs album that fills up, or a tmpfs card that is
        // detached in the middle of the copy. photos and failed are the expected counts, and why
        // is the reason text the summary line must name.
        QTest::addColumn<bool>("cardPulled");
        QTest::addColumn<int>("photos");
        QTest::addColumn<int>("failed");
        QTest::addColumn<QString>("why");
        QTest::newRow("album disk full") << false << 8 << 4 << u"the Album's disk is full"_s;
        // 100 photos of which 65 fail: the card is detached once 35 have been copied.
        QTest::newRow("card pulled out") << true << 100 << 65 << u"the Camera/Media was removed"_s;
    }

    void failedCopiesAreCountedAndSaid()
    {
        QFETCH(bool, cardPulled);
        QFETCH(int, photos);
        QFETCH(int, failed);
        QFETCH(QString, why);
        if (::geteuid() != 0) {
            QSKIP("mounting a card or a small album disk needs root's rights");
        }
        TestHome home;
        // Photos of 64 KiB each: the small album disk holds four of them.
        SmallDisk disk(cardPulled ? 8192 : 4 * 64 + 40);
        QVERIFY2(disk.isMounted(), "tmpfs could not be mounted");
        // The tmpfs is the card when it will be pulled and the album when it will fill up; the
        // other side is an ordinary folder in the home.
        const QString card = cardPulled ? disk.path() : home.makeFolder(u"card"_s);
        const QString album = cardPulled ? home.makeFolder(u"album"_s) : disk.path();
        QVERIFY(QDir().mkpath(card + u"/DCIM"_s));
        for (int k = 0; k < photos; ++k) {
            // The content depends on both i and k, so no two photos are equal and none is taken
            // for an earlier one.
            QByteArray bytes(cardPulled ? 2048 : 64 * 1024, Qt::Uninitialized);
            for (qsizetype i = 0; i < bytes.size(); ++i) {
                bytes[i] = char((i * 31 + k * 7) & 0xff);
            }
            // Names P000, P001 and so on are padded to three digits, so card order follows k.
            TaskFiles::writeText(card + u"/DCIM/P%1.JPG"_s.arg(k, 3, 10, QChar(u'0')), bytes);
        }
        auto state = home.makeState();
        ScriptedQuestions questions(*state);
        questions.album = album;
        if (cardPulled) {
            questions.onAdvance = [&](int k) {
                // With 100 photos and 65 failures, the card is lazily unmounted when k reaches 35,
                // so the remaining 65 copies find no source.
                if (k == photos - failed) {
                    ::umount2(QFile::encodeName(card).constData(), MNT_DETACH);
                }
            };
        }
        LibraryContext context = LibraryContext::fromStartup(home.values());
        context.workers = 0;
        MediaDownload download(*state, context, questions);
        const DownloadOutcome outcome = download.HandleMediaFound(card, u"REMOVABLE"_s, false);

        QCOMPARE(outcome.found, photos);
        QCOMPARE(outcome.failedCopies, failed);
        QCOMPARE(outcome.copies.size(), photos - failed);
        // The same summary line is expected in both cases, e.g. "4 of 8 photos could not be copied
        // to your computer (the Album's disk is full)."
        const QString line =
            u"%1 of %2 photos could not be copied to your computer (%3)."_s.arg(failed)
                .arg(photos)
                .arg(why);
        // The plain delete question is never asked after failures; where a delete question is
        // asked, it carries the failure line.
        QVERIFY(!questions.asked.contains(DownloadText::deleteQuestion()));
        if (cardPulled) {
            // Nothing is asked about a card that is gone; the notice still counts the losses.
            QCOMPARE(outcome.end, DownloadEnd::MediaGone);
            QCOMPARE(questions.notices, QStringList({DownloadText::mediaGoneNotice(line)}));
            QVERIFY(!state->MediaPromptActive);
        } else {
            QCOMPARE(outcome.end, DownloadEnd::Finished);
            QVERIFY(questions.asked.contains(DownloadText::deleteQuestion(line)));
            QCOMPARE(questions.notices.size(), 1);
            QVERIFY(questions.notices[0].contains(line));
            // The photos that were not copied stay on the card.
            QCOMPARE(outcome.deletion.deleted, photos - failed);
            QCOMPARE(TaskFiles::namesIn(card + u"/DCIM"_s).size(), failed);
        }
    }

    void backupCopiesDecideWhatLeavesTheCard_data()
    {
        // backup chooses the state of the backup folder and why is the reason expected in the
        // failure line; "ok" expects no failure, so it has no reason.
        QTest::addColumn<QString>("backup");
        QTest::addColumn<QString>("why");
        QTest::newRow("backup folder holds a photo of the same name") << u"ok"_s << QString();
        QTest::newRow("backup disk fills up") << u"full"_s << u"the backup disk is full"_s;
        QTest::newRow("backup disk read-only")
            << u"read-only"_s << u"the backup folder cannot be written"_s;
        QTest::newRow("backup disk not plugged in")
            << u"missing"_s << u"the backup folder is not there"_s;
    }

    void backupCopiesDecideWhatLeavesTheCard()
    {
        QFETCH(QString, backup);
        QFETCH(QString, why);
        // Only the full and read-only cases need a mounted tmpfs and therefore root.
        const bool mounted = backup == u"full"_s || backup == u"read-only"_s;
        if (mounted && ::geteuid() != 0) {
            QSKIP("mounting a small backup disk needs root's rights");
        }
        TestHome home;
        const QString card = home.makeFolder(u"card"_s);
        QVERIFY(QDir().mkpath(card + u"/DCIM"_s));
        const int photos = 8;
        QHash<QString, QByteArray> originals;
        for (int k = 0; k < photos; ++k) {
            QByteArray bytes(64 * 1024, Qt::Uninitialized);
            for (qsizetype i = 0; i < bytes.size(); ++i) {
                bytes[i] = char((i * 13 + k * 5) & 0xff);
            }
            const QString name = u"P%1.JPG"_s.arg(k, 3, 10, QChar(u'0'));
            TaskFiles::writeText(card + u"/DCIM/"_s + name, bytes);
            // Kept by name so the album copies and the backup copies can be checked byte for byte,
            // and so the card's expected leftovers can be listed.
            originals.insert(name, bytes);
        }
        // The small disk holds four of the eight photos.
        std::optional<SmallDisk> disk;
        QString folder;
        // Placed as P000.JPG in the "ok" backup folder; the backup copy of P000.JPG must not
        // overwrite it and has to take the prefixed name.
        QByteArray mine = "the user's own file, not a copy";
        if (mounted) {
            // The full case uses the same four-photo size as the album disk test; the read-only
            // case gets a roomy disk that is then remounted read-only.
            disk.emplace(backup == u"full"_s ? 4 * 64 + 40 : 8192);
            QVERIFY2(disk->isMounted(), "tmpfs could not be mounted");
            folder = disk->path();
            if (backup == u"read-only"_s) {
                QCOMPARE(::mount(nullptr,
                                 QFile::encodeName(folder).constData(),
                                 nullptr,
                                 MS_REMOUNT | MS_RDONLY,
                                 nullptr),
                         0);
            }
        } else if (backup == u"missing"_s) {
            // The path is never created, standing for a backup disk that is not plugged in.
            folder = home.root() + u"/unplugged/Backup"_s;
        } else {
            folder = home.makeFolder(u"Backup"_s);
            TaskFiles::writeText(folder + u"/P000.JPG"_s, mine);
        }

        auto state = home.makeState();
        ScriptedQuestions questions(*state);
        questions.album = home.makeFolder(u"albums/Trip"_s);
        LibraryContext context = LibraryContext::fromStartup(home.values());
        context.workers = 0;
        MediaDownload download(*state, context, questions);
        download.setClock(fixedNow);
        // The backup folder is given with a trailing separator.
        download.setBackupFolder(folder + u'/');
        const DownloadOutcome outcome = download.HandleMediaFound(card, u"REMOVABLE"_s, false);

        // Every photo is in the album, whole, whatever happened to the backup.
        QCOMPARE(outcome.end, DownloadEnd::Finished);
        QCOMPARE(outcome.copies.size(), photos);
        QCOMPARE(TaskFiles::namesIn(*questions.album).size(), photos);
        for (auto it = originals.cbegin(); it != originals.cend(); ++it) {
            QCOMPARE(contentOf(*questions.album + u'/' + it.key()), it.value());
        }
        // The backup folder holds whole copies only, never over a file that was there.
        QSet<QString> backedUp;
        if (backup != u"missing"_s) {
            for (const QString &name : TaskFiles::namesIn(folder)) {
                if (backup == u"ok"_s && name == u"P000.JPG"_s) {
                    QCOMPARE(contentOf(folder + u'/' + name), mine);
                    continue;
                }
                // Removing the three-character "723" prefix maps a prefixed backup copy back to
                // its card name, e.g. "723P000.JPG" to "P000.JPG".
                const QString original = name.startsWith(u"723"_s) ? name.mid(3) : name;
                QVERIFY2(originals.contains(original), qPrintable(name));
                QCOMPARE(contentOf(folder + u'/' + name), originals.value(original));
                backedUp.insert(original);
            }
        }
        if (backup == u"ok"_s) {
            QVERIFY(QFile::exists(folder + u"/723P000.JPG"_s));
        }
        // Failures are the photos with no whole copy in the backup folder: 0 in the "ok" case, all
        // 8 when the folder is missing or read-only, and some but not all when the disk fills up.
        const int failed = photos - int(backedUp.size());
        QCOMPARE(outcome.backupFailures.total(), failed);
        if (backup == u"full"_s) {
            QVERIFY(failed > 0 && failed < photos);
        } else if (backup != u"ok"_s) {
            QCOMPARE(failed, photos);
        } else {
            QCOMPARE(failed, 0);
        }

        // The card keeps exactly the photos without a backup copy.
        QStringList kept;
        // A photo leaves the card only when it has a backup copy; every album copy succeeded, so
        // the backup alone decides what is kept.
        for (const QString &name : originals.keys()) {
            if (!backedUp.contains(name)) {
                kept.append(name);
            }
        }
        kept.sort();
        QCOMPARE(TaskFiles::namesIn(card + u"/DCIM"_s), kept);
        QCOMPARE(outcome.deletion.deleted, photos - failed);

        // Said plainly: in the question, in the final notice, one log line per photo.
        QCOMPARE(questions.notices.size(), 1);
        // Failed backups are reported with their own line, not as unverified copies.
        QVERIFY2(!questions.notices[0].contains(u"could not be verified"_s),
                 qPrintable(questions.notices[0]));
        if (failed == 0) {
            QVERIFY(questions.asked.contains(DownloadText::deleteQuestion()));
            QCOMPARE(questions.notices[0], DownloadText::finishedNotice(0));
        } else {
            const QString line = DownloadText::failedBackupsLine(failed, {why});
            QVERIFY2(questions.notices[0].contains(line), qPrintable(questions.notices[0]));
            QVERIFY(questions.asked.contains(DownloadText::deleteQuestion(line)));
        }
        // One "(backup copy of " log entry per failed photo.
        QCOMPARE(home.logText().count("(backup copy of "), failed);
    }

    void photoChangedAfterItsCopyStays()
    {
        TestHome home;
        // Calls DeleteMediaPhotos directly, without MediaDownload, so the check of each copy can
        // be tested on its own.
        const ErrorLog log(home.values().ErrorLogPath);
        const QString card = home.makeFolder(u"card"_s);
        const QString album = home.makeFolder(u"album"_s);
        PictureMaker::writePhoto(card + u"/a.jpg"_s, QSize(40, 30), 1);
        PictureMaker::writePhoto(card + u"/b.jpg"_s, QSize(40, 30), 2);
        QList<VerifiedCopy> copies;
        for (const QString &name : {u"a.jpg"_s, u"b.jpg"_s}) {
            // copyNew returns a value that is checked for success; its result becomes the third
            // field of each VerifiedCopy, next to the card and album paths.
            const auto copied = copyNew(card + u'/' + name, album + u'/' + name);
            QVERIFY(copied);
            copies.append({card + u'/' + name, album + u'/' + name, copied.value()});
        }
        // Same size, other content: the photo on the card is no longer what was copied.
        QByteArray changed = contentOf(card + u"/b.jpg"_s);
        // Flipping one middle byte keeps the size, so b.jpg is kept only if the check compares
        // content and not merely size.
        changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 0x55);
        QFile b(card + u"/b.jpg"_s);
        QVERIFY(b.open(QIODevice::WriteOnly));
        b.write(changed);
        b.close();

        // a.jpg still matches its copy and is deleted; b.jpg changed and stays, with the reason
        // written to the log.
        const MediaDeletion done =
            DeleteMediaPhotos(card, true, copies, defaultPictureExtensions(), log);
        QCOMPARE(done.deleted, 1);
        QCOMPARE(done.kept, 1);
        QVERIFY(!QFile::exists(card + u"/a.jpg"_s));
        QVERIFY(QFile::exists(card + u"/b.jpg"_s));
        QVERIFY(home.logText().contains("changed since it was copied"));
    }

    void everyEndClearsTheFlags_data()
    {
        // manual runs manualDownload instead of HandleMediaFound. download, chooseAlbum and remove
        // are the scripted answers, emptyCard uses a card with no photos, end is the expected
        // DownloadEnd, copied counts outcome.copies and left counts the .JPG files still on the
        // card.
        QTest::addColumn<bool>("manual");
        QTest::addColumn<bool>("download");
        QTest::addColumn<bool>("chooseAlbum");
        QTest::addColumn<bool>("remove");
        QTest::addColumn<bool>("emptyCard");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("copied");
        QTest::addColumn<int>("left");

        // makeCard puts four JPG photos on the card.
        const int all = 4;
        QTest::newRow("download declined") << false << false << true << true << false
                                           << int(DownloadEnd::DownloadDeclined) << 0 << all;
        QTest::newRow("no photos")
            << false << true << true << true << true << int(DownloadEnd::NoPhotos) << 0 << 0;
        QTest::newRow("album choice cancelled") << false << true << false << true << false
                                                << int(DownloadEnd::AlbumNotChosen) << 0 << all;
        // Three copies succeed (the fourth has no free name), but declining deletion leaves all
        // four photos on the card.
        QTest::newRow("deletion declined") << false << true << true << false << false
                                           << int(DownloadEnd::DeletionDeclined) << 3 << all;
        // A manual download copies the same three photos but never asks to delete and never
        // deletes.
        QTest::newRow("manual never deletes") << true << true << true << true << false
                                              << int(DownloadEnd::ManualFinished) << 3 << all;
    }

    void everyEndClearsTheFlags()
    {
        QFETCH(bool, manual);
        QFETCH(bool, download);
        QFETCH(bool, chooseAlbum);
        QFETCH(bool, remove);
        QFETCH(bool, emptyCard);
        QFETCH(int, end);
        QFETCH(int, copied);
        QFETCH(int, left);

        TestHome home;
        auto state = home.makeState();
        const QString card = emptyCard ? home.makeFolder(u"card"_s) : makeCard(home);
        const QString album = makeAlbum(home);
        ScriptedQuestions questions(*state);
        questions.download = download;
        questions.remove = remove;
        if (chooseAlbum) {
            questions.album = album;
        }
        LibraryContext context = LibraryContext::fromStartup(home.values());
        context.workers = 0;
        MediaDownload flow(*state, context, questions);
        flow.setClock(fixedNow);

        DownloadOutcome outcome;
        if (manual) {
            bool flagWhileChoosing = false;
            // The chooser runs inside manualDownload, so the flag it captures shows
            // ManualDownloadActive is raised while the source is being picked.
            const auto ran = flow.manualDownload([&]() -> std::optional<QString> {
                flagWhileChoosing = state->ManualDownloadActive;
                return card;
            });
            QVERIFY(ran);
            QVERIFY(flagWhileChoosing);
            outcome = *ran;
            QVERIFY(!questions.asked.contains(DownloadText::deleteQuestion()));
            QVERIFY(!questions.asked.contains(DownloadText::mediaConnectionQuestion()));
        } else {
            outcome = flow.HandleMediaFound(card, u"removable"_s, false);
        }
        QCOMPARE(int(outcome.end), end);
        QCOMPARE(outcome.copies.size(), copied);
        // filter is case sensitive, so it counts only the ".JPG" photos and never notes.txt.
        QCOMPARE(filesBelow(card).filter(u".JPG"_s).size(), left);
        // The no-photos notice must appear for the empty card and for no other row.
        QCOMPARE(questions.notices.contains(DownloadText::noPhotosNotice()), emptyCard);
        // Whatever the end, both flags are down after the call returns.
        QVERIFY(!state->MediaPromptActive);
        QVERIFY(!state->ManualDownloadActive);
    }

    void aCardSeenBeforeGivesOnlyItsNewPhotos()
    {
        TestHome home;
        // The card here is the photo folder itself, with no DCIM level above it.
        const QString card = home.makeFolder(u"card/DCIM/100XXX"_s);
        const QString album = home.makeFolder(u"albums/Home"_s);
        for (int k = 1; k <= 3; ++k) {
            PictureMaker::writePhoto(card + u"/IMG_000%1.JPG"_s.arg(k), QSize(64, 48), k);
            // Each photo gets its own old time, from 1100000001 to 1100000003.
            setOldDate(card + u"/IMG_000%1.JPG"_s.arg(k), 1100000000 + k);
        }
        // A fresh state and MediaDownload for each run share only the home, so anything remembered
        // between runs must come from files the home keeps. The scripted answers are returned so
        // each run's questions can be checked.
        const auto downloadOnce = [&](bool remove, bool everything) {
            // A fresh state and download each time: what is known comes from the catalogue file.
            auto state = home.makeState();
            ScriptedQuestions questions(*state);
            questions.album = album;
            questions.remove = remove;
            questions.everything = everything;
            LibraryContext context = LibraryContext::fromStartup(home.values());
            context.workers = 0;
            MediaDownload download(*state, context, questions);
            download.setClock(fixedNow);
            const DownloadOutcome outcome = download.HandleMediaFound(card, u"REMOVABLE"_s, false);
            return std::make_pair(outcome, questions);
        };

        // First time: the plain question, every photo copied, nothing deleted.
        const auto [first, firstAsked] = downloadOnce(false, false);
        QCOMPARE(first.copies.size(), 3);
        // Index 1, because one entry is recorded before the download question; the first time, the
        // question has no count of new photos and offers no choice.
        QCOMPARE(firstAsked.asked.value(1), DownloadText::mediaConnectionQuestion());
        QVERIFY(firstAsked.choices.isEmpty());

        // Meanwhile: one new photo, one of the same name as an old one with other content (the
        // old one was deleted on the camera and its number given again), one old photo under a
        // new name.
        const QByteArray renamedContent = contentOf(card + u"/IMG_0002.JPG"_s);
        QVERIFY(QFile::remove(card + u"/IMG_0002.JPG"_s));
        // Seed 20 gives IMG_0002.JPG content that the album does not have, under a name the album
        // already uses.
        PictureMaker::writePhoto(card + u"/IMG_0002.JPG"_s, QSize(64, 48), 20);
        PictureMaker::writePhoto(card + u"/IMG_0004.JPG"_s, QSize(64, 48), 4);
        // IMG_0102 carries the old IMG_0002 content and its old time, so it must be recognised as
        // already downloaded despite the new name.
        TaskFiles::writeText(card + u"/IMG_0102.JPG"_s, renamedContent);
        setOldDate(card + u"/IMG_0102.JPG"_s, 1100000002);
        const QByteArray sameNameContent = contentOf(card + u"/IMG_0002.JPG"_s);

        // Second time: the question counts the new ones; only they are copied, the album's
        // own photos are not copied again, and the card keeps the photos downloaded before.
        const auto [second, secondAsked] = downloadOnce(true, false);
        // Two of five are new: the new IMG_0002 and IMG_0004; IMG_0001, IMG_0003 and IMG_0102 are
        // already known.
        QCOMPARE(secondAsked.asked.value(1),
                 DownloadText::mediaConnectionQuestion() + u"\n2 of 5 photos on it are new."_s);
        QCOMPARE(secondAsked.choices.size(), 1);
        QCOMPARE(second.end, DownloadEnd::Finished);
        // Two copied, three found in the album: all five have a verified copy there.
        QCOMPARE(second.copies.size(), 5);
        QCOMPARE(second.skippedInAlbum, 3);
        QCOMPARE(filesBelow(album),
                 QStringList({u"723IMG_0002.JPG"_s,
                              u"IMG_0001.JPG"_s,
                              u"IMG_0002.JPG"_s,
                              u"IMG_0003.JPG"_s,
                              u"IMG_0004.JPG"_s}));
        // The album's IMG_0002.JPG still holds the first run's content, and the new photo with
        // that name took the prefix.
        QCOMPARE(contentOf(album + u"/IMG_0002.JPG"_s), renamedContent);
        QCOMPARE(contentOf(album + u"/723IMG_0002.JPG"_s), sameNameContent);
        // remove was true and every photo had a verified copy, so the card is left empty.
        QCOMPARE(filesBelow(card), QStringList());
        QVERIFY(secondAsked.notices.last().contains(
            u"3 photos are in the Album already and were not copied again."_s));

        // A photo downloaded before whose album copy the user has since deleted: it is not
        // copied again and stays on the card, unless the user asks for every photo again.
        const QByteArray firstContent = contentOf(album + u"/IMG_0001.JPG"_s);
        // The same content and time as before bring the photo back to the card, while its album
        // copy is deleted below.
        TaskFiles::writeText(card + u"/IMG_0001.JPG"_s, firstContent);
        setOldDate(card + u"/IMG_0001.JPG"_s, 1100000001);
        QVERIFY(QFile::remove(album + u"/IMG_0001.JPG"_s));
        const auto [third, thirdAsked] = downloadOnce(true, false);
        // Without the tick it is skipped as downloaded before, so there is no copy and no
        // deletion.
        QCOMPARE(third.copies.size(), 0);
        QCOMPARE(third.skippedBefore, 1);
        QCOMPARE(filesBelow(card), QStringList({u"IMG_0001.JPG"_s}));
        QVERIFY(thirdAsked.notices.last().contains(u"1 photo was downloaded before"_s));
        QVERIFY(!thirdAsked.notices.last().contains(u"could not be verified"_s));

        // Ticking the choice copies every photo again, so IMG_0001 returns to the album and then
        // leaves the card.
        const auto [fourth, fourthAsked] = downloadOnce(true, true);
        QCOMPARE(fourth.copies.size(), 1);
        QCOMPARE(contentOf(album + u"/IMG_0001.JPG"_s), firstContent);
        QCOMPARE(filesBelow(card), QStringList());
    }

    void startsOnlyForRemovableDrivesAndChosenSources()
    {
        TestHome home;
        auto state = home.makeState();
        const QString card = makeCard(home);
        ScriptedQuestions questions(*state);
        MediaDownload flow(*state, LibraryContext::fromStartup(home.values()), questions);

        // A drive kind without REMOVABLE ends at once as NotRemovable, before any question.
        const DownloadOutcome fixed = flow.HandleMediaFound(card, u"FIXED DRIVE"_s, false);
        QCOMPARE(fixed.end, DownloadEnd::NotRemovable);
        QVERIFY(questions.asked.isEmpty());

        bool flagWhileChoosing = false;
        // A cancelled source choice makes manualDownload return nothing; the flag is up while
        // choosing, down afterwards, and nothing is asked.
        const auto cancelled = flow.manualDownload([&]() -> std::optional<QString> {
            flagWhileChoosing = state->ManualDownloadActive;
            return std::nullopt;
        });
        QVERIFY(!cancelled);
        QVERIFY(flagWhileChoosing);
        QVERIFY(!state->ManualDownloadActive);
        QVERIFY(questions.asked.isEmpty());
    }
};

// Runs the tests under a core application with no GUI.
QTEST_GUILESS_MAIN(TestMediaDownload)
#include "tst_mediadownload.moc"
