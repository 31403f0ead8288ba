#include "safefile.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <openssl/evp.h>
#include <optional>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include "filename.h"
#include "safefile_p.h"
#include "temporaryfile.h"

using namespace SafeFileDetail;

namespace SafeFileDetail {

Failure failureFromErrno(int error)
{
    return Failures::fromErrno(error);
}

int writeAll(int fd, const char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        done += n;
    }
    return 0;
}

/// fsync, where the file system offers it.
int syncFile(int fd)
{
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        return errno;
    }
    return 0;
}

/// The folder part of a path's bytes ("." for a bare name).
QByteArray folderOfBytes(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) {
        return QByteArray(".");
    }
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

/// Flushes the entries of a folder to the disk; errno of the failure, else 0.
int syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    Descriptor closer(fd);
    return syncFile(fd);
}

/// Gives the file temporary the name target without ever replacing a file of that name; the file
/// keeps only its new name. Returns errno of the failure: EEXIST when target exists, EXDEV when
/// the two names are on different file systems.
int giveNameNoReplace(const QByteArray &temporary, const QByteArray &target)
{
    // A hard link never replaces an existing file: the name appears whole or not at all.
    if (::link(temporary.constData(), target.constData()) == 0) {
        if (::unlink(temporary.constData()) != 0) {
            // The old name cannot go (its folder refuses): the file is not moved, not doubled.
            const int error = errno;
            ::unlink(target.constData());
            return error;
        }
        return 0;
    }
    if (errno == EEXIST) {
        return EEXIST;
    }
    // File systems without hard links (memory cards): rename without replacing, where the
    // kernel offers it, else check and rename.
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE)
        == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return errno;
    }
    struct stat st;
    if (::lstat(target.constData(), &st) == 0) {
        return EEXIST;
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        return errno;
    }
    return 0;
}

namespace {

/// Digest (Sha256 or Checksum) of what fd holds from its start; size receives the byte count.
template <typename Digest>
int digestDescriptor(int fd, QByteArray *result, qint64 *size)
{
    Digest digest;
    QByteArray buffer(kBlock, Qt::Uninitialized);
    qint64 total = 0;
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer.data(), size_t(buffer.size()), offset);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            break;
        }
        digest.addData(QByteArrayView(buffer.constData(), n));
        offset += n;
        total += n;
    }
    *result = digest.result();
    *size = total;
    return 0;
}

} // namespace

int hashDescriptor(int fd, QByteArray *hash, qint64 *size)
{
    return digestDescriptor<Sha256>(fd, hash, size);
}

int checksumDescriptor(int fd, QByteArray *checksum, qint64 *size)
{
    return digestDescriptor<Checksum>(fd, checksum, size);
}

DirectBlock newDirectBlock()
{
    void *memory = nullptr;
    if (::posix_memalign(&memory, size_t(kDirectAlign), size_t(kDirectBlock)) != 0) {
        throw std::bad_alloc();
    }
    return DirectBlock(static_cast<char *>(memory), &std::free);
}

bool setDirect(int fd, bool on)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) {
        return false;
    }
    if (((flags & O_DIRECT) != 0) == on) {
        return true;
    }
    return ::fcntl(fd, F_SETFL, on ? flags | O_DIRECT : flags & ~O_DIRECT) == 0;
}

int checksumFromDisk(int fd, char *block, qint64 expected, QByteArray *checksum, qint64 *size)
{
    // A flushed file's pages are clean and can be dropped: even where the reads below go
    // through the cache (no direct transfers here), they come from the device.
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    bool direct = setDirect(fd, true);
    Checksum sum;
    off_t offset = 0;
    for (;;) {
        // What is asked for past the end of the file a direct read fills with zeros first:
        // ask for the expected size, whole aligned blocks (more is read if there is more).
        const qint64 left = std::max<qint64>(expected - offset, 1);
        const qint64 length =
            std::min(kDirectBlock, (left + kDirectAlign - 1) / kDirectAlign * kDirectAlign);
        const ssize_t n = ::pread(fd, block, size_t(length), offset);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EINVAL && direct) {
                // The file system took the flag but refuses the transfer: through the cache.
                direct = false;
                if (!setDirect(fd, false)) {
                    return errno;
                }
                continue;
            }
            return errno;
        }
        if (n == 0) {
            break;
        }
        sum.addData(QByteArrayView(block, n));
        offset += n;
        if (direct && offset % kDirectAlign != 0) {
            // Past a short end: an aligned offset is needed to go on directly.
            direct = !setDirect(fd, false);
        }
    }
    // Reads through the cache (when they were) leave nothing in it either.
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    *checksum = sum.result();
    *size = offset;
    return 0;
}

} // namespace SafeFileDetail

namespace {

/// Flushes the folders that hold the given names (each once).
int syncFoldersOf(const QByteArray &first, const QByteArray &second = {})
{
    const QByteArray one = folderOfBytes(first);
    if (int error = syncFolder(one)) {
        return error;
    }
    if (!second.isEmpty()) {
        const QByteArray two = folderOfBytes(second);
        if (two != one) {
            return syncFolder(two);
        }
    }
    return 0;
}

/// Gives fd the permission bits of the file at path, when there is one: a replaced file keeps
/// them (a profile file stays owner-only).
void takeModeOf(const QByteArray &path, int fd)
{
    struct stat old;
    if (::stat(path.constData(), &old) == 0) {
        (void)::fchmod(fd, old.st_mode & 07777);
    }
}

/// How a verified copy gets its name.
enum class Naming {
    /// Never over an existing file (FileAlreadyExists).
    NoReplace,
    /// Renamed over target, whose permission bits it takes.
    Replace,
};

/// Copies source to target through a temporary file beside target: written, flushed to the
/// disk, read back and compared with the source by size and checksum, given the source's
/// modification time, and only then named. On any failure target is left as it was. The check's
/// hash is the SHA-256 of the source, taken in the same read as its checksum.
Result<CopyCheck> verifiedCopy(const QString &source, const QString &target, Naming naming)
{
    Descriptor in(::open(FileName::toBytes(source).constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        return failureFromErrno(errno);
    }
    struct stat st;
    if (::fstat(in.get(), &st) != 0) {
        return failureFromErrno(errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return Failures::pathFileAccessError();
    }
    const QByteArray targetName = FileName::toBytes(target);
    Temporary temporary(target);
    if (temporary.error() != 0) {
        return failureFromErrno(temporary.error());
    }
    if (naming == Naming::Replace) {
        takeModeOf(targetName, temporary.fd());
    }

    Sha256 sha;
    Checksum sum;
    QByteArray buffer(kBlock, Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), size_t(buffer.size()));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failureFromErrno(errno);
        }
        if (n == 0) {
            break;
        }
        sha.addData(QByteArrayView(buffer.constData(), n));
        sum.addData(QByteArrayView(buffer.constData(), n));
        if (int error = writeAll(temporary.fd(), buffer.constData(), n)) {
            return failureFromErrno(error);
        }
        copied += n;
    }
    const QByteArray sourceChecksum = sum.result();
    if (int error = syncFile(temporary.fd())) {
        return failureFromErrno(error);
    }
    // Read the copy back from the disk, not from what we just handed to the kernel.
    (void)::posix_fadvise(temporary.fd(), 0, 0, POSIX_FADV_DONTNEED);
    CopyCheck check;
    QByteArray copyChecksum;
    if (int error = checksumDescriptor(temporary.fd(), &copyChecksum, &check.size)) {
        return failureFromErrno(error);
    }
    if (check.size != copied || check.size != st.st_size || copyChecksum != sourceChecksum) {
        return Failure{FailureNumber::PathFileAccessError,
                       QStringLiteral("The copy differs from the original")};
    }
    // The copy holds what the original held: its content's hash is the original's.
    check.hash = sha.result();
    // The catalogue dates a photo by its modification time: the copy keeps the original's.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(temporary.fd(), times) != 0) {
        return failureFromErrno(errno);
    }
    check.modifiedSeconds = st.st_mtim.tv_sec;
    check.modifiedNanoseconds = st.st_mtim.tv_nsec;
    if (int error = temporary.close()) {
        return failureFromErrno(error);
    }
    if (naming == Naming::NoReplace) {
        if (int error = giveNameNoReplace(temporary.name(), targetName)) {
            return failureFromErrno(error);
        }
    } else if (::rename(temporary.name().constData(), targetName.constData()) != 0) {
        return failureFromErrno(errno);
    }
    temporary.keep();
    // The copy's name must last before anyone deletes the original on the strength of it. When
    // the folder cannot be flushed the copy keeps its name but is not reported as verified.
    if (int error = syncFoldersOf(targetName)) {
        return failureFromErrno(error);
    }
    return check;
}

} // namespace

Result<void> writeNew(const QString &path, const QByteArray &bytes)
{
    if (FileName::exists(path)) {
        return Failures::fileAlreadyExists();
    }
    Temporary temporary(path);
    if (temporary.error() != 0) {
        return failureFromErrno(temporary.error());
    }
    if (int error = writeAll(temporary.fd(), bytes.constData(), bytes.size())) {
        return failureFromErrno(error);
    }
    if (int error = syncFile(temporary.fd())) {
        return failureFromErrno(error);
    }
    if (int error = temporary.close()) {
        return failureFromErrno(error);
    }
    if (int error = giveNameNoReplace(temporary.name(), FileName::toBytes(path))) {
        return failureFromErrno(error);
    }
    temporary.keep();
    if (int error = syncFoldersOf(temporary.name())) {
        return failureFromErrno(error);
    }
    return {};
}

Result<void> replaceWhole(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = FileName::toBytes(path);
    Temporary temporary(path);
    if (temporary.error() != 0) {
        return failureFromErrno(temporary.error());
    }
    takeModeOf(target, temporary.fd());
    if (int error = writeAll(temporary.fd(), bytes.constData(), bytes.size())) {
        return failureFromErrno(error);
    }
    // Flushed before the rename: a failure found only when the file is committed would otherwise
    // leave an empty file in place of the old one.
    if (int error = syncFile(temporary.fd())) {
        return failureFromErrno(error);
    }
    if (int error = temporary.close()) {
        return failureFromErrno(error);
    }
    if (::rename(temporary.name().constData(), target.constData()) != 0) {
        return failureFromErrno(errno);
    }
    temporary.keep();
    if (int error = syncFoldersOf(target)) {
        return failureFromErrno(error);
    }
    return {};
}

Result<bool> makeFolder(const QString &path)
{
    if (FileName::isDir(path)) {
        return false;
    }
    if (FileName::exists(path)) {
        // A file (or a dangling link) already holds the name.
        return Failures::pathFileAccessError();
    }
    if (::mkdir(FileName::toBytes(path).constData(), 0777) != 0) {
        const int error = errno;
        if (error == ENOENT) {
            return Failures::pathNotFound();
        }
        if (error == EEXIST) {
            // Made by someone else meanwhile.
            return FileName::isDir(path) ? Result<bool>(false) : Failures::pathFileAccessError();
        }
        return failureFromErrno(error);
    }
    return true;
}

Result<void> writeOwnerOnly(const QString &path, const QByteArray &bytes)
{
    if (!FileName::exists(path)) {
        // Made empty first and closed to the owner before any secret is written into it.
        const Result<void> made = writeNew(path, {});
        if (!made.ok() && made.failure().number != FailureNumber::FileAlreadyExists) {
            return made;
        }
    }
    if (::chmod(FileName::toBytes(path).constData(), S_IRUSR | S_IWUSR) != 0) {
        return Failures::permissionDenied();
    }
    if (bytes.isEmpty()) {
        const std::optional<FileName::Status> now = FileName::status(path);
        if (now && now->size == 0) {
            return {};
        }
    }
    return replaceWhole(path, bytes);
}

Result<void> flushFolder(const QString &folder)
{
    if (int error = syncFolder(FileName::toBytes(folder))) {
        return failureFromErrno(error);
    }
    return {};
}

Result<void> flushFile(const QString &path)
{
    Descriptor fd(::open(FileName::toBytes(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        return failureFromErrno(errno);
    }
    if (int error = syncFile(fd.get())) {
        return failureFromErrno(error);
    }
    return {};
}

Result<QByteArray> fileHash(const QString &path)
{
    Descriptor fd(::open(FileName::toBytes(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        return failureFromErrno(errno);
    }
    QByteArray hash;
    qint64 size = 0;
    if (int error = hashDescriptor(fd.get(), &hash, &size)) {
        return failureFromErrno(error);
    }
    return hash;
}

Result<CopyCheck> copyNew(const QString &source, const QString &target)
{
    if (FileName::exists(target)) {
        return Failures::fileAlreadyExists();
    }
    return verifiedCopy(source, target, Naming::NoReplace);
}

Result<void> moveFile(const QString &source, const QString &target)
{
    const QByteArray from = FileName::toBytes(source);
    const QByteArray to = FileName::toBytes(target);
    cleanFolderOnce(QFileInfo(target).absolutePath());
    const int error = giveNameNoReplace(from, to);
    if (error == 0) {
        if (int synced = syncFoldersOf(to, from)) {
            return failureFromErrno(synced);
        }
        return {};
    }
    if (error != EXDEV) {
        return failureFromErrno(error);
    }
    // Across file systems: the original goes only after its copy was verified.
    const Result<CopyCheck> copied = copyNew(source, target);
    if (!copied) {
        return copied.failure();
    }
    // When the original cannot be deleted the photo exists twice; the copy is whole, so the
    // original is left to the user.
    return FileName::remove(source);
}

Result<void> moveReplacing(const QString &source, const QString &target)
{
    const QByteArray from = FileName::toBytes(source);
    const QByteArray to = FileName::toBytes(target);
    // The file takes the replaced one's permission bits, as a file replaced whole keeps them.
    struct stat own;
    struct stat replaced;
    const bool modeGiven = ::stat(to.constData(), &replaced) == 0
        && ::stat(from.constData(), &own) == 0
        && ::chmod(from.constData(), replaced.st_mode & 07777) == 0;
    if (::rename(from.constData(), to.constData()) == 0) {
        if (int synced = syncFoldersOf(to, from)) {
            return failureFromErrno(synced);
        }
        return {};
    }
    const int error = errno;
    if (modeGiven) {
        (void)::chmod(from.constData(), own.st_mode & 07777); // not moved: left as it was
    }
    if (error != EXDEV) {
        return failureFromErrno(error);
    }
    // Across file systems: the target is replaced by a verified copy, and only then does the
    // original go.
    const Result<CopyCheck> copied = verifiedCopy(source, target, Naming::Replace);
    if (!copied) {
        return copied.failure();
    }
    return FileName::remove(source);
}
