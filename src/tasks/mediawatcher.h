#pragma once

#include <functional>
#include <memory>

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

class QFileSystemWatcher;
class QSocketNotifier;

/// One line of the kernel's mount table.
struct MountEntry
{
    QString mountId;
    /// "major:minor" of the mounted device.
    QString device;
    QString mountPoint;
    QString fsType;
    QString source;
    /// The folder of the file system that is mounted there ("/" for all of it; a bind mount
    /// shows only a folder of it).
    QString root;
};

/// Parses the text of /proc/self/mountinfo (octal escapes such as "\040" decoded).
QList<MountEntry> parseMountInfo(const QByteArray &text);

/// Watches for new media the way the shell reports them: code 32 with a description that
/// contains "REMOVABLE" and the new drive's root path when a removable volume is mounted or a
/// camera is mounted by the desktop, and 262144 when a removable volume goes away (the free space
/// shown may change). Volumes that are not removable raise nothing.
///
/// The mount table is watched through its file's "priority" readiness: the kernel wakes the
/// watcher on every mount change, nothing is polled.
class MediaWatcher : public QObject
{
    Q_OBJECT

public:
    /// Codes of shellUpdated.
    static constexpr long kMediaInserted = 32;
    static constexpr long kFreeSpace = 262144;

    /// Whether a newly mounted volume is removable.
    using RemovableCheck = std::function<bool(const MountEntry &)>;

    /// mountInfoPath and gvfsFolder are where the mount table and the desktop's camera mounts are
    /// read (empty gvfsFolder: $XDG_RUNTIME_DIR/gvfs). The camera folder need not exist yet: a
    /// folder (or a mount on it) that comes later is watched from then on. removable decides for
    /// each new mount; empty means the system's answer (isRemovableMount).
    explicit MediaWatcher(RemovableCheck removable = {},
                          QString mountInfoPath = QStringLiteral("/proc/self/mountinfo"),
                          QString gvfsFolder = {},
                          QObject *parent = nullptr);
    ~MediaWatcher() override;

    /// Whether the mount table could be opened and is watched.
    bool isWatching() const;

    /// The system's answer: the program's one removable rule (Drives::isRemovableDevice) for the
    /// mounted device, found by its number (by its source for volumes numbered 0:n).
    static bool isRemovableMount(const MountEntry &entry,
                                 const QString &sysRoot = QStringLiteral("/sys"));

    /// Reads the mount table again and reports what changed (called on every kernel wake-up).
    void rescan();

Q_SIGNALS:
    /// code, description, path: the shell's notification.
    void shellUpdated(long code, const QString &description, const QString &path);

private Q_SLOTS:
    /// Looks at the desktop's camera folder again and reports cameras that came or went.
    void cameraFolderChanged();

private:
    QSet<QString> cameraFolders() const;
    void watchCameraFolder();

    RemovableCheck m_removable;
    QString m_mountInfoPath;
    QString m_gvfsFolder;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<QFileSystemWatcher> m_cameraWatcher;
    /// Mount id -> whether it was removable when it came.
    QHash<QString, bool> m_known;
    QSet<QString> m_cameras;
};
