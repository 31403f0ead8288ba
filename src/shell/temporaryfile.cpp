#include "temporaryfile.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

#include "filename.h"
#include "safefile.h"

namespace SafeFileDetail {

std::function<quint64()> &temporaryNameSource()
{
    static std::function<quint64()> source;
    return source;
}

constexpr QLatin1StringView kTemporaryPrefix(".glimmerbook-");
constexpr QLatin1StringView kTemporarySuffix(".part");

bool isTemporaryName(QByteArrayView name)
{
    if (!name.startsWith(QByteArrayView(kTemporaryPrefix.data(), kTemporaryPrefix.size()))
        || !name.endsWith(QByteArrayView(kTemporarySuffix.data(), kTemporarySuffix.size()))
        || name.size() <= kTemporaryPrefix.size() + kTemporarySuffix.size()) {
        return false;
    }
    const QByteArrayView middle =
        name.sliced(kTemporaryPrefix.size(),
                    name.size() - kTemporaryPrefix.size() - kTemporarySuffix.size());
    for (const char c : middle) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) {
            return false;
        }
    }
    return true;
}

/// Cleans a folder of stale temporary files the first time this run writes into it.
void cleanFolderOnce(const QString &folder)
{
    static QMutex mutex;
    static QSet<QString> cleaned;
    {
        const QMutexLocker lock(&mutex);
        if (cleaned.contains(folder)) {
            return;
        }
        cleaned.insert(folder);
    }
    (void)removeStaleTemporaries(folder);
}

Temporary::Temporary(const QString &target)
{
    const QString folder = QFileInfo(target).absolutePath();
    cleanFolderOnce(folder);
    const std::function<quint64()> &source = temporaryNameSource();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const quint64 number = source ? source() : QRandomGenerator::global()->generate64();
        const QString name = QDir(folder).filePath(kTemporaryPrefix + QString::number(number, 36)
                                                   + kTemporarySuffix);
        m_name = FileName::toBytes(name);
        const int fd = ::open(m_name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd = std::make_unique<Descriptor>(fd);
            // The lock lives on a second descriptor of the same open file, so that it is
            // held until the file has its name, after the writing descriptor is closed.
            (void)::flock(fd, LOCK_EX | LOCK_NB);
            m_lock = std::make_unique<Descriptor>(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
            m_created = true;
            return;
        }
        m_error = errno;
        if (m_error != EEXIST) {
            break;
        }
    }
    // Nothing was made: the name tried last is someone else's, or none could be made.
    m_fd = std::make_unique<Descriptor>();
    m_lock = std::make_unique<Descriptor>();
}

Temporary::~Temporary()
{
    m_fd->close();
    if (m_created && !m_kept) {
        ::unlink(m_name.constData());
    }
    m_lock->close();
}

} // namespace SafeFileDetail

using namespace SafeFileDetail;

int removeStaleTemporaries(const QString &folder)
{
    const QByteArray path = FileName::toBytes(folder);
    const int dirFd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        return 0;
    }
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(dir)) {
        if (isTemporaryName(entry->d_name)) {
            names.append(QByteArray(entry->d_name));
        }
    }
    int removed = 0;
    for (const QByteArray &name : std::as_const(names)) {
        // Never through a link, only a plain file of this user.
        Descriptor file(
            ::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st;
        if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != ::geteuid()) {
            continue;
        }
        // Its writer holds the lock while it lives: a lock we get means the writer is gone.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        struct stat now;
        if (::fstatat(dirFd, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0
            && now.st_ino == st.st_ino && now.st_dev == st.st_dev
            && ::unlinkat(dirFd, name.constData(), 0) == 0) {
            ++removed;
        }
    }
    ::closedir(dir);
    return removed;
}

void setTemporaryNamesForTesting(std::function<quint64()> source)
{
    temporaryNameSource() = std::move(source);
}
