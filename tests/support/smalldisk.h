#pragma once

#include <QString>
#include <QTemporaryDir>

/// A tiny file system of its own mounted on a temporary folder, to see what the program does when
/// the disk is full, or on a file system of another kind: tmpfs, ramfs (no size limit; it refuses
/// transfers past the page cache) or ext4 on a loop device. Needs root's right to mount;
/// isMounted() tells whether it worked.
class SmallDisk
{
public:
    enum class Kind { Tmpfs, Ramfs, Ext4 };

    explicit SmallDisk(int kilobytes, Kind kind = Kind::Tmpfs);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isMounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    /// Fills the remaining space with one file, so that the next write fails.
    void fill() const;

private:
    QTemporaryDir m_dir;
    /// Where an ext4 disk's image lies (outside the folder it is mounted on).
    QTemporaryDir m_imageDir;
    bool m_mounted = false;
};
