#pragma once

#include <cstdlib>
#include <memory>
#include <new>
#include <openssl/evp.h>
#include <xxhash.h>
#if defined(__x86_64__) || defined(__i386__)
// The checksum's updates through the library's dispatcher, which picks the processor's widest
// vector instructions (AVX2, AVX-512) at run time: the same checksum, about three times as fast.
#include <xxh_x86dispatch.h>
#endif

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
/// instructions where it has them: every original of a verified copy is hashed once, while it is
/// read for its copies (the download journal knows photos by this hash).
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

/// XXH3-128, a fast checksum that is no protection against anyone but finds accidental changes
/// (a bit the disk flipped, a block it lost) with odds of missing one that are negligible at
/// 128 bits: what a copy read back from the disk is compared with its original by, in the same
/// read of the original as its SHA-256 and at a fraction of the cost of a second SHA-256 pass.
class Checksum
{
public:
    Checksum()
        : m_state(XXH3_createState())
    {
        if (m_state == nullptr) {
            throw std::bad_alloc();
        }
        XXH3_128bits_reset(m_state);
    }
    ~Checksum() { XXH3_freeState(m_state); }
    Checksum(const Checksum &) = delete;
    Checksum &operator=(const Checksum &) = delete;
    void addData(QByteArrayView bytes)
    {
        XXH3_128bits_update(m_state, bytes.data(), size_t(bytes.size()));
    }
    /// The 16 bytes of the checksum, most significant first.
    QByteArray result() const
    {
        XXH128_canonical_t canonical;
        XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(m_state));
        return QByteArray(reinterpret_cast<const char *>(canonical.digest),
                          int(sizeof(canonical.digest)));
    }

private:
    XXH3_state_t *m_state;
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

/// SHA-256 of what fd holds from its start; size receives the byte count.
int hashDescriptor(int fd, QByteArray *hash, qint64 *size);

/// The Checksum of what fd holds from its start; size receives the byte count.
int checksumDescriptor(int fd, QByteArray *checksum, qint64 *size);

/// checksumDescriptor for a file whose content was flushed to the disk: it is read from the
/// disk, not from the page cache. Its cached pages are dropped, and where the file system allows
/// the reads go past the cache altogether (O_DIRECT, into block, which is a DirectBlock).
/// expected is the size the file should have: what is there is read whatever its size.
int checksumFromDisk(int fd, char *block, qint64 expected, QByteArray *checksum, qint64 *size);

} // namespace SafeFileDetail
