#include "pagemodel.h"
#include "pagepictures.h"
#include "pooledtask.h"

// The page's pictures: decoded only for the cells near the view, on the worker pool, and kept in
// a cache of bounded size; cells far from the view give theirs up.

namespace {

const QString kCatalogueTag = QStringLiteral("modMain - ShowPictureThumbnailsFromDatabase");

} // namespace

void PageModel::takePicture(int index, const DecodedPicture &decoded)
{
    if (index < 0 || index >= count()) {
        return;
    }
    PageCell cell = m_cells.cell(index);
    cell.invalid = decoded.invalid;
    cell.sizeTag = decoded.sizeTag;
    cell.toolTip = cellToolTip(cell.caption, cell.sizeTag);
    cell.picture = decoded.picture;
    m_cells.replace(index, cell);
    if (cell.picture.isNull()) {
        m_cache.remove(index);
        if (!decoded.invalid) {
            m_undecodable.insert(index);
        }
        return;
    }
    for (const int dropped : m_cache.touch(index)) {
        dropPicture(dropped);
    }
}

void PageModel::dropPicture(int index)
{
    m_cache.remove(index);
    if (index >= 0 && index < count()) {
        m_cells.dropPicture(index);
    }
}

void PageModel::forgetPictures()
{
    m_cache.clear();
    m_pictureSource.reset();
    m_wanted.clear();
    m_loading.clear();
    m_undecodable.clear();
    m_pictureSourceBroken = false;
    // A batch still running is left to end; its pictures belong to an older generation.
}

void PageModel::requestPictures(int first, int last)
{
    if (m_kind != Kind::Catalogue || !m_pictureSource || m_pictureSourceBroken) {
        return;
    }
    first = std::max(0, first);
    last = std::min(count() - 1, last);
    last = std::min(last, first + std::max(1, m_cache.limit() / 2) - 1);
    QList<int> wanted;
    for (int i = first; i <= last; ++i) {
        if (m_cells.hasPicture(i)) {
            if (m_cache.contains(i)) {
                m_cache.touch(i);
            }
        } else if (m_cells.imgID(i) && !m_cells.isInvalid(i) && !m_undecodable.contains(i)
                   && !m_loading.contains(i)) {
            wanted.append(i);
        }
    }
    m_wanted = wanted;
    loadNextPictures();
}

bool PageModel::isLoadingPictures() const
{
    return !m_loading.isEmpty() || !m_wanted.isEmpty();
}

int PageModel::cachedPictureCount() const
{
    return m_cache.size();
}

int PageModel::pictureLimit() const
{
    return m_cache.limit();
}

void PageModel::setPictureLimit(int limit)
{
    // Shrinking: the least recently used give their pictures up.
    for (const int dropped : m_cache.setLimit(limit)) {
        dropPicture(dropped);
    }
}

void PageModel::loadNextPictures()
{
    if (!m_pictureSource || m_loaderRunning || m_wanted.isEmpty()) {
        return;
    }
    constexpr int kBatch = 24;
    m_loading = m_wanted.mid(0, kBatch);
    m_wanted.remove(0, m_loading.size());
    QList<qint64> ids;
    ids.reserve(m_loading.size());
    for (const int i : std::as_const(m_loading)) {
        ids.append(*m_cells.imgID(i));
    }
    // The worker holds values only: the context, the cells' numbers and ids, the generation.
    m_loaderRunning = true;
    runPooledThen<StoredPictureBatch>(
        this,
        [source = *m_pictureSource, loading = m_loading, ids, generation = m_generation] {
            return loadStoredPictures(source, loading, ids, generation);
        },
        [this](StoredPictureBatch batch) {
            m_loaderRunning = false;
            picturesLoaded(batch);
        });
}

void PageModel::picturesLoaded(const StoredPictureBatch &batch)
{
    m_loading.clear();
    if (batch.generation != m_generation || m_kind != Kind::Catalogue) {
        loadNextPictures();
        return;
    }
    if (batch.failure) {
        // Logged once; the page keeps what it shows and asks no more.
        if (m_pictureSource) {
            m_pictureSource->log.error(kCatalogueTag, *batch.failure);
        }
        m_pictureSourceBroken = true;
        m_wanted.clear();
        Q_EMIT picturesDelivered();
        return;
    }
    for (const StoredPicture &p : batch.pictures) {
        if (p.index < 0 || p.index >= count() || m_cells.imgID(p.index) != p.imgID) {
            continue;
        }
        if (p.decoded.failure && m_pictureSource) {
            m_pictureSource->log.error(u"modmain - GetImage", *p.decoded.failure);
        }
        takePicture(p.index, p.decoded);
        Q_EMIT cellChanged(p.index);
    }
    Q_EMIT picturesDelivered();
    loadNextPictures();
}
