#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <set>
#include <sys/stat.h>

#include <QDir>
#include <QHash>

#include "filename.h"
#include "joinpath.h"
#include "listfiles.h"
#include "mediadownload.h"
#include "safefile.h"

// The card as a download sees it: the walk that finds its photos without ever leaving it, and
// the wipe that deletes only photos whose copies were verified.

using namespace Qt::StringLiterals;

namespace {

constexpr auto kDeleteTag = u"modMain - DeleteMediaPhotos";
constexpr auto kScanTag = u"modMain - ListFilesPriv";

/// The path with every link resolved, or "" when it cannot be resolved.
QByteArray resolved(const QByteArray &path)
{
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.constData(), nullptr),
                                                     &std::free);
    return real ? QByteArray(real.get()) : QByteArray();
}

bool isInside(const QByteArray &path, const QByteArray &root)
{
    return path == root
        || (path.startsWith(root) && (root.endsWith('/') || path[root.size()] == '/'));
}

struct DirCloser
{
    void operator()(DIR *d) const { ::closedir(d); }
};

/// The walk of a card's folders. Folder links are followed only while their target stays on the
/// card: inside the card's folder once every link is resolved, and on the card's own file system.
/// A file system mounted inside the card is not the card either.
class CardWalk
{
public:
    CardWalk(const QStringList &extensions, const ErrorLog &log)
        : m_extensions(extensions)
        , m_log(log)
    {}

    /// Finds the card's root; false when it cannot be opened.
    bool start(const QString &folder)
    {
        m_root = CardRoot::of(folder);
        if (!m_root.isValid()) {
            return false;
        }
        m_visited.insert({m_root.device, m_root.inode});
        return true;
    }

    void walk(const QString &folder, bool includeSubfolders, QStringList &out)
    {
        const QByteArray encoded = FileName::toBytes(folder);
        std::unique_ptr<DIR, DirCloser> dir(::opendir(encoded.constData()));
        if (!dir) {
            m_log.error(kScanTag, Failures::fromErrno(errno));
            return;
        }
        const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
        QStringList subfolders;
        errno = 0;
        while (const dirent *entry = ::readdir(dir.get())) {
            const QString name = FileName::fromBytes(entry->d_name);
            if (name == u"."_s || name == u".."_s) {
                errno = 0;
                continue;
            }
            const QString path = prefix + name;
            if (!FileName::isPlainName(name)) {
                m_log.info(u"Not a plain name, left on the Camera/Media: %1"_s.arg(
                    FileName::display(path)));
                errno = 0;
                continue;
            }
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN || type == DT_LNK) {
                type = typeOnCard(path);
            }
            if (type == DT_REG) {
                if (isPictureFileName(name, m_extensions)) {
                    out.append(path);
                }
            } else if (type == DT_DIR && includeSubfolders) {
                subfolders.append(path);
            }
            errno = 0;
        }
        if (errno != 0) {
            m_log.error(kScanTag, Failures::fromErrno(errno));
        }
        dir.reset();
        for (const QString &sub : std::as_const(subfolders)) {
            const QByteArray encoded = FileName::toBytes(sub);
            struct stat st;
            // Asked again as the folder is entered: a file system mounted on it, or a folder
            // swapped for a link since it was listed, is not the card.
            if (!m_root.holds(encoded) || ::stat(encoded.constData(), &st) != 0) {
                m_log.info(u"Not followed, it leads off the Camera/Media: %1"_s.arg(
                    FileName::display(sub)));
                continue;
            }
            if (m_visited.insert({st.st_dev, st.st_ino}).second) {
                walk(sub, true, out);
            }
        }
    }

    const CardRoot &root() const { return m_root; }

private:
    /// The type of what a link (or an entry of unknown type) leads to, or DT_UNKNOWN when it
    /// leads off the card.
    unsigned char typeOnCard(const QString &path)
    {
        const QByteArray encoded = FileName::toBytes(path);
        struct stat st;
        if (::lstat(encoded.constData(), &st) != 0) {
            return DT_UNKNOWN;
        }
        if (S_ISLNK(st.st_mode)) {
            if (!m_root.holds(encoded)) {
                m_log.info(u"Not followed, it leads off the Camera/Media: %1"_s.arg(
                    FileName::display(path)));
                return DT_UNKNOWN;
            }
            if (::stat(encoded.constData(), &st) != 0) {
                return DT_UNKNOWN;
            }
        }
        return S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }

    const QStringList &m_extensions;
    const ErrorLog &m_log;
    CardRoot m_root;
    std::set<std::pair<dev_t, ino_t>> m_visited;
};

} // namespace

CardRoot CardRoot::of(const QString &folder)
{
    CardRoot root;
    const QByteArray real = resolved(FileName::toBytes(folder));
    struct stat st;
    if (real.isEmpty() || ::stat(real.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return root;
    }
    root.path = real;
    root.device = st.st_dev;
    root.inode = st.st_ino;
    return root;
}

bool CardRoot::holds(const QByteArray &path) const
{
    if (!isValid()) {
        return false;
    }
    struct stat own;
    struct stat target;
    const QByteArray real = resolved(path);
    return !real.isEmpty() && isInside(real, this->path) && ::lstat(path.constData(), &own) == 0
        && own.st_dev == device && ::stat(real.constData(), &target) == 0
        && target.st_dev == device;
}

bool CardRoot::isPresent() const
{
    struct stat st;
    return isValid() && ::stat(path.constData(), &st) == 0 && st.st_dev == device
        && st.st_ino == inode;
}

QStringList listCardPhotos(const QString &folder,
                           bool includeSubfolders,
                           const QStringList &pictureExtensions,
                           const ErrorLog &log)
{
    if (folder.isEmpty() || !FileName::isDir(folder)) {
        log.error(u"modMain - ListFiles", Failures::pathNotFound());
        return {};
    }
    CardWalk walk(pictureExtensions, log);
    if (!walk.start(folder)) {
        log.error(u"modMain - ListFiles", Failures::permissionDenied());
        return {};
    }
    QStringList photos;
    walk.walk(QDir::cleanPath(QDir::current().absoluteFilePath(folder)), includeSubfolders, photos);
    if (photos.isEmpty()) {
        return {};
    }
    photos.prepend(QString());
    return photos;
}

MediaDeletion DeleteMediaPhotos(const QString &folder,
                                bool includeSubfolders,
                                const QList<VerifiedCopy> &verified,
                                const QStringList &pictureExtensions,
                                const ErrorLog &log)
{
    QHash<QString, CopyCheck> checks;
    for (const VerifiedCopy &copy : verified) {
        checks.insert(QDir::cleanPath(copy.source), copy.check);
    }
    MediaDeletion done;
    // The same walk that found the photos: it stays on the card, and links that loop lead
    // nowhere twice.
    const CardRoot card = CardRoot::of(folder);
    const QStringList photos = listCardPhotos(folder, includeSubfolders, pictureExtensions, log);
    for (qsizetype k = 1; k < photos.size(); ++k) {
        const QString path = QDir::cleanPath(photos[k]);
        const auto check = checks.constFind(path);
        QString why;
        if (!card.holds(FileName::toBytes(path))) {
            // Checked again right before the deletion: a folder swapped for a link meanwhile
            // must not lead the wipe off the card.
            why = u"not on the Camera/Media"_s;
        } else if (check == checks.cend()) {
            why = u"no verified copy in the album"_s;
        } else if (const std::optional<FileName::Status> now = FileName::status(path);
                   !now || now->size != check->size) {
            why = u"changed since it was copied"_s;
        } else {
            const Result<QByteArray> hash = fileHash(path);
            if (!hash || hash.value() != check->hash) {
                why = hash ? u"changed since it was copied"_s : hash.failure().description;
            }
        }
        if (why.isEmpty()) {
            const Result<void> removed = FileName::remove(path);
            if (removed) {
                ++done.deleted;
                continue;
            }
            log.error(kDeleteTag, removed.failure());
            why = u"could not be deleted"_s;
        }
        ++done.kept;
        log.info(u"Kept on the Camera/Media (%1): %2"_s.arg(why, FileName::display(path)));
    }
    return done;
}
