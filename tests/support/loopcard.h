#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

/// A memory card: a small ext4 image with a fixed UUID and label, mounted through a loop device
/// on any folder (root only), unmounted when it goes. Declare the folders it is mounted on
/// before it, so it is unmounted before they are removed.
class LoopCard
{
public:
    static QString uuid() { return QStringLiteral("0b7e7d5a-4c21-4d6e-9a3f-5e1b2c3d4e5f"); }
    static QString label() { return QStringLiteral("EOS_DIGITAL"); }

    LoopCard()
    {
        m_image = m_dir.filePath(QStringLiteral("card.img"));
        QFile image(m_image);
        m_made = image.open(QIODevice::WriteOnly) && image.resize(4 * 1024 * 1024);
        image.close();
        m_made = m_made
            && run(QStringLiteral("mkfs.ext4"),
                   {QStringLiteral("-q"),
                    QStringLiteral("-F"),
                    QStringLiteral("-U"),
                    uuid(),
                    QStringLiteral("-L"),
                    label(),
                    m_image});
    }
    ~LoopCard() { unmount(); }
    LoopCard(const LoopCard &) = delete;
    LoopCard &operator=(const LoopCard &) = delete;

    bool isMade() const { return m_made; }
    /// Mounts the card on folder (unmounting it from where it was first).
    bool mountOn(const QString &folder)
    {
        unmount();
        if (run(QStringLiteral("mount"),
                {QStringLiteral("-o"), QStringLiteral("loop"), m_image, folder})) {
            m_mountPoint = folder;
        }
        return !m_mountPoint.isEmpty();
    }
    void unmount()
    {
        if (!m_mountPoint.isEmpty()) {
            run(QStringLiteral("umount"), {m_mountPoint});
            m_mountPoint.clear();
        }
    }
    /// The loop device the card is mounted from.
    QString device() const
    {
        QProcess p;
        p.start(
            QStringLiteral("findmnt"),
            {QStringLiteral("-n"), QStringLiteral("-o"), QStringLiteral("SOURCE"), m_mountPoint});
        p.waitForFinished();
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    }

private:
    static bool run(const QString &program, const QStringList &args)
    {
        QProcess p;
        p.start(program, args);
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit
            && p.exitCode() == 0;
    }

    QTemporaryDir m_dir;
    QString m_image;
    QString m_mountPoint;
    bool m_made = false;
};
