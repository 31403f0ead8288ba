#pragma once

#include <algorithm>
#include <list>
#include <optional>

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

#include "failure.h"
#include "librarycontext.h"

/// What was made of one photo's picture for its cell.
struct DecodedPicture
{
    QImage picture;
    QString sizeTag;
    QString dateText;
    bool invalid = false;
    std::optional<Failure> failure;
};

/// The photo file at path decoded, fitted and centred in a cell's picture area, with its size
/// tag and the file's date. A picture that cannot be decoded is invalid (no failure); other
/// failures are returned in the result, not logged. Safe on any thread.
DecodedPicture decodeFile(const QString &path, const ErrorLog &log);

/// A stored thumbnail (the catalogue's Image value) decoded as decodeFile does. An empty value is
/// invalid (catalogued without a picture); a value that does not decode carries its failure.
/// Safe on any thread.
DecodedPicture decodeStored(const QByteArray &stored, const ErrorLog &log);

/// One cell's picture out of the catalogue.
struct StoredPicture
{
    int index = -1;
    qint64 imgID = 0;
    DecodedPicture decoded;
};

/// The pictures of one batch of catalogue cells, read and decoded together.
struct StoredPictureBatch
{
    quint64 generation = 0;
    QList<StoredPicture> pictures;
    /// The catalogue could not be opened or read: no picture was decoded.
    std::optional<Failure> failure;
};

/// Reads the stored thumbnails of the cells (index, imgID) from a connection of its own and
/// decodes them on context.workers threads. Holds only values, so it may run on a worker thread
/// while the page that asked is closed; it never lets window messages run. A record that has no
/// picture any more gives an invalid picture.
StoredPictureBatch loadStoredPictures(LibraryContext context,
                                      const QList<int> &indices,
                                      const QList<qint64> &imgIDs,
                                      quint64 generation);

/// Which cells hold their decoded picture: at most limit() of them, the least recently used
/// given up first. Keeps cell indices only; the pictures live in the cells.
class PictureCache
{
public:
    explicit PictureCache(int limit)
        : m_limit(std::max(1, limit))
    {}

    int limit() const { return m_limit; }
    /// Sets the limit; returns the cells given up to stay within it.
    QList<int> setLimit(int limit);
    int size() const { return static_cast<int>(m_uses.size()); }
    bool contains(int index) const { return m_where.contains(index); }

    /// Marks index as just used (adding it). Returns the cells given up to stay within the limit,
    /// never index itself.
    QList<int> touch(int index);
    /// Forgets index (its picture was dropped).
    void remove(int index);
    /// The cells moved: newIndexOfOld[i] is where cell i went (-1: gone, and forgotten). The
    /// order of use is kept.
    void remap(const QList<int> &newIndexOfOld);
    void clear();

private:
    int m_limit;
    /// Most recently used first.
    std::list<int> m_uses;
    QHash<int, std::list<int>::iterator> m_where;
};
