#pragma once

#include <cerrno>
#include <functional>
#include <memory>
#include <unistd.h>

#include <QByteArray>
#include <QString>

// Our own temporary files, private to the safe-file writers: each is made in the target's folder
// under a name only we use (".glimmerbook-" + letters and digits + ".part"), locked while its
// writer lives, and removed unless it was given its name. A later run removes those whose writer
// is gone (removeStaleTemporaries in safefile.h).

namespace SafeFileDetail {

/// Closes a descriptor when it goes out of scope.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    /// Closes now; returns errno of a failed close, else 0.
    int close()
    {
        int error = 0;
        if (m_fd >= 0 && ::close(m_fd) != 0) {
            error = errno;
        }
        m_fd = -1;
        return error;
    }

private:
    int m_fd;
};

/// Whether name is the name of one of our temporary files.
bool isTemporaryName(QByteArrayView name);

/// Removes the folder's stale temporary files the first time this run writes into it.
void cleanFolderOnce(const QString &folder);

/// Where the names of temporary files come from (tests fix it).
std::function<quint64()> &temporaryNameSource();

/// A temporary file in the target's folder that is removed unless it was given its name. While
/// it exists its writer holds an exclusive lock on it, which ends with the writer however it
/// ends: a later run tells a stale temporary file from one being written by its lock.
class Temporary
{
public:
    explicit Temporary(const QString &target);
    ~Temporary();
    Temporary(const Temporary &) = delete;
    Temporary &operator=(const Temporary &) = delete;

    /// errno of the creation, 0 when the file exists.
    int error() const { return m_error; }
    int fd() const { return m_fd->get(); }
    const QByteArray &name() const { return m_name; }
    int close() { return m_fd->close(); }
    void keep() { m_kept = true; }

private:
    QByteArray m_name;
    std::unique_ptr<Descriptor> m_fd;
    std::unique_ptr<Descriptor> m_lock;
    int m_error = 0;
    bool m_created = false;
    bool m_kept = false;
};

} // namespace SafeFileDetail
