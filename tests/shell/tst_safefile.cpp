// The rules every written user file follows: new files never replace, replaced files are whole,
// copies are verified and keep their date, moves across file systems delete only after a copy.

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "filebytes.h"
#include "safefile.h"
#include "smalldisk.h"
#include "unprivileged.h"

// QTest data columns need a registered metatype, so this lets SmallDisk::Kind be used as a column
// type.
Q_DECLARE_METATYPE(SmallDisk::Kind)

namespace {

// The fixture's file helpers under the names the cases below use.
const auto readAll = readBytes;
const auto writeFile = writeBytes;

/// Names in the folder other than the given ones: what a failed write left behind.
QStringList leftovers(const QString &folder, const QStringList &expected)
{
    // The listing includes hidden files, so temporary files count, and is sorted by name. Every
    // occurrence of each expected name is removed; with an empty list, every file in the folder is
    // returned.
    QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : expected) {
        names.removeAll(name);
    }
    return names;
}

/// An ext4 file system on a loop device whose journal is committed only when someone asks for
/// it (fsync), so that a copy of its disk image shows what would survive a power cut now.
class LoopDisk
{
public:
    // Only root can build the disk. On any failure m_mounted stays false and the tests that need
    // it skip.
    LoopDisk()
    {
        if (::geteuid() != 0 || !m_dir.isValid()) {
            return;
        }
        const QString image = m_dir.filePath(u"disk.img"_qs);
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(32 << 20)) {
            return;
        }
        file.close();
        QDir().mkpath(path());
        // The ext4 option commit=3600 delays journal commits, so data reaches the image only when
        // something syncs it. A file the code under test did not sync is then missing from the
        // copy.
        m_mounted = QProcess::execute(u"mkfs.ext4"_qs, {u"-q"_qs, u"-F"_qs, image}) == 0
            && QProcess::execute(u"mount"_qs, {u"-o"_qs, u"loop,commit=3600"_qs, image, path()})
                == 0;
        if (m_mounted) {
            // What the tests set up is on the disk before they start.
            ::sync();
        }
    }
    // The destructor body runs before m_dir is destroyed, so the file system is unmounted before
    // its folder and image are removed.
    ~LoopDisk()
    {
        if (m_mounted) {
            QProcess::execute(u"umount"_qs, {path()});
        }
    }
    bool isMounted() const { return m_mounted; }
    QString path() const { return m_dir.filePath(u"disk"_qs); }

    /// Copies the disk image as the device holds it now (what a power cut would leave), mounts
    /// the copy (its journal replayed) and hands the names and contents below folder to check.
    template <typename Check>
    void afterPowerCut(const QString &folder, Check &&check) const
    {
        // The image is copied while the original is still mounted. Mounting the copy replays its
        // journal, as a reboot after a power cut would.
        const QString copy = m_dir.filePath(u"cut.img"_qs);
        const QString seen = m_dir.filePath(u"cut"_qs);
        QFile::remove(copy);
        // A failing QVERIFY or QCOMPARE returns from afterPowerCut, so check is not called on a
        // copy that could not be made or mounted.
        QVERIFY(QFile::copy(m_dir.filePath(u"disk.img"_qs), copy));
        QDir().mkpath(seen);
        QCOMPARE(QProcess::execute(u"mount"_qs, {u"-o"_qs, u"loop"_qs, copy, seen}), 0);
        check(seen + u'/' + folder);
        QProcess::execute(u"umount"_qs, {seen});
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

} // namespace

class TestSafeFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writeNewNeverReplaces()
    {
        QTemporaryDir dir;
        // The quote, hash, semicolon and ampersand in the name must reach the file system
        // unchanged.
        const QString path = dir.filePath(u"Tom's #1 ;&.jpg"_qs);
        QVERIFY(writeNew(path, "first").ok());
        QCOMPARE(readAll(path), QByteArray("first"));

        // The second write must fail with FileAlreadyExists, keep the first content and leave no
        // temporary file.
        const Result<void> again = writeNew(path, "second");
        QVERIFY(!again.ok());
        QCOMPARE(again.failure().number, FailureNumber::FileAlreadyExists);
        QCOMPARE(readAll(path), QByteArray("first"));
        QCOMPARE(leftovers(dir.path(), {u"Tom's #1 ;&.jpg"_qs}), QStringList());
    }

    void namesLastOnceTheCallReturns_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("writeNew") << u"writeNew"_qs;
        QTest::newRow("copyNew") << u"copyNew"_qs;
        QTest::newRow("replaceWhole") << u"replaceWhole"_qs;
        QTest::newRow("moveFile to another folder") << u"moveFile"_qs;
        QTest::newRow("a server's download flushed, then moved") << u"flushFile"_qs;
    }

    void namesLastOnceTheCallReturns()
    {
        QFETCH(QString, operation);
        LoopDisk disk;
        if (!disk.isMounted()) {
            QSKIP("an ext4 loop disk needs root's rights and mkfs.ext4");
        }
        const QString album = disk.path() + u"/Album"_qs;
        const QString card = disk.path() + u"/Card"_qs;
        QVERIFY(QDir().mkpath(album));
        QVERIFY(QDir().mkpath(card));
        // The setup files are synced below, so in the image copy only the operation under test
        // depends on its own flushing.
        writeFile(card + u"/IMG_0001.JPG"_qs, "photo");
        writeFile(album + u"/old.jpg"_qs, "old");
        ::sync();

        if (operation == u"writeNew") {
            QVERIFY(writeNew(album + u"/IMG_0001.JPG"_qs, "photo").ok());
        } else if (operation == u"copyNew") {
            QVERIFY(copyNew(card + u"/IMG_0001.JPG"_qs, album + u"/IMG_0001.JPG"_qs).ok());
        } else if (operation == u"replaceWhole") {
            QVERIFY(replaceWhole(album + u"/old.jpg"_qs, "new").ok());
        } else if (operation == u"moveFile") {
            QVERIFY(moveFile(card + u"/IMG_0001.JPG"_qs, album + u"/IMG_0001.JPG"_qs).ok());
        } else {
            // Written by another writer (the transfer's worker), nothing flushed yet.
            writeFile(card + u"/fetched"_qs, "photo");
            // flushFile makes another writer's file durable in place. Without it, the move could
            // leave a name in the image with no content behind it.
            QVERIFY(flushFile(card + u"/fetched"_qs).ok());
            QVERIFY(moveFile(card + u"/fetched"_qs, album + u"/IMG_0001.JPG"_qs).ok());
        }

        // No sync is made after the operation: each call must already have made both its content
        // and its name durable.
        disk.afterPowerCut(u"Album"_qs, [&](const QString &seen) {
            if (operation == u"replaceWhole") {
                QCOMPARE(readAll(seen + u"/old.jpg"_qs), QByteArray("new"));
                QCOMPARE(leftovers(seen, {u"old.jpg"_qs}), QStringList());
            } else {
                QCOMPARE(readAll(seen + u"/IMG_0001.JPG"_qs), QByteArray("photo"));
                QCOMPARE(leftovers(seen, {u"old.jpg"_qs, u"IMG_0001.JPG"_qs}), QStringList());
            }
        });
    }

    void staleTemporariesGoWhenTheFolderIsWritten()
    {
        QTemporaryDir dir;
        // Left by a writer that was killed: nobody holds its lock.
        writeFile(dir.filePath(u".glimmerbook-3kq9z1.part"_qs), QByteArray(4096, 'x'));
        // Being written by another running copy, which holds its lock.
        const QString live = dir.filePath(u".glimmerbook-7h2m.part"_qs);
        writeFile(live, "half");
        QProcess owner;
        // One process (the shell, then sleep) holds the file and its lock: killing it ends both.
        owner.start(
            u"sh"_qs,
            {u"-c"_qs, u"exec 9>>\"$0\"; flock 9 && echo locked && exec sleep 60"_qs, live});
        if (!owner.waitForReadyRead(5000)) {
            QSKIP("the flock tool is needed to hold a lock from another process");
        }
        // Not ours: other names, and a link named like ours (its target must stay too).
        writeFile(dir.filePath(u"holiday.part"_qs), "user");
        writeFile(dir.filePath(u".glimmerbook-notes.txt"_qs), "user");
        QTemporaryDir elsewhere;
        writeFile(elsewhere.filePath(u"photo.jpg"_qs), "photo");
        QVERIFY(QFile::link(elsewhere.filePath(u"photo.jpg"_qs),
                            dir.filePath(u".glimmerbook-zz.part"_qs)));

        // Writing any new file into the folder sweeps it. Only the unlocked stale temporary goes;
        // the locked one, the symbolic link named like a temporary and the other names stay.
        QVERIFY(writeNew(dir.filePath(u"new.jpg"_qs), "new").ok());
        owner.kill();
        owner.waitForFinished();

        QCOMPARE(leftovers(dir.path(), {}),
                 QStringList({u".glimmerbook-7h2m.part"_qs,
                              u".glimmerbook-notes.txt"_qs,
                              u".glimmerbook-zz.part"_qs,
                              u"holiday.part"_qs,
                              u"new.jpg"_qs}));
        QCOMPARE(readAll(elsewhere.filePath(u"photo.jpg"_qs)), QByteArray("photo"));
        // Once its owner is gone, the next run's first write takes it away.
        QCOMPARE(removeStaleTemporaries(dir.path()), 1);
        QVERIFY(!QFile::exists(live));
    }

    void temporaryNameTakenBySomeoneElseStays()
    {
        QTemporaryDir dir;
        // first.jpg is written before the name source is fixed, so it can serve as the source for
        // copyNew.
        QVERIFY(writeNew(dir.filePath(u"first.jpg"_qs), "1").ok());
        // Every name tried is taken: the write fails and the file holding it is not touched.
        const QString taken =
            dir.filePath(u".glimmerbook-%1.part"_qs.arg(QString::number(12345, 36)));
        writeFile(taken, "someone's");
        // With a constant name source, every temporary name tried equals the taken file, so both
        // writeNew and copyNew must fail without touching that file.
        setTemporaryNamesForTesting([] {
            return quint64(12345);
        });
        const Result<void> second = writeNew(dir.filePath(u"second.jpg"_qs), "2");
        const Result<CopyCheck> copied =
            copyNew(dir.filePath(u"first.jpg"_qs), dir.filePath(u"third.jpg"_qs));
        // The normal name source is restored before any check, because a failing check returns
        // from the test and would leave the constant source in place for later tests.
        setTemporaryNamesForTesting({});
        QVERIFY(!second.ok());
        QVERIFY(!copied.ok());
        QCOMPARE(readAll(taken), QByteArray("someone's"));
        QVERIFY(!QFile::exists(dir.filePath(u"second.jpg"_qs)));
    }

    void writeNewInMissingFolderFails()
    {
        QTemporaryDir dir;
        const Result<void> r = writeNew(dir.filePath(u"gone/x.jpg"_qs), "x");
        QVERIFY(!r.ok());
        // A missing parent folder is reported as FileNotFound, and the folder is not created.
        QCOMPARE(r.failure().number, FailureNumber::FileNotFound);
    }

    void replaceWholeKeepsOldContentOnFullDisk()
    {
        SmallDisk disk(256);
        if (!disk.isMounted()) {
            QSKIP("a small file system cannot be mounted here");
        }
        const QString path = QDir(disk.path()).filePath(u"win.ini"_qs);
        writeFile(path, "[glimmerbook]\ntips=1\n");
        ::chmod(QFile::encodeName(path).constData(), 0600);
        disk.fill();

        // The disk has been filled, so the replacement cannot be written. replaceWhole must report
        // DiskFull and leave the old content whole.
        const Result<void> r = replaceWhole(path, QByteArray(64 * 1024, 'x'));
        QVERIFY(!r.ok());
        QCOMPARE(r.failure().number, FailureNumber::DiskFull);
        QCOMPARE(readAll(path), QByteArray("[glimmerbook]\ntips=1\n"));
    }

    void replaceWholeKeepsPermissions()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"glimmerbook.dat"_qs);
        writeFile(path, "old");
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
        QVERIFY(replaceWhole(path, "new").ok());
        QCOMPARE(readAll(path), QByteArray("new"));
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
        // The replacement keeps the old file's 0600 mode and leaves no temporary file.
        QCOMPARE(st.st_mode & 0777, 0600u);
        QCOMPARE(leftovers(dir.path(), {u"glimmerbook.dat"_qs}), QStringList());
    }

    void copyNewVerifiesAndKeepsDate()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(u"DSC0001.JPG"_qs);
        // A size of 3 MiB plus 17 bytes ends in a partial block. Because 251 is not a power of
        // two, the pattern does not repeat on block boundaries.
        QByteArray bytes(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            bytes[i] = char(i * 7 % 251);
        }
        writeFile(source, bytes);
        const QDateTime taken(QDate(2004, 7, 1), QTime(10, 11, 12), Qt::UTC);
        {
            QFile file(source);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(taken, QFileDevice::FileModificationTime));
        }

        const QString target = dir.filePath(u"Ünïcode copy.jpg"_qs);
        const Result<CopyCheck> copied = copyNew(source, target);
        QVERIFY(copied.ok());
        QCOMPARE(copied.value().size, bytes.size());
        // The reported hash must equal a fresh hash of the source, so the check describes the
        // source bytes and not only the copy.
        QCOMPARE(copied.value().hash, fileHash(source).value());
        QCOMPARE(readAll(target), bytes);
        QCOMPARE(QFileInfo(target).lastModified().toUTC(), taken);

        // A second copy to the same name is refused and leaves both files alone.
        const Result<CopyCheck> again = copyNew(source, target);
        QVERIFY(!again.ok());
        QCOMPARE(again.failure().number, FailureNumber::FileAlreadyExists);
        QCOMPARE(leftovers(dir.path(), {u"DSC0001.JPG"_qs, u"Ünïcode copy.jpg"_qs}), QStringList());
    }

    void copyNewBatchCopiesEachFileToEveryTarget()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(u"card"_qs));
        QVERIFY(QDir(dir.path()).mkpath(u"album"_qs));
        QVERIFY(QDir(dir.path()).mkpath(u"backup"_qs));
        // More files than a group holds, so several groups are on their way at once.
        const int count = 21;
        QList<BatchCopy> files;
        QList<QByteArray> contents;
        for (int k = 0; k < count; ++k) {
            const QString name = u"P%1.JPG"_qs.arg(k);
            // Each file is one byte longer than the previous one, so content that lands in the
            // wrong target changes its size.
            QByteArray bytes(64 * 1024 + k, Qt::Uninitialized);
            for (qsizetype i = 0; i < bytes.size(); ++i) {
                bytes[i] = char((i * 13 + k) % 251);
            }
            contents.append(bytes);
            writeFile(dir.filePath(u"card/"_qs + name), bytes);
            files.append({dir.filePath(u"card/"_qs + name),
                          {dir.filePath(u"album/"_qs + name), dir.filePath(u"backup/"_qs + name)}});
        }
        // A name taken in the backup folder, and an original that is gone.
        writeFile(dir.filePath(u"backup/P3.JPG"_qs), "older photo");
        QVERIFY(QFile::remove(files[7].source));

        QList<int> order;
        QList<int> writtenOrder;
        QList<BatchCopyResult> results;
        // all is true here even though some copies fail. It turns false only when a callback asks
        // to stop, as the stop test shows.
        const bool all = copyNewBatch(
            files,
            3,
            [&](int i, BatchCopyResult &result) {
                order.append(i);
                results.append(result);
                return true;
            },
            [&](int i) {
                writtenOrder.append(i);
            });
        QVERIFY(all);
        QList<int> expected;
        for (int k = 0; k < count; ++k) {
            expected.append(k);
        }
        QCOMPARE(order, expected);
        QCOMPARE(writtenOrder, expected);
        for (int k = 0; k < count; ++k) {
            QCOMPARE(results[k].size(), 2);
            for (int t = 0; t < 2; ++t) {
                const Result<CopyCheck> &copy = results[k][t];
                // Expected failures: P7 has no source, so both of its targets fail, and P3's
                // backup name is already taken.
                if (k == 7 || (k == 3 && t == 1)) {
                    QVERIFY(!copy.ok());
                    continue;
                }
                QVERIFY2(copy.ok(), qPrintable(files[k].targets[t]));
                QCOMPARE(copy.value().size, contents[k].size());
                QCOMPARE(readAll(files[k].targets[t]), contents[k]);
            }
        }
        QCOMPARE(results[3][1].failure().number, FailureNumber::FileAlreadyExists);
        QCOMPARE(readAll(dir.filePath(u"backup/P3.JPG"_qs)), QByteArray("older photo"));
        QCOMPARE(results[7][0].failure().number, FailureNumber::FileNotFound);
        // No temporary file is left behind, and no copy of the missing original.
        QStringList names = QDir(dir.filePath(u"album"_qs)).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(names.size(), count - 1);
        QVERIFY(!names.contains(u"P7.JPG"_qs));
        names = QDir(dir.filePath(u"backup"_qs)).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(names.size(), count - 1);
    }

    void copyNewBatchStopsWhenAsked_data()
    {
        QTest::addColumn<int>("workers");
        QTest::newRow("on the calling thread") << 0;
        QTest::newRow("on three threads") << 3;
    }

    // With 0 workers the batch runs on the calling thread. Either way, copies already on their way
    // when the stop comes are finished and reported.
    void copyNewBatchStopsWhenAsked()
    {
        QFETCH(int, workers);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(u"card"_qs));
        QVERIFY(QDir(dir.path()).mkpath(u"album"_qs));
        const int count = 60;
        QList<BatchCopy> files;
        for (int k = 0; k < count; ++k) {
            // Two-digit names make QDir::Name order match index order, so the album listing can be
            // compared with the told files in order.
            const QString name = u"P%1.JPG"_qs.arg(k, 2, 10, QLatin1Char('0'));
            writeFile(dir.filePath(u"card/"_qs + name), QByteArray(5000 + k, char('a' + k % 26)));
            files.append({dir.filePath(u"card/"_qs + name), {dir.filePath(u"album/"_qs + name)}});
        }
        // Asked to stop at the third file: the copies on their way are finished and told, in
        // order, and no file after them is copied.
        QList<int> told;
        QList<int> written;
        const bool all = copyNewBatch(
            files,
            workers,
            [&](int i, BatchCopyResult &result) {
                told.append(i);
                // Returning false stops the batch: when a copy fails, and at index 2.
                return result.first().ok() && i != 2;
            },
            [&](int i) {
                written.append(i);
            });
        QVERIFY(!all);
        // The batch must stop past index 2 but before the end. Every file reported was also
        // written, and nothing after the last reported file exists.
        QVERIFY(told.size() > 2 && told.size() < count);
        QCOMPARE(written, told);
        QStringList expected;
        for (int k = 0; k < told.size(); ++k) {
            QCOMPARE(told[k], k);
            expected.append(QFileInfo(files[k].targets.first()).fileName());
        }
        QCOMPARE(QDir(dir.filePath(u"album"_qs)).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 expected);
    }

    void copyNewBatchIsExactOnEveryKindOfDisk_data()
    {
        QTest::addColumn<SmallDisk::Kind>("kind");
        QTest::newRow("ext4, copied past the page cache") << SmallDisk::Kind::Ext4;
        QTest::newRow("tmpfs") << SmallDisk::Kind::Tmpfs;
        QTest::newRow("ramfs, copied through the page cache") << SmallDisk::Kind::Ramfs;
    }

    void copyNewBatchIsExactOnEveryKindOfDisk()
    {
        QFETCH(SmallDisk::Kind, kind);
        SmallDisk disk(32 << 10, kind);
        if (!disk.isMounted()) {
            QSKIP("mounting a scratch file system needs root's rights (and mkfs.ext4)");
        }
        QTemporaryDir card;
        const QString album = disk.path() + u"/Album"_qs;
        QVERIFY(QDir().mkpath(album));
        // Sizes around the disk's 4096-byte blocks and the copy's 1 MiB blocks: whole blocks
        // go past the cache, a short end through it.
        const qint64 mib = 1 << 20;
        // The sizes straddle the 4096-byte and 1 MiB block edges, and include an empty file, so
        // whole blocks, short tails and zero-length copies are all checked.
        const QList<qint64>
            sizes{0, 1, 4095, 4096, 4097, mib - 1, mib, mib + 4097, 4 * mib + 4096, 9 * mib + 77};
        QList<BatchCopy> files;
        QList<QByteArray> contents;
        for (qsizetype k = 0; k < sizes.size(); ++k) {
            QByteArray bytes(sizes[k], Qt::Uninitialized);
            for (qsizetype i = 0; i < bytes.size(); ++i) {
                // i / 4096 shifts the pattern on each 4096-byte block, so a block written at the
                // wrong offset changes the content.
                bytes[i] = char((i * 31 + i / 4096 + k * 7) % 253);
            }
            const QString name = u"P%1.JPG"_qs.arg(k);
            writeFile(card.filePath(name), bytes);
            contents.append(bytes);
            files.append({card.filePath(name), {album + u'/' + name}});
        }

        // Two workers are used and the written callback is left out, so it is optional.
        const auto copyAll = [](const QList<BatchCopy> &batch) {
            QList<BatchCopyResult> results;
            copyNewBatch(batch, 2, [&](int, BatchCopyResult &result) {
                results.append(result);
                return true;
            });
            return results;
        };
        const QList<BatchCopyResult> results = copyAll(files);
        QCOMPARE(results.size(), sizes.size());
        QStringList named;
        for (qsizetype k = 0; k < sizes.size(); ++k) {
            const QString target = files[k].targets.first();
            const Result<CopyCheck> &copy = results[k].first();
            QVERIFY2(copy.ok(),
                     qPrintable(target + u": "_qs
                                + (copy.ok() ? QString() : copy.failure().description)));
            QCOMPARE(copy.value().size, sizes[k]);
            QCOMPARE(copy.value().hash, fileHash(files[k].source).value());
            QVERIFY2(readAll(target) == contents[k], qPrintable(target));
            named.append(QFileInfo(target).fileName());
        }
        QCOMPARE(leftovers(album, named), QStringList());

        // A copy the disk has no room for fails and leaves nothing (ramfs has no limit).
        if (kind != SmallDisk::Kind::Ramfs) {
            const QString big = card.filePath(u"big.mov"_qs);
            writeFile(big, QByteArray(40 * mib, 'v'));
            const QList<BatchCopyResult> full = copyAll({{big, {album + u"/big.mov"_qs}}});
            QCOMPARE(full.size(), 1);
            QVERIFY(!full[0].first().ok());
            QCOMPARE(full[0].first().failure().number, FailureNumber::DiskFull);
            QCOMPARE(leftovers(album, named), QStringList());
        }
    }

    void copyNewBatchRefusesACopyChangedBeforeItIsReadBack()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(u"album"_qs));
        QVERIFY(QDir(dir.path()).mkpath(u"backup"_qs));
        const QString source = dir.filePath(u"DSC0001.JPG"_qs);
        QByteArray bytes(3 * 1024 * 1024 + 5, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            bytes[i] = char(i * 11 % 241);
        }
        writeFile(source, bytes);
        const QList<BatchCopy> files{
            {source,
             {dir.filePath(u"album/DSC0001.JPG"_qs), dir.filePath(u"backup/DSC0001.JPG"_qs)}}};

        // On the calling thread a file is told written before its copies are flushed and read
        // back: one byte of the album's copy changes there, as a disk that loses a bit would
        // change it. Its size stays, so only the comparison of the content can tell.
        BatchCopyResult result;
        // With 0 workers the written callback runs before the copies are flushed and read back,
        // which is the moment when one byte of the album's copy is changed.
        copyNewBatch(
            files,
            0,
            [&](int, BatchCopyResult &r) {
                result = r;
                return true;
            },
            [&](int) {
                const QStringList parts =
                    QDir(dir.filePath(u"album"_qs)).entryList(QDir::Files | QDir::Hidden);
                // Only one file is in the album at this point: the temporary copy, which has no
                // target name yet.
                QCOMPARE(parts.size(), 1);
                QFile part(dir.filePath(u"album/"_qs + parts.first()));
                QVERIFY(part.open(QIODevice::ReadWrite) && part.seek(2 * 1024 * 1024 + 100));
                // Writing the complement of the original byte changes its value but not the file
                // size, so only a comparison of the content can catch it.
                QCOMPARE(part.write(QByteArray(1, char(~bytes[2 * 1024 * 1024 + 100]))), 1);
            });

        QCOMPARE(result.size(), 2);
        QVERIFY(!result[0].ok());
        // The changed copy is refused with PathFileAccessError and its temporary file is removed,
        // while the backup copy from the same read is named and whole.
        QCOMPARE(result[0].failure().number, FailureNumber::PathFileAccessError);
        QCOMPARE(leftovers(dir.filePath(u"album"_qs), {}), QStringList());
        // The other copy of the same read is whole and named.
        QVERIFY(result[1].ok());
        QCOMPARE(result[1].value().hash, fileHash(source).value());
        QCOMPARE(readAll(files[0].targets[1]), bytes);
    }

    void copyNewOnFullDiskLeavesNothing()
    {
        SmallDisk disk(128);
        if (!disk.isMounted()) {
            QSKIP("a small file system cannot be mounted here");
        }
        QTemporaryDir dir;
        const QString source = dir.filePath(u"big.jpg"_qs);
        writeFile(source, QByteArray(512 * 1024, 'p'));
        const QString target = QDir(disk.path()).filePath(u"big.jpg"_qs);
        // The 512 KiB source is expected not to fit on this disk. copyNew must report DiskFull and
        // leave neither the target nor a temporary file.
        const Result<CopyCheck> r = copyNew(source, target);
        QVERIFY(!r.ok());
        QCOMPARE(r.failure().number, FailureNumber::DiskFull);
        QVERIFY(!QFile::exists(target));
        QCOMPARE(leftovers(disk.path(), {}), QStringList());
    }

    void moveFileNeverReplaces_data()
    {
        QTest::addColumn<bool>("acrossFileSystems");
        QTest::newRow("same file system") << false;
        QTest::newRow("across file systems") << true;
    }

    void moveFileNeverReplaces()
    {
        QFETCH(bool, acrossFileSystems);
        QTemporaryDir dir;
        // The disk is built in both rows, but the test skips only when the row across file systems
        // needs it.
        SmallDisk disk(1024);
        if (acrossFileSystems && !disk.isMounted()) {
            QSKIP("a small file system cannot be mounted here");
        }
        const QString targetFolder = acrossFileSystems ? disk.path() : dir.filePath(u"album"_qs);
        QDir().mkpath(targetFolder);

        const QString source = dir.filePath(u"a#b.jpg"_qs);
        writeFile(source, "photo");
        const QDateTime taken(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
        {
            QFile file(source);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(taken, QFileDevice::FileModificationTime));
        }
        const QString existing = QDir(targetFolder).filePath(u"taken.jpg"_qs);
        writeFile(existing, "other photo");

        // An existing target refuses the move with FileAlreadyExists and leaves both files as they
        // were, on the same file system and across file systems.
        const Result<void> refused = moveFile(source, existing);
        QVERIFY(!refused.ok());
        QCOMPARE(refused.failure().number, FailureNumber::FileAlreadyExists);
        QCOMPARE(readAll(source), QByteArray("photo"));
        QCOMPARE(readAll(existing), QByteArray("other photo"));

        const QString target = QDir(targetFolder).filePath(u"a#b.jpg"_qs);
        QVERIFY(moveFile(source, target).ok());
        QVERIFY(!QFile::exists(source));
        QCOMPARE(readAll(target), QByteArray("photo"));
        // A move must keep the modification time. Across file systems the move copies and then
        // deletes, and the time must still be kept.
        QCOMPARE(QFileInfo(target).lastModified().toUTC(), taken);
    }

    void moveReplacingReplacesWhole_data() { moveFileNeverReplaces_data(); }

    void moveReplacingReplacesWhole()
    {
        QFETCH(bool, acrossFileSystems);
        QTemporaryDir dir;
        SmallDisk disk(1024);
        if (acrossFileSystems && !disk.isMounted()) {
            QSKIP("a small file system cannot be mounted here");
        }
        const QString targetFolder = acrossFileSystems ? disk.path() : dir.path();
        const QString source = dir.filePath(u".pasted.jpg"_qs);
        writeFile(source, "new photo");
        const QDateTime taken(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
        {
            QFile file(source);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(taken, QFileDevice::FileModificationTime));
        }
        const QString target = QDir(targetFolder).filePath(u"taken.jpg"_qs);
        writeFile(target, "old photo");
        // The target's 0600 mode must survive the replacement, while the content and modification
        // time come from the source.
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0600) == 0);

        QVERIFY(moveReplacing(source, target).ok());
        QVERIFY(!QFile::exists(source));
        QCOMPARE(readAll(target), QByteArray("new photo"));
        QCOMPARE(QFileInfo(target).lastModified().toUTC(), taken);
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(target).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
        // Only taken.jpg remains: the hidden source is gone and no temporary file is left behind.
        QCOMPARE(leftovers(targetFolder, {u"taken.jpg"_qs}), QStringList());
    }

    // A photo whose folder will not let it go is neither moved nor left in both folders.
    void moveFileLeavesNoSecondName()
    {
        QTemporaryDir dir;
        const QString shared = dir.filePath(u"shared"_qs);
        QVERIFY(QDir().mkdir(shared));
        QVERIFY(::chmod(QFile::encodeName(shared).constData(), 0777) == 0);
        // shared is open to everyone so the unprivileged run can create files in it; root ignores
        // folder modes, so the check runs without root's rights.
        makeTraversable(dir.path(), shared);
        const bool keptInPlace = runUnprivileged([&shared] {
            const QString locked = shared + u"/locked"_qs;
            const QString source = locked + u"/a.jpg"_qs;
            const QString target = shared + u"/a.jpg"_qs;
            if (!QDir().mkdir(locked) || !writeNew(source, "photo").ok()) {
                return false;
            }
            ::chmod(QFile::encodeName(locked).constData(), 0555);
            const Result<void> moved = moveFile(source, target);
            ::chmod(QFile::encodeName(locked).constData(), 0755);
            return !moved.ok() && moved.failure().number == FailureNumber::PermissionDenied
                && QFile::exists(source) && !QFile::exists(target);
        });
        QVERIFY(keptInPlace);
    }

    // A run without root's rights writes its own temporary files even when the tests were
    // started with a TMPDIR that only root may enter.
    void unprivilegedRunsHaveATempFolderOfTheirOwn()
    {
        QTemporaryDir closed;
        // Owner-only rights on a folder created by the root run shut out the unprivileged run.
        QVERIFY(QFile::setPermissions(closed.path(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ExeOwner));
        const bool wasSet = qEnvironmentVariableIsSet("TMPDIR");
        const QByteArray saved = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(closed.path()));
        const bool wrote = runUnprivileged([] {
            return writeNew(QDir::temp().filePath(u"pasted.bmp"_qs), "picture").ok();
        });
        // TMPDIR is restored before the check, because a failing QVERIFY returns at once and would
        // leave the closed folder set for later tests.
        if (wasSet) {
            qputenv("TMPDIR", saved);
        } else {
            qunsetenv("TMPDIR");
        }
        QVERIFY(wrote);
    }
};

QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
