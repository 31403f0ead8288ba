#include "safefile.h"

#include <cerrno>
#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <openssl/evp.h>
#include <optional>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <QThreadPool>

#include "filename.h"
#include "temporaryfile.h"

using namespace SafeFileDetail;

namespace {

constexpr qint64 kBlock = 1 << 20;

/// SHA-256 through the system's crypto library, which uses the processor's hashing
/// instructions where it has them: a card's photos are hashed twice on every download.
class Sha256
{
public:
    Sha256()
        : m_context(EVP_MD_CTX_new())
    {
        EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr);
    }
    ~Sha256() { EVP_MD_CTX_free(m_context); }
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;
    void addData(QByteArrayView bytes)
    {
        EVP_DigestUpdate(m_context, bytes.data(), size_t(bytes.size()));
    }
    QByteArray result()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(m_context, digest, &length);
        return QByteArray(reinterpret_cast<const char *>(digest), int(length));
    }

private:
    EVP_MD_CTX *m_context;
};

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

/// Hashes what fd holds from its start; size receives the byte count.
int hashDescriptor(int fd, QByteArray *hash, qint64 *size)
{
    Sha256 sha;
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
        sha.addData(QByteArrayView(buffer.constData(), n));
        offset += n;
        total += n;
    }
    *hash = sha.result();
    *size = total;
    return 0;
}

/// How a verified copy gets its name.
enum class Naming {
    /// Never over an existing file (FileAlreadyExists).
    NoReplace,
    /// Renamed over target, whose permission bits it takes.
    Replace,
};

/// Copies source to target through a temporary file beside target: written, flushed to the
/// disk, read back and compared with the source by size and content hash, given the source's
/// modification time, and only then named. On any failure target is left as it was.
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
        if (int error = writeAll(temporary.fd(), buffer.constData(), n)) {
            return failureFromErrno(error);
        }
        copied += n;
    }
    const QByteArray sourceHash = sha.result();
    if (int error = syncFile(temporary.fd())) {
        return failureFromErrno(error);
    }
    // Read the copy back from the disk, not from what we just handed to the kernel.
    (void)::posix_fadvise(temporary.fd(), 0, 0, POSIX_FADV_DONTNEED);
    CopyCheck check;
    if (int error = hashDescriptor(temporary.fd(), &check.hash, &check.size)) {
        return failureFromErrno(error);
    }
    if (check.size != copied || check.size != st.st_size || check.hash != sourceHash) {
        return Failure{FailureNumber::PathFileAccessError,
                       QStringLiteral("The copy differs from the original")};
    }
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

// --- Copies in groups ---------------------------------------------------------------------------

/// A group holds at most this many files and about this many bytes of originals: the open
/// temporary files (two descriptors each) and what waits for the flush stay bounded.
constexpr int kGroupFiles = 8;
constexpr qint64 kGroupBytes = 64 << 20;

/// One copy of a group on its way: its temporary file until it is named, or why it failed.
struct PendingTarget
{
    QByteArray name;
    std::unique_ptr<Temporary> temporary;
    std::optional<Failure> failure;
    CopyCheck check;

    void fail(const Failure &why)
    {
        if (!failure) {
            failure = why;
        }
        temporary.reset(); // removes the temporary file
    }
    bool live() const { return !failure && temporary; }
};

/// One original of a group and its copies.
struct PendingFile
{
    struct stat st
    {};
    QByteArray hash;
    qint64 copied = 0;
    std::vector<PendingTarget> targets;
};

/// Reads the original once and writes every copy of it under a temporary name beside its
/// target, then asks the kernel to start writing the copies out (without waiting).
void writeCopies(const BatchCopy &file, PendingFile &out)
{
    for (const QString &target : file.targets) {
        PendingTarget pending;
        pending.name = FileName::toBytes(target);
        out.targets.push_back(std::move(pending));
    }
    const auto failAll = [&out](const Failure &why) {
        for (PendingTarget &target : out.targets) {
            target.fail(why);
        }
    };
    Descriptor in(::open(FileName::toBytes(file.source).constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0 || ::fstat(in.get(), &out.st) != 0) {
        failAll(failureFromErrno(errno));
        return;
    }
    if (!S_ISREG(out.st.st_mode)) {
        failAll(Failures::pathFileAccessError());
        return;
    }
    (void)::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    for (PendingTarget &target : out.targets) {
        struct stat there;
        if (::lstat(target.name.constData(), &there) == 0) {
            target.fail(Failures::fileAlreadyExists());
            continue;
        }
        target.temporary = std::make_unique<Temporary>(FileName::fromBytes(target.name));
        if (int error = target.temporary->error()) {
            target.fail(failureFromErrno(error));
        }
    }
    Sha256 sha;
    QByteArray buffer(kBlock, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), size_t(buffer.size()));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            failAll(failureFromErrno(errno));
            return;
        }
        if (n == 0) {
            break;
        }
        sha.addData(QByteArrayView(buffer.constData(), n));
        bool anyLive = false;
        for (PendingTarget &target : out.targets) {
            if (!target.live()) {
                continue;
            }
            if (int error = writeAll(target.temporary->fd(), buffer.constData(), n)) {
                target.fail(failureFromErrno(error));
            } else {
                anyLive = true;
            }
        }
        if (!anyLive) {
            return;
        }
        out.copied += n;
    }
    out.hash = sha.result();
    for (PendingTarget &target : out.targets) {
        if (target.live()) {
            // Only starts the writing: the group's flush waits for it later, while this thread
            // goes on with the next file.
            (void)::sync_file_range(target.temporary->fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
        }
    }
}

/// Flushes one copy to the disk and reads it back from the disk: size and hash must be the
/// original's. Then gives it the original's dates and its name, never replacing a file.
void finishCopy(const PendingFile &file, PendingTarget &target)
{
    if (!target.live()) {
        return;
    }
    const int fd = target.temporary->fd();
    // The group's other copies were started on their way already, so the first flush of a
    // group does most of the waiting and those after it find little left to write; each still
    // reports the write errors of its own file.
    if (int error = syncFile(fd)) {
        target.fail(failureFromErrno(error));
        return;
    }
    // What the read-back proves: the copy's pages are clean once flushed, and dropping them
    // from the cache makes the read go to the device, so the file system's blocks hold what
    // was written, as the device returns it now. It cannot prove what a device's (or a virtual
    // machine host's) own cache would lose, nor that the medium keeps the bytes for years.
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    if (int error = hashDescriptor(fd, &target.check.hash, &target.check.size)) {
        target.fail(failureFromErrno(error));
        return;
    }
    // Read back from the disk it is not kept in the cache either.
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    if (target.check.size != file.copied || target.check.size != file.st.st_size
        || target.check.hash != file.hash) {
        target.fail(Failure{FailureNumber::PathFileAccessError,
                            QStringLiteral("The copy differs from the original")});
        return;
    }
    const struct timespec times[2] = {file.st.st_atim, file.st.st_mtim};
    if (::futimens(fd, times) != 0) {
        target.fail(failureFromErrno(errno));
        return;
    }
    target.check.modifiedSeconds = file.st.st_mtim.tv_sec;
    target.check.modifiedNanoseconds = file.st.st_mtim.tv_nsec;
    if (int error = target.temporary->close()) {
        target.fail(failureFromErrno(error));
        return;
    }
    if (int error = giveNameNoReplace(target.temporary->name(), target.name)) {
        target.fail(failureFromErrno(error));
        return;
    }
    target.temporary->keep();
}

/// Runs step(i) for i in [0, count) on up to workers threads (none: here) and waits for all;
/// after(i), when given, runs here for every i in order as soon as step(i) has ended.
void runAll(int count,
            int workers,
            const std::function<void(int)> &step,
            const std::function<void(int)> &after = {})
{
    if (workers <= 0 || count <= 1) {
        for (int i = 0; i < count; ++i) {
            step(i);
            if (after) {
                after(i);
            }
        }
        return;
    }
    std::mutex mutex;
    std::condition_variable ended;
    std::vector<char> done(static_cast<size_t>(count), 0);
    QThreadPool pool;
    pool.setMaxThreadCount(std::min(workers, count));
    for (int i = 0; i < count; ++i) {
        pool.start([&, i] {
            step(i);
            {
                const std::lock_guard lock(mutex);
                done[size_t(i)] = 1;
            }
            ended.notify_all();
        });
    }
    if (after) {
        for (int i = 0; i < count; ++i) {
            {
                std::unique_lock lock(mutex);
                ended.wait(lock, [&] {
                    return done[size_t(i)] != 0;
                });
            }
            after(i);
        }
    }
    pool.waitForDone();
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

bool copyNewBatch(const QList<BatchCopy> &files,
                  int workers,
                  const std::function<bool(int, BatchCopyResult &)> &done,
                  const std::function<void(int)> &written)
{
    for (const BatchCopy &file : files) {
        for (const QString &target : file.targets) {
            cleanFolderOnce(QFileInfo(target).absolutePath());
        }
    }
    // Two groups at a time: while one is flushed, read back and named on a thread of its own,
    // the next one is written, so the disk is kept busy writing and reading.
    struct Group
    {
        int first = 0;
        std::vector<PendingFile> files;
        QHash<QByteArray, int> folders;
    };
    const auto finish = [workers](Group &group) {
        const int count = int(group.files.size());
        runAll(count, workers, [&group](int i) {
            PendingFile &file = group.files[size_t(i)];
            for (PendingTarget &target : file.targets) {
                finishCopy(file, target);
            }
        });
        // The new names last once their folders are flushed, each folder once per group. A
        // folder that cannot be flushed leaves its copies named but not reported as verified.
        for (const PendingFile &file : group.files) {
            for (const PendingTarget &target : file.targets) {
                const QByteArray folder = folderOfBytes(target.name);
                if (target.live() && !group.folders.contains(folder)) {
                    group.folders.insert(folder, syncFolder(folder));
                }
            }
        }
    };
    bool stop = false;
    const auto deliver = [&](Group &group) {
        for (size_t i = 0; i < group.files.size(); ++i) {
            BatchCopyResult result;
            for (PendingTarget &target : group.files[i].targets) {
                const int synced = group.folders.value(folderOfBytes(target.name));
                if (target.live() && synced != 0) {
                    target.failure = failureFromErrno(synced);
                }
                if (target.failure) {
                    result.append(*target.failure);
                } else {
                    result.append(target.check);
                }
            }
            // Every copy of the group was made: each is told, even after a stop.
            stop = !done(group.first + int(i), result) || stop;
        }
        group.files.clear(); // closes what is left of the group
    };

    std::unique_ptr<Group> finishing;
    std::future<void> finished;
    int first = 0;
    while (first < files.size() && !stop) {
        // The next group: a few files, a bounded amount of bytes (at least one file).
        int end = first;
        qint64 bytes = 0;
        while (end < files.size() && end - first < kGroupFiles
               && (end == first || bytes < kGroupBytes)) {
            const std::optional<FileName::Status> status = FileName::status(files[end].source);
            bytes += status ? status->size : 0;
            ++end;
        }
        auto group = std::make_unique<Group>();
        group->first = first;
        group->files.resize(size_t(end - first));
        runAll(
            end - first,
            workers,
            [&](int i) {
                writeCopies(files[first + i], group->files[size_t(i)]);
            },
            [&](int i) {
                if (written) {
                    written(first + i);
                }
            });
        if (finishing) {
            if (finished.valid()) {
                finished.get();
            }
            deliver(*finishing);
        }
        finishing = std::move(group);
        if (workers <= 0) {
            finish(*finishing);
        } else {
            finished = std::async(std::launch::async, [&finish, group = finishing.get()] {
                finish(*group);
            });
        }
        first = end;
    }
    if (finishing) {
        if (finished.valid()) {
            finished.get();
        }
        deliver(*finishing);
    }
    return !stop;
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
