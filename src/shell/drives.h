#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "failure.h"

/// The drives the pickers offer: the mounted volumes that hold folders.
namespace Drives {

/// Number of the failure for a drive that cannot be opened now (unmounted since the list was
/// made, medium gone): the classic runtime's "Device unavailable".
inline constexpr long kDeviceUnavailable = 68;

struct Drive
{
    /// The folder the volume is mounted on, for example "/" or "/media/anna/CARD".
    QString rootPath;
    /// The volume's label, or its device when it has none.
    QString name;
    /// The volume lives on a removable device (a card, a camera, a stick).
    bool removable = false;
};

/// The mounted volumes whose mount point is a folder, sorted by mount point, each once.
/// sysRoot is where the kernel's device tree is read from (removable marks).
QList<Drive> mountedDrives(const QString &sysRoot = QStringLiteral("/sys"));

/// The drive list's line for a drive: mount point, the name in brackets when it differs from
/// the mount point, and " (Removable)" for removable ones.
QString caption(const Drive &drive);

/// Whether the block device whose folder in the kernel's device tree is deviceFolder (links
/// resolved; "" for none) carries the kernel's removable mark. A partition's folder sits inside
/// its disk's, and the disk's mark answers for it.
bool hasRemovableMark(const QString &deviceFolder);

/// The program's one rule for removable devices, used by the media watcher and by every drive
/// list ("(Removable)"). The block device (for example "/dev/sdb1", or a link to it such as
/// "/dev/mapper/card") is removable when its disk carries the kernel's removable mark (a
/// partition answers for its disk), it hangs off a USB bus, it is a memory card slot (mmcblk),
/// it is a mapped volume (an encrypted card) over such a device, or udisks2 says HintAuto or
/// Removable for it when a system bus runs. False for anything that is not a block device.
/// sysRoot is where the kernel's device tree is read; udisks2 is asked only when it is "/sys".
bool isRemovableDevice(const QByteArray &device, const QString &sysRoot = QStringLiteral("/sys"));

/// The same rule for a device given by its number "major:minor", as the mount table gives it.
bool isRemovableDeviceNumber(const QString &majorMinor,
                             const QString &sysRoot = QStringLiteral("/sys"));

/// udisks2's object name for a kernel block device name: every byte outside A-Z, a-z and 0-9
/// becomes "_" and two lower-case hex digits ("dm-0" is "dm_2d0", "sdb1" stays "sdb1").
QString udisksObjectName(const QString &kernelName);

/// The mount point of the volume holding path (for a path that does not exist, the volume of
/// its nearest existing folder); "/" when nothing better is known.
QString rootPathOf(const QString &path);

/// Checks that the drive's folder can be opened now. Fails with kDeviceUnavailable when the
/// folder is gone or its volume is not ready, "Permission denied" when it cannot be read.
Result<void> checkReady(const QString &rootPath);

} // namespace Drives
