#include <condition_variable>
#include <deque>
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
// several threads while those written before them are flushed, read back and named on others,
// reported in order a run of files at a time.

using namespace SafeFileDetail;

namespace {

/// A run of files reported together (their folders flushed once) holds at most this many files
/// and about this many bytes of originals; twice that may be on its way between the start of
/// its writing and its report, so the open temporary files (two descriptors each) and what
/// waits for the flush stay bounded whatever the number of files.
constexpr int kRunFiles = 8;
constexpr qint64 kRunBytes = 64 << 20;
constexpr int kWindowFiles = 2 * kRunFiles;
constexpr qint64 kWindowBytes = 2 * kRunBytes;

/// One copy on its way: its temporary file until it is named, or why it failed.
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

/// One original on its way and its copies.
struct PendingFile
{
    struct stat st
    {};
    /// The original's SHA-256, and its Checksum that its copies read back must have.
    QByteArray hash;
    QByteArray checksum;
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
    Checksum sum;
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
        sum.addData(QByteArrayView(block.data(), n));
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
    out.checksum = sum.result();
    for (PendingTarget &target : out.targets) {
        if (target.live()) {
            // Only starts what went through the page cache on its way: the flush on a finishing
            // thread waits for it later, while this thread goes on with the next file.
            (void)::sync_file_range(target.temporary->fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
        }
    }
}

/// Flushes one copy to the disk and reads it back from the disk: size and checksum must be the
/// original's (the copy's hash is then the original's SHA-256). Then gives it the original's
/// dates and its name, never replacing a file.
void finishCopy(const PendingFile &file, PendingTarget &target, char *block)
{
    if (!target.live()) {
        return;
    }
    const int fd = target.temporary->fd();
    // What went through the page cache was started on its way already, so the flush mostly
    // waits for the file system's own records; it still reports the write errors of the file.
    if (int error = syncFile(fd)) {
        target.fail(failureFromErrno(error));
        return;
    }
    // What the read-back proves: the copy's pages are clean once flushed, and dropping them
    // from the cache (or reading past it) makes the read go to the device, so the file
    // system's blocks hold what was written, as the device returns it now. It cannot prove
    // what a device's (or a virtual machine host's) own cache would lose, nor that the medium
    // keeps the bytes for years.
    QByteArray checksum;
    if (int error = checksumFromDisk(fd, block, file.copied, &checksum, &target.check.size)) {
        target.fail(failureFromErrno(error));
        return;
    }
    if (target.check.size != file.copied || target.check.size != file.st.st_size
        || checksum != file.checksum) {
        target.fail(Failure{FailureNumber::PathFileAccessError,
                            QStringLiteral("The copy differs from the original")});
        return;
    }
    target.check.hash = file.hash;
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

/// Flushes the folders of a run's new names, each once, and reports the run's files in order;
/// false once done asked to stop. A folder that cannot be flushed leaves its copies named but
/// not reported as verified.
bool reportRun(std::vector<std::unique_ptr<PendingFile>> &pending,
               int begin,
               int end,
               const std::function<bool(int, BatchCopyResult &)> &done)
{
    QHash<QByteArray, int> folders;
    for (int i = begin; i < end; ++i) {
        for (const PendingTarget &target : pending[size_t(i)]->targets) {
            const QByteArray folder = folderOfBytes(target.name);
            if (target.live() && !folders.contains(folder)) {
                folders.insert(folder, syncFolder(folder));
            }
        }
    }
    bool goOn = true;
    for (int i = begin; i < end; ++i) {
        BatchCopyResult result;
        for (PendingTarget &target : pending[size_t(i)]->targets) {
            const int synced = folders.value(folderOfBytes(target.name));
            if (target.live() && synced != 0) {
                target.failure = failureFromErrno(synced);
            }
            if (target.failure) {
                result.append(*target.failure);
            } else {
                result.append(target.check);
            }
        }
        // Every copy on its way was made: each is told, even after a stop.
        goOn = done(i, result) && goOn;
        pending[size_t(i)].reset(); // closes what is left of the file
    }
    return goOn;
}

/// What the threads of a batch share, under its mutex.
struct Flow
{
    enum State : char { Waiting, Written, Finished };

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<State> state;
    std::vector<qint64> bytes;
    std::deque<int> toFinish;
    int next = 0; ///< the next file to start
    int writing = 0;
    int reported = 0;
    qint64 bytesOnTheWay = 0;
    bool stopping = false;

    int count() const { return int(state.size()); }
    bool mayStart() const
    {
        const int onTheWay = next - reported;
        return !stopping && next < count() && onTheWay < kWindowFiles
            && (onTheWay == 0 || bytesOnTheWay < kWindowBytes);
    }
    bool writersEnded() const { return writing == 0 && (stopping || next >= count()); }
    /// The end of the run to report now, or reported when there is none yet.
    int runEnd() const
    {
        int end = reported;
        qint64 run = 0;
        while (end < next && state[size_t(end)] == Finished && end - reported < kRunFiles
               && (end == reported || run < kRunBytes)) {
            run += bytes[size_t(end)];
            ++end;
        }
        const bool full = end - reported == kRunFiles || run >= kRunBytes;
        // A shorter run waits for the files after it, unless none is on its way or can start.
        const bool last = end == next && !mayStart();
        return end > reported && (full || last) ? end : reported;
    }
};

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
    const int count = int(files.size());
    std::vector<std::unique_ptr<PendingFile>> pending(static_cast<size_t>(count));
    DirectBlocks blocks;
    const auto finish = [&pending, &blocks](int i) {
        PendingFile &file = *pending[size_t(i)];
        const BorrowedBlock block(blocks);
        for (PendingTarget &target : file.targets) {
            finishCopy(file, target, block.data());
        }
    };

    if (workers <= 0) {
        // All on this thread: a run written, then flushed, read back, named and reported.
        bool goOn = true;
        for (int first = 0; first < count && goOn;) {
            int end = first;
            qint64 run = 0;
            while (end < count && end - first < kRunFiles && (end == first || run < kRunBytes)) {
                pending[size_t(end)] = std::make_unique<PendingFile>();
                writeCopies(files[end], *pending[size_t(end)], blocks);
                run += pending[size_t(end)]->st.st_size;
                if (written) {
                    written(end);
                }
                ++end;
            }
            for (int i = first; i < end; ++i) {
                finish(i);
            }
            goOn = reportRun(pending, first, end, done);
            first = end;
        }
        return goOn;
    }

    // Files flow from up to workers writing threads to as many finishing ones (flush, read
    // back, name), so the disk is kept busy writing and reading; this thread tells written and
    // done in order.
    Flow flow;
    flow.state.assign(size_t(count), Flow::Waiting);
    flow.bytes.assign(size_t(count), 0);
    const auto writer = [&] {
        std::unique_lock lock(flow.mutex);
        for (;;) {
            flow.changed.wait(lock, [&] {
                return flow.stopping || flow.next >= flow.count() || flow.mayStart();
            });
            if (flow.stopping || flow.next >= flow.count()) {
                return;
            }
            const int i = flow.next++;
            ++flow.writing;
            pending[size_t(i)] = std::make_unique<PendingFile>();
            PendingFile &file = *pending[size_t(i)];
            lock.unlock();
            const std::optional<FileName::Status> status = FileName::status(files[i].source);
            lock.lock();
            flow.bytes[size_t(i)] = status ? status->size : 0;
            flow.bytesOnTheWay += flow.bytes[size_t(i)];
            lock.unlock();
            writeCopies(files[i], file, blocks);
            lock.lock();
            --flow.writing;
            flow.state[size_t(i)] = Flow::Written;
            flow.toFinish.push_back(i);
            flow.changed.notify_all();
        }
    };
    const auto finisher = [&] {
        std::unique_lock lock(flow.mutex);
        for (;;) {
            flow.changed.wait(lock, [&] {
                return !flow.toFinish.empty() || flow.writersEnded();
            });
            if (flow.toFinish.empty()) {
                return;
            }
            const int i = flow.toFinish.front();
            flow.toFinish.pop_front();
            lock.unlock();
            finish(i);
            lock.lock();
            flow.state[size_t(i)] = Flow::Finished;
            flow.changed.notify_all();
        }
    };
    QThreadPool pool;
    const int threads = std::min(workers, count);
    pool.setMaxThreadCount(2 * std::max(threads, 1));
    for (int k = 0; k < threads; ++k) {
        startPooled(pool, writer);
        startPooled(pool, finisher);
    }
    bool goOn = true;
    int told = 0; // files told to written
    {
        std::unique_lock lock(flow.mutex);
        for (;;) {
            flow.changed.wait(lock, [&] {
                return (told < flow.next && flow.state[size_t(told)] != Flow::Waiting)
                    || flow.runEnd() > flow.reported
                    || (flow.reported == flow.next && flow.writersEnded());
            });
            if (told < flow.next && flow.state[size_t(told)] != Flow::Waiting) {
                lock.unlock();
                if (written) {
                    written(told);
                }
                lock.lock();
                ++told;
                continue;
            }
            const int end = flow.runEnd();
            if (end > flow.reported) {
                const int begin = flow.reported;
                lock.unlock();
                goOn = reportRun(pending, begin, end, done) && goOn;
                lock.lock();
                for (int i = begin; i < end; ++i) {
                    flow.bytesOnTheWay -= flow.bytes[size_t(i)];
                }
                flow.reported = end;
                flow.stopping = flow.stopping || !goOn;
                flow.changed.notify_all();
                continue;
            }
            break; // everything started was reported, and nothing more starts
        }
    }
    waitPooled(pool);
    return goOn;
}
