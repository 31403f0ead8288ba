#pragma once

#include <QString>

#include "failure.h"
#include "safefile.h"

/// Rules of the album picker that need no window.
namespace AlbumPath {

/// Number of the failure for a typed album name that cannot be a folder name ("a/b", "..", a
/// control character): the classic runtime's "Bad file name or number".
inline constexpr long kBadFileName = 52;

/// "Contains " + count + " Images"; a negative count reads 0.
QString fileCountText(qsizetype count);

/// The folder a typed album name stands for. An absolute path is the album itself; any other
/// name is one folder inside folderListPath, joined with a single "/" (an empty name gives
/// folderListPath itself). The result is a clean path without a trailing separator, so the same
/// album is always written the same way. Any other name must be one plain folder name
/// (FileName::isPlainName): "..", ".", "a/b" or a control character fail with kBadFileName, and
/// so does a full path naming a folder with a control character.
Result<QString> newAlbumPath(const QString &typedName, const QString &folderListPath);

/// Makes sure the album folder exists: makeFolder (true when it was created now, false when it
/// was there already; one level only).
inline Result<bool> ensureAlbumFolder(const QString &path)
{
    return makeFolder(path);
}

} // namespace AlbumPath
