/*
 * Tests the Linux side of medium detection. It checks mountinfo parsing, one removability rule
 * shared by MediaWatcher and the Drives helpers, checked against a fake kernel device tree built
 * in a temporary folder, and the escaping of kernel names into udisks object names. It also runs a
 * live watcher and checks the shellUpdated events raised when a camera folder or a removable
 * volume appears, or a volume goes away. Tests that mount file systems skip without root.
 */
#include <optional>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "drives.h"
#include "mediawatcher.h"
#include "smalldisk.h"
#include "taskfiles.h"

using namespace Qt::StringLiterals;

namespace {

/// A block device in a made-up kernel device tree below sys: its folder under devices (the
/// disk's folder, with the partition inside), its number and name links, and its disk's mark.
void addBlockDevice(const QString &sys,
                    const QString &diskFolder,
                    const QString &partition,
                    const QString &number,
                    const QByteArray &removableMark)
{
    // The removable mark goes on the disk folder and the "partition" file on the partition folder
    // inside it, so a lookup that starts from the partition has to climb to its disk to read the
    // mark.
    const QString disk = sys + u"/devices/"_s + diskFolder;
    const QString part = disk + u'/' + partition;
    QDir().mkpath(part);
    TaskFiles::writeText(disk + u"/removable"_s, removableMark);
    TaskFiles::writeText(part + u"/partition"_s, "1");
    QDir().mkpath(sys + u"/dev/block"_s);
    QDir().mkpath(sys + u"/class/block"_s);
    // Both the number link under dev/block and the name link under class/block point to the
    // partition folder, so a device can be found by number or by name.
    QFile::link(part, sys + u"/dev/block/"_s + number);
    QFile::link(part, sys + u"/class/block/"_s + partition);
}

/// A mapped volume (an encrypted card) made of the device under.
void addMappedDevice(const QString &sys,
                     const QString &name,
                     const QString &number,
                     const QString &under)
{
    // The mapped volume's own mark is "0"; its slaves entry links to the real folder of the device
    // under it, so removability has to be inherited from that device.
    const QString folder = sys + u"/devices/virtual/block/"_s + name;
    QDir().mkpath(folder + u"/slaves"_s);
    TaskFiles::writeText(folder + u"/removable"_s, "0");
    QFile::link(QFile::symLinkTarget(sys + u"/class/block/"_s + under),
                folder + u"/slaves/"_s + under);
    QFile::link(folder, sys + u"/dev/block/"_s + number);
    QFile::link(folder, sys + u"/class/block/"_s + name);
}

} // namespace

class TestMediaWatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsesTheMountTable()
    {
        const QByteArray text =
            "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
            "90 22 8:17 / /media/anna/MY\\040CARD rw,nosuid shared:50 - vfat /dev/sdb1 rw\n"
            "91 22 0:55 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n"
            "garbage line\n";
        // The malformed last line is dropped, leaving three entries.
        const QList<MountEntry> entries = parseMountInfo(text);
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries[1].mountId, u"90"_s);
        QCOMPARE(entries[1].device, u"8:17"_s);
        // The escaped space in the mount point comes out as a plain space.
        QCOMPARE(entries[1].mountPoint, u"/media/anna/MY CARD"_s);
        QCOMPARE(entries[1].fsType, u"vfat"_s);
        QCOMPARE(entries[1].source, u"/dev/sdb1"_s);
        // A virtual file system has no removable device behind it.
        QVERIFY(!MediaWatcher::isRemovableMount(entries[2]));
    }

    void watcherAndDriveListsShareOneRemovableRule_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("removable");
        // sdb1 sits on a USB path with mark "0" yet counts as removable, sda1 on an ATA path does
        // not, sdc1 counts through its mark, and the mmc slot counts without one. dm-0 and dm-1
        // follow the device under them.
        QTest::newRow("USB stick without the removable mark") << u"sdb1"_s << u"8:17"_s << true;
        QTest::newRow("internal disk") << u"sda1"_s << u"8:1"_s << false;
        QTest::newRow("card reader with the mark") << u"sdc1"_s << u"8:33"_s << true;
        QTest::newRow("memory card slot") << u"mmcblk0p1"_s << u"179:1"_s << true;
        QTest::newRow("encrypted card") << u"dm-0"_s << u"254:0"_s << true;
        QTest::newRow("encrypted internal disk") << u"dm-1"_s << u"254:1"_s << false;
    }

    void watcherAndDriveListsShareOneRemovableRule()
    {
        QFETCH(QString, name);
        QFETCH(QString, number);
        QFETCH(bool, removable);
        QTemporaryDir dir;
        const QString sys = dir.path() + u"/sys"_s;
        // All six devices exist in the same tree for every row, so each row's answer must come
        // from its own entry.
        addBlockDevice(sys,
                       u"pci0000:00/0000:00:14.0/usb2/2-1/host6/target6:0:0/6:0:0:0/block/sdb"_s,
                       u"sdb1"_s,
                       u"8:17"_s,
                       "0");
        addBlockDevice(sys,
                       u"pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda"_s,
                       u"sda1"_s,
                       u"8:1"_s,
                       "0");
        addBlockDevice(sys,
                       u"pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0/block/sdc"_s,
                       u"sdc1"_s,
                       u"8:33"_s,
                       "1");
        addBlockDevice(sys,
                       u"platform/soc/mmc0/mmc0:0001/block/mmcblk0"_s,
                       u"mmcblk0p1"_s,
                       u"179:1"_s,
                       "0");
        addMappedDevice(sys, u"dm-0"_s, u"254:0"_s, u"sdb1"_s);
        addMappedDevice(sys, u"dm-1"_s, u"254:1"_s, u"sda1"_s);

        MountEntry mount;
        mount.device = number;
        // The source path is the same for every row, so only the device number can decide the
        // answer.
        mount.source = u"/dev/mapper/volume"_s;
        // The watcher, the device-path lookup and the device-number lookup must agree on every
        // row.
        QCOMPARE(MediaWatcher::isRemovableMount(mount, sys), removable);
        QCOMPARE(Drives::isRemovableDevice(QFile::encodeName(u"/dev/"_s + name), sys), removable);
        QCOMPARE(Drives::isRemovableDeviceNumber(number, sys), removable);
    }

    void udisksObjectNames_data()
    {
        QTest::addColumn<QString>("kernelName");
        QTest::addColumn<QString>("objectName");
        QTest::newRow("partition") << u"sdb1"_s << u"sdb1"_s;
        // '-' and '_' become '_' followed by their two hex digits; letters and digits stay as they
        // are.
        QTest::newRow("mapped volume") << u"dm-0"_s << u"dm_2d0"_s;
        QTest::newRow("underscore") << u"md_x"_s << u"md_5fx"_s;
        QTest::newRow("card slot") << u"mmcblk0p1"_s << u"mmcblk0p1"_s;
    }

    void udisksObjectNames()
    {
        QFETCH(QString, kernelName);
        QFETCH(QString, objectName);
        QCOMPARE(Drives::udisksObjectName(kernelName), objectName);
    }

    void cameraFolderMadeAfterStartIsWatched_data()
    {
        // Either the camera folder is created after the watcher starts, or a tmpfs is mounted on
        // it later, hiding whatever the watcher was watching there.
        QTest::addColumn<bool>("mountedLater");
        QTest::newRow("camera folder made later") << false;
        QTest::newRow("file system mounted on the camera folder later") << true;
    }

    void cameraFolderMadeAfterStartIsWatched()
    {
        QFETCH(bool, mountedLater);
        if (mountedLater && ::geteuid() != 0) {
            QSKIP("mounting a file system needs root's rights");
        }
        QTemporaryDir runtime;
        const QString gvfs = runtime.path() + u"/gvfs"_s;
        if (mountedLater) {
            QVERIFY(QDir().mkpath(gvfs));
        }
        // Removability always answers false, so any event must come from watching the camera
        // folder, not from a removable mount.
        MediaWatcher watcher(
            [](const MountEntry &) {
                return false;
            },
            u"/proc/self/mountinfo"_s,
            gvfs);
        QSignalSpy events(&watcher, &MediaWatcher::shellUpdated);
        bool mounted = false;
        // Unmounted however the test ends: a failed check must not leave the mount behind.
        const auto unmount = qScopeGuard([&] {
            if (mounted) {
                ::umount2(QFile::encodeName(gvfs).constData(), MNT_DETACH);
            }
        });
        if (mountedLater) {
            // The mount case needs mount-table events, because the watcher must notice the new
            // file system over the folder it already watched.
            QVERIFY2(watcher.isWatching(), "the mount table cannot be watched here");
            mounted =
                ::mount("tmpfs", QFile::encodeName(gvfs).constData(), "tmpfs", 0, "size=64k") == 0;
            QVERIFY2(mounted, "tmpfs could not be mounted");
        } else {
            QVERIFY(QDir().mkpath(gvfs));
        }
        // A device folder appearing in the camera folder is what must raise the event.
        QVERIFY(QDir().mkpath(gvfs + u"/mtp:host=Phone"_s));

        QTRY_VERIFY(!events.isEmpty());
        // The signal carries the event code, a text naming the drive kind and the new folder's
        // path.
        QCOMPARE(events[0][0].value<long>(), MediaWatcher::kMediaInserted);
        QVERIFY(events[0][1].toString().contains(u"REMOVABLE"_s));
        QCOMPARE(events[0][2].toString(), gvfs + u"/mtp:host=Phone"_s);
    }

    void removableMountRaisesOneEvent()
    {
        // The removability answer: only volumes mounted on the "card" folder are removable.
        QString cardPath;
        // cardPath is captured by reference and set only after the card is mounted, so the fixed
        // volume mounted earlier does not match.
        MediaWatcher watcher([&](const MountEntry &entry) {
            return entry.mountPoint == cardPath;
        });
        if (!watcher.isWatching()) {
            QSKIP("the mount table cannot be watched here");
        }
        QSignalSpy events(&watcher, &MediaWatcher::shellUpdated);

        // A fixed volume first: it raises nothing, so the first event must be the card's.
        std::optional<SmallDisk> fixed(std::in_place, 64);
        if (!fixed->isMounted()) {
            QSKIP("mounting a file system is not allowed here");
        }
        std::optional<SmallDisk> card;
        card.emplace(64);
        cardPath = card->path();
        // No event has run yet: the kernel's wake-up is served, and the mounts looked at, below.
        QTRY_VERIFY(!events.isEmpty());
        // Exactly one event: the fixed volume adds nothing.
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0][0].value<long>(), MediaWatcher::kMediaInserted);
        QVERIFY(events[0][1].toString().contains(u"REMOVABLE"_s));
        // The path reported is the absolute form of the card's mount point.
        QCOMPARE(events[0][2].toString(), QDir(cardPath).absolutePath());
        events.clear();

        // Unmounting raises no new medium: only the free-space code, once the card is gone.
        fixed.reset();
        card.reset();
        QTRY_VERIFY(!events.isEmpty());
        for (const QList<QVariant> &event : events) {
            QCOMPARE(event[0].value<long>(), MediaWatcher::kFreeSpace);
        }
    }
};

QTEST_GUILESS_MAIN(TestMediaWatcher)
#include "tst_mediawatcher.moc"
