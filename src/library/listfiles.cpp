#include "listfiles.h"

#include <cerrno>
#include <dirent.h>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <utility>

#include <QDir>

#include "filename.h"

namespace {

/// Folders already entered in one scan, by device and inode: a folder reached again through a
/// link (a link to "..", two links to each other, a second link to the same folder) is skipped,
/// so looping links end the scan and no photo is listed twice.
using VisitedFolders = std::set<std::pair<dev_t, ino_t>>;

/// Marks the folder as entered; false when it was entered before (or cannot be looked at).
bool enterOnce(const QByteArray &encodedPath, VisitedFolders &visited)
{
    struct stat st;
    if (stat(encodedPath.constData(), &st) != 0) {
        return true; // let opendir report what is wrong with it
    }
    return visited.insert({st.st_dev, st.st_ino}).second;
}

void scanTree(const QString &folderPath,
              bool includeSubfolders,
              const QStringList &extensions,
              const ErrorLog &log,
              QStringList &out,
              VisitedFolders &visited);

struct DirCloser
{
    void operator()(DIR *d) const { closedir(d); }
};

/// Reads the folder's entries directly: a listing of thousands of files must not cost a stat
/// per file when the file system reports the entry type itself.
Result<void> scanFolder(const QString &folderPath,
                        bool includeSubfolders,
                        const QStringList &extensions,
                        const ErrorLog &log,
                        QStringList &out,
                        VisitedFolders &visited,
                        const std::function<void(const QString &, QByteArrayView)> &nameFound = {})
{
    const QByteArray encoded = FileName::toBytes(folderPath);
    std::unique_ptr<DIR, DirCloser> dir(opendir(encoded.constData()));
    if (!dir) {
        return Failures::fromErrno(errno);
    }
    const QString prefix =
        folderPath.endsWith(QLatin1Char('/')) ? folderPath : folderPath + QLatin1Char('/');
    QList<QString> subfolders;
    errno = 0;
    while (dirent *entry = readdir(dir.get())) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN || type == DT_LNK) {
            // Follow links and ask when the file system does not say: a link to a photo is a photo.
            struct stat st;
            const QByteArray full = encoded + '/' + name;
            if (stat(full.constData(), &st) != 0) {
                continue;
            }
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_REG) {
            const QString fileName = FileName::fromBytes(name);
            if (isPictureFileName(fileName, extensions)) {
                if (nameFound) {
                    nameFound(fileName, QByteArrayView(name));
                } else {
                    out.append(prefix + fileName);
                }
            }
        } else if (type == DT_DIR && includeSubfolders) {
            subfolders.append(prefix + FileName::fromBytes(name));
        }
        errno = 0;
    }
    if (errno != 0) {
        return Failures::fromErrno(errno);
    }
    dir.reset();
    for (const QString &sub : subfolders) {
        if (enterOnce(FileName::toBytes(sub), visited)) {
            scanTree(sub, true, extensions, log, out, visited);
        }
    }
    return {};
}

void scanTree(const QString &folderPath,
              bool includeSubfolders,
              const QStringList &extensions,
              const ErrorLog &log,
              QStringList &out,
              VisitedFolders &visited)
{
    const Result<void> scanned =
        scanFolder(folderPath, includeSubfolders, extensions, log, out, visited);
    if (!scanned) {
        log.error(u"modMain - ListFilesPriv", scanned.failure());
    }
}

} // namespace

bool isPictureFileName(QStringView fileName, const QStringList &pictureExtensions)
{
    for (const QString &ext : pictureExtensions) {
        const qsizetype need = ext.size() + 1;
        for (qsizetype dot = fileName.indexOf(u'.'); dot >= 0 && dot + need <= fileName.size();
             dot = fileName.indexOf(u'.', dot + 1)) {
            if (fileName.sliced(dot + 1, ext.size()).compare(ext, Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
    }
    return false;
}

void forEachPhotoName(const QString &folderPath,
                      const QStringList &pictureExtensions,
                      const ErrorLog &log,
                      const std::function<void(const QString &, QByteArrayView)> &nameFound)
{
    QStringList unused;
    VisitedFolders visited;
    const Result<void> scanned =
        scanFolder(folderPath, false, pictureExtensions, log, unused, visited, nameFound);
    if (!scanned) {
        log.error(u"modMain - ListFilesPriv", scanned.failure());
    }
}

QStringList ListFilesPriv(const QString &folderPath,
                          bool includeSubfolders,
                          const QStringList &pictureExtensions,
                          const ErrorLog &log)
{
    QStringList found;
    VisitedFolders visited;
    enterOnce(FileName::toBytes(folderPath), visited);
    scanTree(folderPath, includeSubfolders, pictureExtensions, log, found, visited);
    return found;
}

QStringList ListFiles(const QString &folderPath,
                      bool includeSubfolders,
                      const QStringList &pictureExtensions,
                      const ErrorLog &log)
{
    if (folderPath.isEmpty() || !FileName::isDir(folderPath)) {
        log.error(u"modMain - ListFiles", Failures::pathNotFound());
        return {};
    }
    if (!FileName::isReadableDir(folderPath)) {
        log.error(u"modMain - ListFiles", Failures::permissionDenied());
        return {};
    }
    const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(folderPath));
    QStringList photos = ListFilesPriv(path, includeSubfolders, pictureExtensions, log);
    if (photos.isEmpty()) {
        return {};
    }
    photos.prepend(QString());
    return photos;
}
