#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThreadPool>

#include "filename.h"
#include "pooledtask.h"
#include "safefile.h"
#include "safefile_p.h"
#include "temporaryfile.h"

// The batched verified copy: each original read once for all its targets, copies written on
// several threads, flushed and read back a group at a time.

using namespace SafeFileDetail;

namespace {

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
    /// Whether the copy is written past the page cache (O_DIRECT) so far.
    bool direct = false;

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

/// The aligned blocks the threads of a batch read and write through, each reused from file to
/// file: there are never more than threads at work.
class DirectBlocks
{
public:
    DirectBlock take()
    {
        {
            const std::lock_guard lock(m_mutex);
            if (!m_free.empty()) {
                DirectBlock block = std::move(m_free.back());
                m_free.pop_back();
                return block;
            }
        }
        return newDirectBlock();
    }
    void give(DirectBlock block)
    {
        const std::lock_guard lock(m_mutex);
        m_free.push_back(std::move(block));
    }

private:
    std::mutex m_mutex;
    std::vector<DirectBlock> m_free;
};

/// A block of blocks for as long as it is in scope.
class BorrowedBlock
{
public:
    explicit BorrowedBlock(DirectBlocks &blocks)
        : m_blocks(blocks)
        , m_block(blocks.take())
    {}
    ~BorrowedBlock() { m_blocks.give(std::move(m_block)); }
    BorrowedBlock(const BorrowedBlock &) = delete;
    BorrowedBlock &operator=(const BorrowedBlock &) = delete;
    char *data() const { return m_block.get(); }

private:
    DirectBlocks &m_blocks;
    DirectBlock m_block;
};

/// Fills block from fd up to kDirectBlock bytes or the end of the file; the byte count or -errno.
qint64 readBlock(int fd, char *block)
{
    qint64 filled = 0;
    while (filled < kDirectBlock) {
        const ssize_t n = ::read(fd, block + filled, size_t(kDirectBlock - filled));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -errno;
        }
        if (n == 0) {
            break;
        }
        filled += n;
    }
    return filled;
}

/// Appends size bytes to the copy: past the page cache while whole aligned blocks are written
/// and its file system takes them, through the cache for the short end of the file and wherever
/// direct transfers are refused. errno of the failure, else 0.
int appendToCopy(PendingTarget &target, const char *data, qint64 size)
{
    const int fd = target.temporary->fd();
    qint64 done = 0;
    while (done < size) {
        qint64 length = size - done;
        if (target.direct && length % kDirectAlign != 0) {
            // The aligned part directly, the short end after it through the cache.
            length -= length % kDirectAlign;
            if (length == 0) {
                target.direct = false;
                if (!setDirect(fd, false)) {
                    return errno;
                }
                length = size - done;
            }
        }
        const ssize_t n = ::write(fd, data + done, size_t(length));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EINVAL && target.direct) {
                // The file system took the flag but refuses the transfer: through the cache.
                target.direct = false;
                if (!setDirect(fd, false)) {
                    return errno;
                }
                continue;
            }
            return errno;
        }
        done += n;
    }
    return 0;
}

/// Reads the original once and writes every copy of it under a temporary name beside its
/// target, then asks the kernel to start writing out what went through the page cache (without
/// waiting).
void writeCopies(const BatchCopy &file, PendingFile &out, DirectBlocks &blocks)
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
            continue;
        }
        // Written past the page cache, a copy costs no copying into the cache, leaves no dirty
        // pages for the flush to write and none to drop before it is read back.
        target.direct = setDirect(target.temporary->fd(), true);
    }
    Sha256 sha;
    const BorrowedBlock block(blocks);
    for (;;) {
        const qint64 n = readBlock(in.get(), block.data());
        if (n < 0) {
            failAll(failureFromErrno(int(-n)));
            return;
        }
        if (n == 0) {
            break;
        }
        sha.addData(QByteArrayView(block.data(), n));
        bool anyLive = false;
        for (PendingTarget &target : out.targets) {
            if (!target.live()) {
                continue;
            }
            if (int error = appendToCopy(target, block.data(), n)) {
                target.fail(failureFromErrno(error));
            } else {
                anyLive = true;
            }
        }
        if (!anyLive) {
            return;
        }
        out.copied += n;
        if (n < kDirectBlock) {
            break; // the end of the file
        }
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
void finishCopy(const PendingFile &file, PendingTarget &target, char *block)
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
    // from the cache (or reading past it) makes the read go to the device, so the file
    // system's blocks hold what was written, as the device returns it now. It cannot prove
    // what a device's (or a virtual machine host's) own cache would lose, nor that the medium
    // keeps the bytes for years.
    if (int error = hashFromDisk(fd, block, file.copied, &target.check.hash, &target.check.size)) {
        target.fail(failureFromErrno(error));
        return;
    }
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
        startPooled(pool, [&, i] {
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
    waitPooled(pool);
}

} // namespace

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
    DirectBlocks blocks;
    const auto finish = [workers, &blocks](Group &group) {
        const int count = int(group.files.size());
        runAll(count, workers, [&group, &blocks](int i) {
            PendingFile &file = group.files[size_t(i)];
            const BorrowedBlock block(blocks);
            for (PendingTarget &target : file.targets) {
                finishCopy(file, target, block.data());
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
                writeCopies(files[first + i], group->files[size_t(i)], blocks);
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
