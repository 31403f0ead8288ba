#pragma once

#include <functional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "failure.h"

// Every user file the program writes goes through these functions. A new file appears whole
// under its name or not at all, and never replaces a file that is already there; a file replaced
// on purpose holds afterwards either all of its new content or exactly its old content.

/// Writes bytes as the new file path: a temporary file in the same folder, written and flushed to
/// the disk, then given its name without replacing anything, and the folder flushed. Returns
/// FileAlreadyExists (58) when path exists, and leaves no temporary file behind on any failure.
Result<void> writeNew(const QString &path, const QByteArray &bytes);

/// Replaces the file at path by bytes through a temporary file flushed to the disk and renamed
/// over it: afterwards the file holds either all of bytes or, on any failure (a full disk
/// included), exactly what it held before. Never writes into the file in place.
Result<void> replaceWhole(const QString &path, const QByteArray &bytes);

/// Makes the folder path, one level (its parent must exist). Returns true when it was made now,
/// false when it was there already; an existing folder is never changed. Fails with PathNotFound
/// (76) for a missing parent, PermissionDenied (70) for a parent that cannot be written,
/// PathFileAccessError (75) when a file holds the name.
Result<bool> makeFolder(const QString &path);

/// Writes bytes as the whole file at path, readable and writable by its owner only (0600) before
/// any of them is in it: a missing file is made empty and closed to others first, an existing
/// one closed to others and then replaced whole. For files that hold secrets.
Result<void> writeOwnerOnly(const QString &path, const QByteArray &bytes);

/// What a verified copy wrote.
struct CopyCheck
{
    qint64 size = 0;
    /// SHA-256 of the content, taken of the original while it was read for the copy; the copy,
    /// read back from the disk, was found equal to the original (size and XXH3-128 checksum).
    QByteArray hash;
    /// The original's modification time, which the copy was given (seconds since the epoch and
    /// nanoseconds).
    qint64 modifiedSeconds = 0;
    long modifiedNanoseconds = 0;
};

/// Copies the file source to the new file target (no replace: FileAlreadyExists when target
/// exists). The copy is written under a temporary name, flushed to the disk, read back and
/// compared with the source by size and checksum, given the source's modification time, and
/// only then given its name. Returns what was verified; on any failure nothing is left at target.
Result<CopyCheck> copyNew(const QString &source, const QString &target);

/// One file of copyNewBatch: the file to copy and the new files to make of it, one per folder
/// (an album, a backup folder on another disk).
struct BatchCopy
{
    QString source;
    QStringList targets;
};

/// What copyNewBatch made of one file: for each of its targets, in order, what was verified or
/// why that copy failed.
using BatchCopyResult = QList<Result<CopyCheck>>;

/// copyNew for many files, each copy with copyNew's guarantee (never replaces; on disk, read
/// back and equal to the original by size and checksum, dated, named only then; nothing left at a
/// target that failed), made faster by sharing work: each original is read once for all of its
/// targets, copies are written on up to workers threads (none: on this thread) while those
/// written before them are flushed, read back and named on as many others, past the page cache
/// where the file system allows it, and each folder's new names are flushed once per run of
/// files reported together. Runs are small (a bounded number of files and bytes) and at most
/// two are on their way, so open files and memory stay bounded whatever the number of files.
/// done(i, result) is called on the calling thread for every file in order, once its copies are
/// named; when it returns false no further file is copied, copies in flight are finished, and
/// copyNewBatch returns false. written(i), when given, is called on the calling thread for every
/// file in order once its copies were written (not yet checked): the progress of the copy.
bool copyNewBatch(const QList<BatchCopy> &files,
                  int workers,
                  const std::function<bool(int, BatchCopyResult &)> &done,
                  const std::function<void(int)> &written = {});

/// Moves the file source to target without replacing target. On one file system this is a
/// rename; across file systems the file is copied with copyNew and the original deleted only
/// after the copy was verified. The modification time is kept either way.
Result<void> moveFile(const QString &source, const QString &target);

/// Moves the file source over target on purpose (the user agreed to lose target). On one file
/// system this is a rename over target, the file given target's permission bits first; across
/// file systems target is replaced by a verified copy (as copyNew makes, target's permission bits
/// kept) and the original deleted only after the check. Afterwards target holds either the moved
/// file or, on any failure, exactly what it held before.
Result<void> moveReplacing(const QString &source, const QString &target);

/// Flushes the folder's entries to the disk: a name given, changed or removed in a folder lasts
/// through a crash or a power cut only once its folder is flushed. Every function here flushes
/// the folders it named files in before it returns; call this for names given by other means.
Result<void> flushFolder(const QString &folder);

/// Flushes the content of the file at path to the disk, for a file written by other means (a
/// download from a server) before it is given its name.
Result<void> flushFile(const QString &path);

/// Removes the temporary files that writers of this program left in folder when they were
/// killed: only files named as this program names them, plain files of this user (never a
/// link), and only those whose writer is gone (a running writer holds a lock on its file, in
/// this or any other process). Returns how many were removed. Every function here does this
/// once per run for each folder it writes into; the catalogue's readers may call it too.
int removeStaleTemporaries(const QString &folder);

/// Makes temporary files take their names from source instead of random numbers (empty: back
/// to random). Only for tests that need two writers to pick the same name.
void setTemporaryNamesForTesting(std::function<quint64()> source);

/// SHA-256 of a file's content, read in blocks.
Result<QByteArray> fileHash(const QString &path);
