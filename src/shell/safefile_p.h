#pragma once

#include <openssl/evp.h>

#include <QByteArray>
#include <QByteArrayView>

#include "failure.h"

// What the safe-file writers share between their units (the single writers and the batched
// copy): hashing, whole writes, flushes and giving a name without replacing one.

namespace SafeFileDetail {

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

} // namespace SafeFileDetail
