#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "pageselection.h"

class AppState;
class PageModel;

/// An open album: the page model of its cells and what the user added to them (ticks, tags,
/// highlights). The album page window is a view of it; the features that act on an album (paste,
/// rename, the viewer, e-mail copies, the web page, print) use the document, never the window.
///
/// The document keeps SelectedPhotos and HighlightedCell in step with its ticks and highlight
/// (its PageSelection is their one writer) and, while it is open, AlbumWindowOpen set.
class AlbumDocument : public QObject
{
    Q_OBJECT

public:
    explicit AlbumDocument(AppState &state, QObject *parent = nullptr);
    ~AlbumDocument() override;

    /// The page's cells. Features refresh a cell with PageModel::updateCell and add one with
    /// PageModel::appendCell; the document keeps its marks in step and its views repaint.
    PageModel &model() const { return *m_model; }
    /// The marks of the cells (ticks, tags, highlight colours).
    const PageSelection &selection() const { return m_selection; }
    CellMarks marks(int index) const { return m_selection.marks(index); }

    /// The album path written when the album was opened; the Print command reads and clears it.
    QString Tag;
    /// The caption the album's window shows: the album's path once it is shown.
    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);

    /// Replaces the marks of cell index except its tick (use setTicked).
    void setMarks(int index, const CellMarks &marks);
    /// Runs change on the marks and ticks (a feature's own rule for several cells at once, such
    /// as unticking under the "skip" tag); the views repaint the whole page.
    void changeMarks(const std::function<void(PageSelection &)> &change);
    /// Sets or clears the tick of cell index as a click on its band does (the band's "skip" tag
    /// keeps SelectedPhotos as it is).
    void setTicked(int index, bool ticked);
    /// Ticks (Select All) or unticks every cell.
    void setAllTicked(bool ticked);
    /// A click on the picture or the date of cell index: the highlight moves.
    void highlight(int index);
    /// Cell index shows a deleted photo (no picture, "Deleted", the holder's text).
    void markCellDeleted(int index);
    /// Takes entries (as SelectedPhotos holds them) out of SelectedPhotos, only those of cells
    /// when given, leaving the ticks as they are: the photos a rename moved away.
    void forgetSelected(const QStringList &entries, const std::optional<QList<int>> &cells = {});
    /// The Select All box shows unticked again, without running its handler (the photos it
    /// ticked were used up).
    void resetSelectAll() { Q_EMIT selectAllReset(); }

    /// The album is closed (its window unloaded); the document waits for its destruction.
    bool isClosed() const { return m_closed; }
    /// Closes the album: its build stops, SelectedPhotos is emptied, HighlightedCell is cleared
    /// and AlbumWindowOpen is reset (its window clears CurrentAlbumPath).
    void close();

Q_SIGNALS:
    /// The marks of these cells changed: views repaint them.
    void cellsMarked(const QList<int> &cells);
    /// Marks of any cell may have changed: views repaint the page.
    void pageMarked();
    void captionChanged(const QString &caption);
    /// A feature unticked the photos it used: the Select All box shows unticked (without
    /// running its own handler).
    void selectAllReset();

private:
    /// The marks a freshly built cell starts with.
    CellMarks builtMarks(int index) const;
    void cellChanged(int index);

    AppState &m_state;
    PageModel *m_model = nullptr;
    PageSelection m_selection;
    QString m_caption;
    bool m_closed = false;
};
