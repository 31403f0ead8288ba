#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "cardidentity.h"

using namespace Qt::StringLiterals;

namespace {

bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

/// A card: a small ext4 image with a fixed UUID and label, mounted through a loop device on
/// any folder, unmounted when it goes.
class LoopCard
{
public:
    static QString uuid() { return u"0b7e7d5a-4c21-4d6e-9a3f-5e1b2c3d4e5f"_s; }
    static QString label() { return u"EOS_DIGITAL"_s; }

    LoopCard()
    {
        m_image = m_dir.filePath(u"card.img"_s);
        QFile image(m_image);
        m_made = image.open(QIODevice::WriteOnly) && image.resize(4 * 1024 * 1024);
        image.close();
        m_made = m_made
            && run(u"mkfs.ext4"_s, {u"-q"_s, u"-F"_s, u"-U"_s, uuid(), u"-L"_s, label(), m_image});
    }
    ~LoopCard() { unmount(); }

    bool isMade() const { return m_made; }
    bool mountOn(const QString &folder)
    {
        unmount();
        if (run(u"mount"_s, {u"-o"_s, u"loop"_s, m_image, folder})) {
            m_mountPoint = folder;
        }
        return !m_mountPoint.isEmpty();
    }
    void unmount()
    {
        if (!m_mountPoint.isEmpty()) {
            run(u"umount"_s, {m_mountPoint});
            m_mountPoint.clear();
        }
    }
    /// The loop device the card is mounted from.
    QString device() const
    {
        QProcess p;
        p.start(u"findmnt"_s, {u"-n"_s, u"-o"_s, u"SOURCE"_s, m_mountPoint});
        p.waitForFinished();
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    }

private:
    QTemporaryDir m_dir;
    QString m_image;
    QString m_mountPoint;
    bool m_made = false;
};

/// A folder of a file system bound onto another folder, undone when it goes.
class BindMount
{
public:
    BindMount(const QString &from, const QString &onto)
        : m_onto(QFile::encodeName(onto))
    {
        m_mounted = ::mount(QFile::encodeName(from).constData(),
                            m_onto.constData(),
                            nullptr,
                            MS_BIND,
                            nullptr)
            == 0;
    }
    ~BindMount()
    {
        if (m_mounted) {
            ::umount2(m_onto.constData(), MNT_DETACH);
        }
    }
    bool isMounted() const { return m_mounted; }

private:
    QByteArray m_onto;
    bool m_mounted = false;
};

} // namespace

class TestCardIdentity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aCardIsKnownAgainWhereverItIsMounted()
    {
        if (::geteuid() != 0) {
            QSKIP("mounting a card image needs root");
        }
        QTemporaryDir first;
        QTemporaryDir second;
        QTemporaryDir third;
        LoopCard card;
        QVERIFY2(card.isMade(), "mkfs.ext4 failed");

        QVERIFY2(card.mountOn(first.path()), "the card image could not be mounted");
        QVERIFY(QDir(first.path()).mkpath(u"DCIM/100CANON"_s));
        const CardIdentity atFirst = CardIdentity::of(first.path());
        QCOMPARE(atFirst.kind, CardIdentity::Kind::Uuid);
        QCOMPARE(atFirst.key, u"uuid:"_s + LoopCard::uuid());
        QCOMPARE(atFirst.label, LoopCard::label());
        QCOMPARE(atFirst.folderOnCard, QString());
        QCOMPARE(atFirst.cardPath(first.path() + u"/DCIM/100CANON/IMG_0001.JPG"_s),
                 u"DCIM/100CANON/IMG_0001.JPG"_s);

        // Inserted again, it comes up somewhere else (and maybe on another loop device).
        card.unmount();
        QVERIFY(card.mountOn(second.path()));
        const CardIdentity atSecond = CardIdentity::of(second.path() + u"/DCIM"_s);
        QCOMPARE(atSecond.key, atFirst.key);
        QCOMPARE(atSecond.folderOnCard, u"DCIM"_s);
        QCOMPARE(atSecond.cardPath(second.path() + u"/DCIM/100CANON/IMG_0001.JPG"_s),
                 u"DCIM/100CANON/IMG_0001.JPG"_s);

        // A folder of the card bound elsewhere still counts its paths from the card's root.
        BindMount bound(second.path() + u"/DCIM"_s, third.path());
        QVERIFY(bound.isMounted());
        const CardIdentity viaBind = CardIdentity::of(third.path() + u"/100CANON"_s);
        QCOMPARE(viaBind.key, atFirst.key);
        QCOMPARE(viaBind.folderOnCard, u"DCIM/100CANON"_s);

        // Where udev keeps links to the device, their names answer (escapes decoded).
        QTemporaryDir dev;
        QVERIFY(QDir(dev.path()).mkpath(u"disk/by-uuid"_s));
        QVERIFY(QDir(dev.path()).mkpath(u"disk/by-label"_s));
        const QString device = card.device();
        QVERIFY(device.startsWith(u"/dev/"_s));
        QVERIFY(QFile::link(device, dev.path() + u"/disk/by-uuid/CAFE-F00D"_s));
        QVERIFY(QFile::link(device, dev.path() + u"/disk/by-label/MY\\x20CARD"_s));
        QVERIFY(QFile::link(u"/dev/null"_s, dev.path() + u"/disk/by-uuid/0000-0000"_s));
        const CardIdentity fromUdev =
            CardIdentity::of(second.path(), u"/proc/self/mountinfo"_s, dev.path());
        QCOMPARE(fromUdev.key, u"uuid:CAFE-F00D"_s);
        QCOMPARE(fromUdev.label, u"MY CARD"_s);
    }

    void aFolderWithoutAVolumeIdIsKnownByItsPath()
    {
        if (::geteuid() != 0) {
            QSKIP("mounting a tmpfs needs root");
        }
        QTemporaryDir dir;
        const QString disk = dir.filePath(u"disk"_s);
        QVERIFY(QDir().mkpath(disk + u"/Photos"_s));
        QVERIFY(::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=64k") == 0);
        QVERIFY(QDir().mkpath(disk + u"/Photos"_s));
        QVERIFY(QFile::link(disk + u"/Photos"_s, dir.filePath(u"link"_s)));

        const CardIdentity identity = CardIdentity::of(dir.filePath(u"link"_s));
        ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH);
        QCOMPARE(identity.kind, CardIdentity::Kind::Folder);
        // The key names the folder itself, reached through the link or not.
        QCOMPARE(identity.key, u"folder:"_s + QDir(dir.path()).canonicalPath() + u"/disk/Photos"_s);
        QCOMPARE(identity.folder, dir.filePath(u"link"_s));
        QCOMPARE(identity.cardPath(dir.filePath(u"link/2026/a.jpg"_s)), u"2026/a.jpg"_s);
    }

    void onlyPhotosBelowTheFolderHaveACardPath_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("the folder itself") << QString();
        QTest::newRow("beside it") << u"/../other/a.jpg"_s;
        QTest::newRow("a longer name") << u"2/a.jpg"_s;
        QTest::newRow("parent part") << u"/DCIM/../../a.jpg"_s;
        QTest::newRow("empty part") << u"/DCIM//a.jpg"_s;
        QTest::newRow("control character") << u"/DCIM/a\tb.jpg"_s;
    }
    void onlyPhotosBelowTheFolderHaveACardPath()
    {
        QFETCH(QString, relative);
        QTemporaryDir dir;
        const QString folder = dir.filePath(u"card"_s);
        QVERIFY(QDir().mkpath(folder));
        const CardIdentity identity = CardIdentity::of(folder);
        QVERIFY(identity.isValid());
        QCOMPARE(identity.cardPath(folder + relative), std::nullopt);
    }

    void aMissingFolderHasNoIdentity()
    {
        QTemporaryDir dir;
        QVERIFY(!CardIdentity::of(dir.filePath(u"gone"_s)).isValid());
        QVERIFY(!CardIdentity::of(QString()).isValid());
    }
};

QTEST_GUILESS_MAIN(TestCardIdentity)
#include "tst_cardidentity.moc"
