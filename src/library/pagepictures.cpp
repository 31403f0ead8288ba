/*
 * Turns a photo file or a stored thumbnail into the picture a page cell shows, and keeps the
 * bounded record of which cells hold one. Both decoders build an engine sized to the page's
 * picture area and load into it; showInCell then fits, centres and renders the picture. An
 * undecodable file or an empty stored value marks the result invalid, and any other load failure
 * travels back in the result. loadStoredPictures reads a whole batch of stored values in one
 * catalogue call, then decodes them on the worker pool, each into its batch position. PictureCache
 * pairs a use-ordered list with a hash of iterators into it, so touching, removing and evicting
 * need no search of the list.
 */
#include "pagepictures.h"

#include "catalogue.h"
#include "cataloguebuilder.h"
#include "filename.h"
#include "imageman.h"
#include "orderedpool.h"
#include "pagelayout.h"
#include "pagemodel.h"
#include "picturefit.h"

namespace {

/// Fits the engine's picture into the cell as the window shows it and keeps what it shows.
void showInCell(ImageMan &engine, const ErrorLog &log, DecodedPicture &out)
{
    // A load failure returns with neither size tag nor picture, so the page receives a cell with
    // no picture.
    if (!LoadFaxImage(engine, log)) {
        return;
    }
    // The tag is kept before centring, so a cell whose centring fails still carries its size tag
    // without a picture.
    out.sizeTag = engine.tag;
    if (!CenterGraphic(engine, false, log)) {
        return;
    }
    // Three bytes a pixel: a cell's picture of 86 x 56 takes 14 KB.
    out.picture = engine.renderView(cellColour()).convertToFormat(QImage::Format_RGB888);
}

// Every decode builds its own engine, so no engine is shared between the pool's threads.
ImageMan cellEngine()
{
    ImageMan engine;
    engine.setViewSize(QSizeF(PageLayout::pictureAreaPixels()));
    return engine;
}

} // namespace

DecodedPicture decodeFile(const QString &path, const ErrorLog &log)
{
    DecodedPicture out;
    // The date is read before decoding, so even an undecodable or failing file reports it; a path
    // whose status cannot be read leaves dateText empty.
    if (const std::optional<FileName::Status> info = FileName::status(path)) {
        out.dateText = catalogueDate(info->modified);
    }
    ImageMan engine = cellEngine();
    const Result<void> loaded = engine.setPicture(path, PageLayout::pictureAreaPixels());
    if (!loaded) {
        // Only the undecodable-picture failure becomes invalid; every other failure is handed back
        // for the caller to log.
        if (loaded.failure().number == FailureNumber::UndecodablePicture) {
            out.invalid = true;
        } else {
            out.failure = loaded.failure();
        }
        return out;
    }
    showInCell(engine, log, out);
    return out;
}

DecodedPicture decodeStored(const QByteArray &stored, const ErrorLog &log)
{
    DecodedPicture out;
    if (stored.isEmpty()) {
        // Catalogued without a picture: the photo could not be decoded then.
        out.invalid = true;
        return out;
    }
    ImageMan engine = cellEngine();
    // GetImage's work; its failure is logged by the page's own thread, in cell order.
    const Result<void> loaded = engine.loadFromMemory(stored);
    if (!loaded) {
        out.failure = loaded.failure();
        return out;
    }
    showInCell(engine, log, out);
    return out;
}

StoredPictureBatch loadStoredPictures(LibraryContext context,
                                      const QList<int> &indices,
                                      const QList<qint64> &imgIDs,
                                      quint64 generation)
{
    StoredPictureBatch batch;
    batch.generation = generation;
    QHash<qint64, QByteArray> stored;
    {
        Result<std::unique_ptr<Catalogue>> opened = context.openCatalogue();
        // A failed open or read returns a batch with a failure and no pictures, which the page
        // takes as its picture source being broken.
        if (!opened) {
            batch.failure = opened.failure();
            return batch;
        }
        Result<QHash<qint64, QByteArray>> read = opened.value()->pictures(imgIDs);
        if (!read) {
            batch.failure = read.failure();
            return batch;
        }
        stored = std::move(read.value());
    }
    // The shorter list sets the count; with 24 cells asked, the batch has 24 slots, each filled at
    // its own position.
    const qsizetype count = std::min(indices.size(), imgIDs.size());
    batch.pictures.resize(count);
    const ErrorLog log = context.log;
    const std::function<DecodedPicture(int)> work = [&](int i) {
        // An id absent from the read hash gives an empty value, which decodeStored turns into an
        // invalid picture.
        return decodeStored(stored.value(imgIDs.at(i)), log);
    };
    const std::function<bool(int, DecodedPicture &)> deliver = [&](int i, DecodedPicture &decoded) {
        // Each result lands in slot i, so the batch keeps the asked order whichever thread decoded
        // it.
        batch.pictures[i] = {indices.at(i), imgIDs.at(i), std::move(decoded)};
        return true;
    };
    runInOrder<DecodedPicture>(static_cast<int>(count), context.workers, work, deliver);
    return batch;
}

QList<int> PictureCache::setLimit(int limit)
{
    // A limit below 1 becomes 1. Eviction runs from the back, the least recently used end: five
    // entries with limit 3 drop the two oldest.
    m_limit = std::max(1, limit);
    QList<int> dropped;
    while (static_cast<int>(m_uses.size()) > m_limit) {
        dropped.append(m_uses.back());
        m_where.remove(m_uses.back());
        m_uses.pop_back();
    }
    return dropped;
}

QList<int> PictureCache::touch(int index)
{
    if (const auto at = m_where.constFind(index); at != m_where.constEnd()) {
        // splice moves the node to the front without invalidating its iterator, so the one stored
        // in m_where stays valid.
        m_uses.splice(m_uses.begin(), m_uses, *at);
    } else {
        m_uses.push_front(index);
        m_where.insert(index, m_uses.begin());
    }
    QList<int> dropped;
    // Only a new index can push the size past the limit, and it sits at the front, so with a limit
    // of at least 1 it is never dropped.
    while (static_cast<int>(m_uses.size()) > m_limit) {
        const int oldest = m_uses.back();
        m_uses.pop_back();
        m_where.remove(oldest);
        dropped.append(oldest);
    }
    return dropped;
}

void PictureCache::remove(int index)
{
    if (const auto at = m_where.constFind(index); at != m_where.constEnd()) {
        m_uses.erase(*at);
        m_where.erase(at);
    }
}

void PictureCache::remap(const QList<int> &newIndexOfOld)
{
    // Keeps the old use order with each index replaced by its new one and drops those mapped to -1
    // or outside the map: uses [4,1,7] with 4→-1, 1→0 and 7→5 become [0,5].
    std::list<int> uses;
    for (const int old : m_uses) {
        const int moved = old >= 0 && old < newIndexOfOld.size() ? newIndexOfOld.at(old) : -1;
        if (moved >= 0) {
            uses.push_back(moved);
        }
    }
    m_uses = std::move(uses);
    // The old iterators point into the discarded list, so the hash is rebuilt from the new one.
    m_where.clear();
    for (auto at = m_uses.begin(); at != m_uses.end(); ++at) {
        m_where.insert(*at, at);
    }
}

void PictureCache::clear()
{
    m_uses.clear();
    m_where.clear();
}
