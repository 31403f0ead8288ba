#include "pagemodel.h"

// What a sync behind the page changes: records refreshed in place, and cells added or removed
// with every mark following its photo.

int PageModel::indexOfRecord(qint64 imgID) const
{
    for (int i = 0; i < count(); ++i) {
        if (m_cells.imgID(i) == imgID) {
            return i;
        }
    }
    return -1;
}

void PageModel::recordsRefreshed(const QHash<qint64, QString> &newDates)
{
    if (m_kind != Kind::Catalogue || newDates.isEmpty()) {
        return;
    }
    for (int i = 0; i < count(); ++i) {
        const std::optional<qint64> id = m_cells.imgID(i);
        if (!id || !newDates.contains(*id)) {
            continue;
        }
        PageCell cell = m_cells.cell(i);
        cell.dateText = newDates.value(*id);
        cell.sizeTag.clear();
        cell.toolTip.clear();
        cell.invalid = false;
        cell.picture = QImage();
        m_cells.replace(i, cell);
        m_undecodable.remove(i);
        m_loading.removeAll(i);
        dropPicture(i);
        Q_EMIT cellChanged(i);
    }
}

void PageModel::rearrange(PageCellStore cells, const QSet<qint64> &refreshed)
{
    if (m_kind != Kind::Catalogue || m_building) {
        return;
    }
    QHash<qint64, int> earlier;
    earlier.reserve(count());
    for (int i = 0; i < count(); ++i) {
        if (const std::optional<qint64> id = m_cells.imgID(i)) {
            earlier.insert(*id, i);
        }
    }
    QList<int> newIndexOfOld(count(), -1);
    QSet<int> undecodable;
    for (int j = 0; j < cells.count(); ++j) {
        const std::optional<qint64> id = cells.imgID(j);
        const int old = id ? earlier.value(*id, -1) : -1;
        if (old < 0 || newIndexOfOld.at(old) >= 0) {
            continue;
        }
        newIndexOfOld[old] = j;
        if (refreshed.contains(*id) || cells.isInvalid(j)) {
            continue;
        }
        if (m_undecodable.contains(old)) {
            undecodable.insert(j);
        }
        if (!m_cells.hasLook(old)) {
            // Never decoded (far from the view): the record's cell is all there is.
            continue;
        }
        // The photo is as it was: what was decoded of it stays.
        const PageCell before = m_cells.cell(old);
        PageCell cell = cells.cell(j);
        cell.picture = before.picture;
        cell.sizeTag = before.sizeTag;
        cell.toolTip = before.toolTip;
        cells.replace(j, cell);
    }
    m_cells = std::move(cells);
    m_cache.remap(newIndexOfOld);
    // Cells that gave their picture up or are refreshed hold none: the cache keeps only those
    // that still hold one.
    for (int i = 0; i < newIndexOfOld.size(); ++i) {
        const int moved = newIndexOfOld.at(i);
        if (moved >= 0 && !m_cells.hasPicture(moved)) {
            m_cache.remove(moved);
        }
    }
    m_undecodable = std::move(undecodable);
    // Pictures on their way are matched by record id when they arrive; the view asks again for
    // what it still lacks.
    m_wanted.clear();
    m_loading.clear();
    Q_EMIT cellsRearranged(newIndexOfOld);
}
