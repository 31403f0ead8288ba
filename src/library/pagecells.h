#pragma once

#include <optional>
#include <unordered_map>

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include "namepool.h"

struct PageCell;

/// The cells of an album page as the page keeps them: what a cell costs is its name's bytes in
/// a shared pool and sixteen bytes (record, picture size, date and folder as numbers into small
/// tables shared with the other cells, a few marks), however large the album. The texts the
/// window shows (caption, size tag, tool tip, path) are made again from these when a cell is
/// read. A cell that does not follow the page's rules (another feature put other texts into it)
/// or does not fit (a record id beyond 32 bits, a name whose text its bytes do not give back)
/// is kept whole. Pictures are kept apart, for the cells that hold one.
class PageCellStore
{
public:
    int count() const { return static_cast<int>(m_cells.size()); }
    /// Cell index as it was stored, with its picture; its index field is index.
    PageCell cell(int index) const;
    /// Every cell, in order.
    QList<PageCell> all() const;

    /// Adds a cell at the end (its picture too, when it has one).
    void append(const PageCell &cell);
    /// Replaces cell index, its picture included.
    void replace(int index, const PageCell &cell);
    void reserve(int count) { m_cells.reserve(count); }
    void clear();
    /// Whether the cells stand in albumNameLess() order of their names.
    bool isInNameOrder() const;
    /// Puts the cells into albumNameLess() order, equal names keeping theirs; pictures go.
    void sortByName();

    std::optional<qint64> imgID(int index) const;
    bool isInvalid(int index) const;
    QString fileName(int index) const;

    bool hasPicture(int index) const { return m_pictures.contains(index); }
    /// The cell holds what a decode gave it (a picture, a size or a tool tip), or is kept whole.
    bool hasLook(int index) const;
    void setPicture(int index, const QImage &picture);
    void dropPicture(int index) { m_pictures.remove(index); }

private:
    enum Flag : quint8 {
        HasRecord = 1,
        Invalid = 2,
        /// The path is imX's picture (a folder page's cell), else Shape1's tag.
        PathIsFile = 4,
        HasPath = 8,
        HasToolTip = 16,
        CaptionCentred = 32,
        /// The cell is kept whole in m_whole.
        Whole = 64,
        /// The name is kept as Latin-1, else as its file system bytes (FileName).
        Latin1Name = 128,
    };
    struct Stored
    {
        quint32 imgID = 0;
        NamePool::Handle name = 0;
        /// Numbers into m_sizes, m_dates and m_folders; size 0 is no size, date 0 no date.
        quint16 size = 0;
        quint16 date = 0;
        quint16 folder = 0;
        quint8 flags = 0;
    };
    static_assert(sizeof(Stored) == 16);

    std::optional<Stored> compact(const PageCell &cell, const Stored *previous);
    PageCell expand(const Stored &stored) const;
    QString nameOf(const Stored &stored) const;
    std::optional<quint16> dateNumber(const QString &date);
    std::optional<quint16> folderNumber(const QString &folder);
    std::optional<quint16> sizeNumber(quint32 height, quint32 width);

    QList<Stored> m_cells;
    NamePool m_names;
    QStringList m_dates;
    QHash<QString, quint16> m_dateNumbers;
    QStringList m_folders;
    QHash<QString, quint16> m_folderNumbers;
    /// Height and width, height in the upper half; entry 0 is no size.
    QList<quint64> m_sizes;
    QHash<quint64, quint16> m_sizeNumbers;
    std::unordered_map<int, PageCell> m_whole;
    QHash<int, QImage> m_pictures;
};
