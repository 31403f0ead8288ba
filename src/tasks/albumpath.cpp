#include "albumpath.h"

#include <QDir>

#include "filename.h"
#include "joinpath.h"

namespace AlbumPath {

namespace {

Failure badFileName()
{
    return Failure{kBadFileName, QStringLiteral("Bad file name or number")};
}

/// Every folder named on a full path is a plain name; "." and ".." are steps of the path
/// itself, which cleanPath resolves.
bool isFullPathOfPlainNames(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (part != u"." && part != u".." && !FileName::isPlainName(part)) {
            return false;
        }
    }
    return true;
}

} // namespace

QString fileCountText(qsizetype count)
{
    return QStringLiteral("Contains ") + QString::number(count < 0 ? 0 : count)
        + QStringLiteral(" Images");
}

Result<QString> newAlbumPath(const QString &typedName, const QString &folderListPath)
{
    if (typedName.isEmpty()) {
        return QDir::cleanPath(folderListPath);
    }
    if (QDir::isAbsolutePath(typedName)) {
        // A full path typed in full is the album the user means, wherever it is.
        if (!isFullPathOfPlainNames(typedName)) {
            return badFileName();
        }
        return QDir::cleanPath(typedName);
    }
    // Anything else names one folder inside the open one: "..", "." or "a/b" would lead
    // elsewhere.
    if (!FileName::isPlainName(typedName)) {
        return badFileName();
    }
    return QDir::cleanPath(joinPath(folderListPath, typedName));
}

} // namespace AlbumPath
