#pragma once

#include <cstdlib>
#include <memory>
#include <openssl/evp.h>

#include <QByteArray>
#include <QByteArrayView>

#include "failure.h"

// What the safe-file writers share between their units (the single writers and the batched
// copy): hashing, whole writes, flushes and giving a name without replacing one.

namespace SafeFileDetail {

constexpr qint64 kBlock = 1 << 20;

/// Transfers that go past the page cache (O_DIRECT) move whole blocks of this size, from memory
/// aligned to kDirectAlign, at file offsets and in lengths that are multiples of kDirectAlign
/// (the logical block size of the disks we write to, or a multiple of it). Only the end of a file
/// is shorter.
constexpr qint64 kDirectBlock = 1 << 20;
constexpr qint64 kDirectAlign = 4096;

/// A block of kDirectBlock bytes aligned for transfers past the page cache.
using DirectBlock = std::unique_ptr<char, decltype(&std::free)>;
DirectBlock newDirectBlock();

/// Turns O_DIRECT on or off for the open file fd; whether it is now as asked (file systems
/// without direct transfers refuse it).
bool setDirect(int fd, bool on);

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

Failure failureFromErrno(int error);

int writeAll(int fd, const char *data, qint64 size);

/// fsync, where the file system offers it.
int syncFile(int fd);

/// The folder part of a path's bytes ("." for a bare name).
QByteArray folderOfBytes(const QByteArray &path);

/// Flushes the entries of a folder to the disk; errno of the failure, else 0.
int syncFolder(const QByteArray &folder);

/// Gives the file temporary the name target without ever replacing a file of that name; the file
/// keeps only its new name. Returns errno of the failure: EEXIST when target exists, EXDEV when
/// the two names are on different file systems.
int giveNameNoReplace(const QByteArray &temporary, const QByteArray &target);

/// Hashes what fd holds from its start; size receives the byte count.
int hashDescriptor(int fd, QByteArray *hash, qint64 *size);

/// hashDescriptor for a file whose content was flushed to the disk: it is read from the disk,
/// not from the page cache. Its cached pages are dropped, and where the file system allows the
/// reads go past the cache altogether (O_DIRECT, into block, which is a DirectBlock). expected
/// is the size the file should have: what is there is read whatever its size.
int hashFromDisk(int fd, char *block, qint64 expected, QByteArray *hash, qint64 *size);

} // namespace SafeFileDetail
