#pragma once

#include <optional>
#include <unordered_map>

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

struct PageCell;

/// The cells of an album page as the page keeps them: what a cell costs is its name, a date and
/// a folder shared with the other cells, its record, its picture size and a few marks, however
/// large the album. The texts the window shows (caption, size tag, tool tip, path) are made
/// again from these when a cell is read. A cell that does not follow the page's rules (another
/// feature put other texts into it) is kept whole. Pictures are kept apart, for the cells that
/// hold one.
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

    std::optional<qint64> imgID(int index) const;
    bool isInvalid(int index) const;
    QString fileName(int index) const;

    bool hasPicture(int index) const { return m_pictures.contains(index); }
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
    };
    struct Stored
    {
        qint64 imgID = 0;
        quint32 nameAt = 0;
        quint32 date = 0;
        quint32 height = 0;
        quint32 width = 0;
        quint16 nameLength = 0;
        quint16 folder = 0;
        quint8 flags = 0;
    };

    std::optional<Stored> compact(const PageCell &cell);
    PageCell expand(const Stored &stored) const;
    quint32 dateNumber(const QString &date);
    std::optional<quint16> folderNumber(const QString &folder);

    QList<Stored> m_cells;
    /// Every cell's name, one after the other.
    QString m_names;
    QStringList m_dates;
    QHash<QString, quint32> m_dateNumbers;
    QStringList m_folders;
    QHash<QString, quint16> m_folderNumbers;
    std::unordered_map<int, PageCell> m_whole;
    QHash<int, QImage> m_pictures;
};
