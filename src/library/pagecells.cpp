#include "pagecells.h"

#include "pagemodel.h"

namespace {

QString sizeText(quint32 height, quint32 width)
{
    return QString::number(height) + QStringLiteral(" x ") + QString::number(width);
}

} // namespace

quint32 PageCellStore::dateNumber(const QString &date)
{
    if (m_dates.isEmpty()) {
        m_dates.append(QString());
        m_dateNumbers.insert(QString(), 0);
    }
    const auto known = m_dateNumbers.constFind(date);
    if (known != m_dateNumbers.constEnd()) {
        return *known;
    }
    const auto number = static_cast<quint32>(m_dates.size());
    m_dates.append(date);
    m_dateNumbers.insert(date, number);
    return number;
}

std::optional<quint16> PageCellStore::folderNumber(const QString &folder)
{
    const auto known = m_folderNumbers.constFind(folder);
    if (known != m_folderNumbers.constEnd()) {
        return *known;
    }
    if (m_folders.size() > 0xFFFF) {
        return std::nullopt;
    }
    const auto number = static_cast<quint16>(m_folders.size());
    m_folders.append(folder);
    m_folderNumbers.insert(folder, number);
    return number;
}

std::optional<PageCellStore::Stored> PageCellStore::compact(const PageCell &cell)
{
    Stored s;
    if (cell.fileName.size() > 0xFFFF || cell.caption != nameCaption(cell.fileName)
        || (!cell.imXPicture.isEmpty() && !cell.Shape1Tag.isEmpty())) {
        return std::nullopt;
    }
    if (!cell.sizeTag.isEmpty()) {
        const std::optional<QSize> size = sizeFromTag(cell.sizeTag);
        if (!size || sizeText(size->height(), size->width()) != cell.sizeTag) {
            return std::nullopt;
        }
        s.height = static_cast<quint32>(size->height());
        s.width = static_cast<quint32>(size->width());
    }
    if (!cell.toolTip.isEmpty()) {
        if (cell.toolTip != cellToolTip(cell.caption, cell.sizeTag)) {
            return std::nullopt;
        }
        s.flags |= HasToolTip;
    }
    const QString path = cell.path();
    if (!path.isEmpty()) {
        if (!path.endsWith(cell.fileName)) {
            return std::nullopt;
        }
        const std::optional<quint16> folder =
            folderNumber(path.first(path.size() - cell.fileName.size()));
        if (!folder) {
            return std::nullopt;
        }
        s.folder = *folder;
        s.flags |= HasPath | (cell.imXPicture.isEmpty() ? 0 : PathIsFile);
    }
    if (cell.imgID) {
        s.imgID = *cell.imgID;
        s.flags |= HasRecord;
    }
    if (cell.invalid) {
        s.flags |= Invalid;
    }
    if (cell.captionCentred) {
        s.flags |= CaptionCentred;
    }
    s.date = dateNumber(cell.dateText);
    s.nameAt = static_cast<quint32>(m_names.size());
    s.nameLength = static_cast<quint16>(cell.fileName.size());
    if (m_names.size() + cell.fileName.size() > qsizetype(0xFFFFFFFF)) {
        return std::nullopt;
    }
    m_names.append(cell.fileName);
    return s;
}

PageCell PageCellStore::expand(const Stored &s) const
{
    PageCell cell;
    cell.fileName = m_names.mid(s.nameAt, s.nameLength);
    cell.caption = nameCaption(cell.fileName);
    cell.captionCentred = s.flags & CaptionCentred;
    if (s.flags & HasPath) {
        const QString path = m_folders.at(s.folder) + cell.fileName;
        if (s.flags & PathIsFile) {
            cell.imXPicture = path;
        } else {
            cell.Shape1Tag = path;
        }
    }
    cell.dateText = m_dates.value(s.date);
    if (s.width > 0) {
        cell.sizeTag = sizeText(s.height, s.width);
    }
    if (s.flags & HasToolTip) {
        cell.toolTip = cellToolTip(cell.caption, cell.sizeTag);
    }
    if (s.flags & HasRecord) {
        cell.imgID = s.imgID;
    }
    cell.invalid = s.flags & Invalid;
    return cell;
}

PageCell PageCellStore::cell(int index) const
{
    const Stored &s = m_cells.at(index);
    PageCell cell = (s.flags & Whole) ? m_whole.at(index) : expand(s);
    cell.index = index;
    cell.picture = m_pictures.value(index);
    return cell;
}

QList<PageCell> PageCellStore::all() const
{
    QList<PageCell> cells;
    cells.reserve(count());
    for (int i = 0; i < count(); ++i) {
        cells.append(cell(i));
    }
    return cells;
}

void PageCellStore::append(const PageCell &cell)
{
    m_cells.append(Stored{});
    replace(count() - 1, cell);
}

void PageCellStore::replace(int index, const PageCell &cell)
{
    Stored &stored = m_cells[index];
    const bool sameName = !(stored.flags & Whole) && stored.nameLength == cell.fileName.size()
        && QStringView(m_names).sliced(stored.nameAt, stored.nameLength) == cell.fileName;
    const Stored before = stored;
    std::optional<Stored> compacted = compact(cell);
    if (compacted && sameName) {
        // A cell changed in place keeps the name it has: the pool does not grow.
        m_names.chop(compacted->nameLength);
        compacted->nameAt = before.nameAt;
    }
    if (compacted) {
        m_cells[index] = *compacted;
        m_whole.erase(index);
    } else {
        PageCell whole = cell;
        whole.picture = QImage();
        m_whole[index] = std::move(whole);
        m_cells[index] = Stored{};
        m_cells[index].flags = Whole;
    }
    setPicture(index, cell.picture);
}

void PageCellStore::clear()
{
    m_cells.clear();
    m_names.clear();
    m_dates.clear();
    m_dateNumbers.clear();
    m_folders.clear();
    m_folderNumbers.clear();
    m_whole.clear();
    m_pictures.clear();
}

std::optional<qint64> PageCellStore::imgID(int index) const
{
    const Stored &s = m_cells.at(index);
    if (s.flags & Whole) {
        return m_whole.at(index).imgID;
    }
    return (s.flags & HasRecord) ? std::optional<qint64>(s.imgID) : std::nullopt;
}

bool PageCellStore::isInvalid(int index) const
{
    const Stored &s = m_cells.at(index);
    return (s.flags & Whole) ? m_whole.at(index).invalid : (s.flags & Invalid);
}

QString PageCellStore::fileName(int index) const
{
    const Stored &s = m_cells.at(index);
    return (s.flags & Whole) ? m_whole.at(index).fileName : m_names.mid(s.nameAt, s.nameLength);
}

void PageCellStore::setPicture(int index, const QImage &picture)
{
    if (picture.isNull()) {
        m_pictures.remove(index);
    } else {
        m_pictures.insert(index, picture);
    }
}
