/*
 * Finds which control of which cell lies under a canvas point, and keeps the per-cell marks of an
 * album page. Ticks are mirrored into the shared SelectedPhotos, and the highlighted cell into
 * AppState. Marks are stored only for cells changed since they were built: a read returns the
 * changed marks or freshMarks, and the non-const marks() creates an entry before any change.
 * Ticking writes entries keyed by cell number with the value number, "#" and path. rearrange
 * renumbers both the marks and those entries after a sync, and the other methods empty or prune
 * the collection and tell AppState. AlbumPageText holds the window's fixed texts.
 */
#include "pageselection.h"

#include <algorithm>
#include <utility>

#include "appstate.h"
#include "pagelayout.h"

PageHit hitTestPage(const QPoint &point,
                    int count,
                    int windowWidth,
                    const std::function<bool(int)> &pictureShown)
{
    // Only the cells in a band one unit high at the point are tested, not the whole page.
    const auto [first, last] =
        PageLayout::cellsInBand(point.y(), point.y() + 1, count, windowWidth);
    for (int i = first; i <= last; ++i) {
        const PageLayout::CellGeometry g = PageLayout::cellGeometry(i, windowWidth);
        // A point outside this cell's frame moves on to the next candidate; a point on the frame
        // but on no control returns the cell with None.
        if (!g.Shape1.contains(point)) {
            continue;
        }
        // Front to back: the tick band and the camera were brought to front last, then the
        // name label, the date, and the picture on its mount.
        if (g.chkSelected.contains(point)) {
            return {i, PagePart::chkSelected};
        }
        if (g.imgCamera.contains(point)) {
            return {i, PagePart::imgCamera};
        }
        if (g.lblName.contains(point)) {
            return {i, PagePart::lblName};
        }
        if (g.lblDate.contains(point)) {
            return {i, PagePart::lblDate};
        }
        // With no pictureShown given, the picture counts as shown; a hidden picture lets the point
        // fall through to the mount behind it.
        if (g.imX.contains(point) && (!pictureShown || pictureShown(i))) {
            return {i, PagePart::imX};
        }
        if (g.lblHolder.contains(point)) {
            return {i, PagePart::lblHolder};
        }
        return {i, PagePart::None};
    }
    // No frame holds the point: index -1 and part None.
    return {};
}

PageSelection::PageSelection(AppState &state)
    : m_state(state)
{}

CellMarks PageSelection::marks(int index) const
{
    // A const read never inserts, so looking at a cell keeps m_changed to the cells actually
    // altered.
    const auto changed = m_changed.find(index);
    return changed != m_changed.end() ? changed->second : freshMarks(index);
}

CellMarks &PageSelection::marks(int index)
{
    auto changed = m_changed.find(index);
    // The first write access copies the fresh marks in; the entry then stays even if the change
    // restores the fresh values.
    if (changed == m_changed.end()) {
        changed = m_changed.emplace(index, freshMarks(index)).first;
    }
    return changed->second;
}

CellMarks *PageSelection::changedMarks(int index)
{
    const auto changed = m_changed.find(index);
    return changed != m_changed.end() ? &changed->second : nullptr;
}

void PageSelection::append(const CellMarks &marks)
{
    // The new cell takes the next number, and its marks are stored only when they differ from the
    // fresh marks for that number.
    const int index = m_count++;
    if (marks != freshMarks(index)) {
        m_changed[index] = marks;
    }
}

void PageSelection::resize(int count)
{
    for (auto at = m_changed.begin(); at != m_changed.end();) {
        // Removes the marks of every cell numbered count or above; a negative count removes them
        // all and sets the count to 0.
        at = at->first >= count ? m_changed.erase(at) : std::next(at);
    }
    m_count = std::max(0, count);
}

void PageSelection::clear()
{
    m_changed.clear();
    m_count = 0;
}

Result<void> PageSelection::setTicked(int index, bool ticked, const QString &path)
{
    // Out of range: fails before any mark or shared entry changes.
    if (!isValidIndex(index)) {
        return Failures::invalidProcedureCall();
    }
    // Compares through the const overload, so a tick left unchanged adds no entry to m_changed.
    if (std::as_const(*this).marks(index).ticked == ticked) {
        return {};
    }
    CellMarks &cell = marks(index);
    cell.ticked = ticked;
    // With the skip tag the tick changes but SelectedPhotos stays as it was and no one is told.
    if (cell.chkSelectedTag == u"skip") {
        return {};
    }
    const QString key = QString::number(index);
    // For example, cell 3 with path a/b.jpg adds key "3" with value "3#a/b.jpg".
    Result<void> changed = ticked ? m_state.m_selectedPhotos.add(key, key + QLatin1Char('#') + path)
                                  : m_state.m_selectedPhotos.remove(key);
    // Listeners are told even when the add or remove failed; that failure is still returned.
    m_state.notifySelectionChanged();
    return changed;
}

QList<int> PageSelection::highlight(int index)
{
    if (!isValidIndex(index)) {
        return {};
    }
    const auto paint = [this](int i, bool white) {
        CellMarks &m = marks(i);
        m.frameWhite = white;
        m.pictureWhite = white;
        m.nameBoxWhite = white;
        m.nameLabelWhite = white;
    };
    if (!m_state.HighlightedCell) {
        // The first click after the page opens turns only the frame white.
        m_state.HighlightedCell = index;
        marks(index).frameWhite = true;
        return {index};
    }
    const int previous = *m_state.HighlightedCell;
    paint(index, true);
    // The previous cell returns to normal after the clicked one turned white, so clicking the
    // highlighted cell again leaves it normal.
    QList<int> changed{index};
    // A previous number past the page's end is not painted. When previous equals index, the cell
    // is painted white and then back, so it ends normal and is listed once.
    if (isValidIndex(previous)) {
        paint(previous, false);
        if (previous != index) {
            changed.append(previous);
        }
    }
    m_state.HighlightedCell = index;
    return changed;
}

void PageSelection::rearrange(const QList<int> &newIndexOfOld, int count)
{
    // Numbers outside the map count as gone, so a short map drops those cells.
    const auto movedTo = [&newIndexOfOld](int old) {
        return old >= 0 && old < newIndexOfOld.size() ? newIndexOfOld.at(old) : -1;
    };
    std::unordered_map<int, CellMarks> moved;
    for (auto &[old, changed] : m_changed) {
        const int now = movedTo(old);
        // Marks mapped to count or beyond are dropped; cells no earlier cell went to have no entry
        // and read their fresh marks.
        if (now >= 0 && now < count) {
            moved.emplace(now, std::move(changed));
        }
    }
    m_changed = std::move(moved);
    m_count = count;

    // Rebuilds from a snapshot so entries keep their order while keys and leading numbers are
    // renewed: if cell 5 moved to 2, key "5" with value "5#x" becomes key "2" with value "2#x".
    const QList<KeyedCollection::Entry> entries = m_state.m_selectedPhotos.entries();
    if (!entries.isEmpty()) {
        m_state.m_selectedPhotos.clear();
        for (const KeyedCollection::Entry &entry : entries) {
            bool number = false;
            const int now = movedTo(entry.key.toInt(&number));
            // A key that is not a number is put back unchanged; a numbered entry whose cell left
            // is dropped.
            if (!number) {
                (void)m_state.m_selectedPhotos.add(entry.key, entry.value);
            } else if (now >= 0) {
                const QString key = QString::number(now);
                (void)m_state.m_selectedPhotos.add(key,
                                                   key + QLatin1Char('#')
                                                       + selectionEntryPath(entry.value));
            }
        }
        // Listeners hear only when there were entries to rebuild.
        m_state.notifySelectionChanged();
    }
    // The highlighted cell follows its move, or is cleared when its photo left.
    if (m_state.HighlightedCell) {
        const int now = movedTo(*m_state.HighlightedCell);
        if (now >= 0) {
            m_state.HighlightedCell = now;
        } else {
            m_state.HighlightedCell.reset();
        }
    }
}

const KeyedCollection &PageSelection::shared() const
{
    return m_state.SelectedPhotos;
}

void PageSelection::emptyShared()
{
    // Nothing to empty: returns without telling anyone.
    if (m_state.m_selectedPhotos.isEmpty()) {
        return;
    }
    // Removes by key from the last entry back; listeners hear once, at the end.
    while (!m_state.m_selectedPhotos.isEmpty()) {
        (void)m_state.m_selectedPhotos.remove(m_state.m_selectedPhotos.entries().constLast().key);
    }
    m_state.notifySelectionChanged();
}

void PageSelection::forgetShared(const QStringList &entries, const std::optional<QList<int>> &cells)
{
    const QList<KeyedCollection::Entry> now = m_state.m_selectedPhotos.entries();
    bool changed = false;
    for (const KeyedCollection::Entry &entry : now) {
        // The cell is the number before the entry's "#".
        const qsizetype hash = entry.value.indexOf(QLatin1Char('#'));
        bool number = false;
        // The cell is the trimmed text before the first "#"; a value with no "#" or no number
        // there never matches when cells are given.
        const int cell = hash < 0 ? -1 : entry.value.left(hash).trimmed().toInt(&number);
        // An entry leaves only when its whole value is listed and, with cells given, its cell
        // number is among them.
        if (!entries.contains(entry.value) || (cells && (!number || !cells->contains(cell)))) {
            continue;
        }
        // The removal sits before ||, so it still runs for each later match once changed is true;
        // one success is enough to notify.
        changed = m_state.m_selectedPhotos.remove(entry.key).ok() || changed;
    }
    if (changed) {
        m_state.notifySelectionChanged();
    }
}

bool PageSelection::anyTicked() const
{
    // Only changed marks are scanned, so a tick that comes from the fresh marks alone is not
    // counted.
    for (const auto &[index, m] : m_changed) {
        if (m.ticked) {
            return true;
        }
    }
    return false;
}

void PageSelection::releaseShared()
{
    // Unlike emptyShared, this clears and notifies even when the collection is already empty.
    m_state.m_selectedPhotos.clear();
    m_state.HighlightedCell.reset();
    m_state.notifySelectionChanged();
}

namespace AlbumPageText {

namespace {

QString shown(const QString &text)
{
    return QStringLiteral("  ") + text;
}

} // namespace

QString hover(PagePart part, bool redBand)
{
    switch (part) {
    case PagePart::chkSelected:
        // The red band's text is two lines joined by a newline, each with its own two leading
        // spaces.
        if (redBand) {
            return shown(QStringLiteral(
                       "Red Tabs on the side of the Photo Thumbnail mean the Photo has not been "
                       "saved. All pasted Photos already have a checkmark"))
                + QLatin1Char('\n')
                + shown(QStringLiteral("and you can Click on the Rename Multiple icon to save "
                                       "or Click on the Name above the photo and rename it "
                                       "there."));
        }
        return shown(QStringLiteral("Click on the name at the top of any photo to easily rename "
                                    "the photo | Click on PRINT to print a thumbnail printout of "
                                    "your Album."));
    case PagePart::imX:
        return shown(QStringLiteral("Click name at the top of photo to rename photo | Click PRINT "
                                    "for thumbnail printout of Album. | Double click Photo for "
                                    "larger view | Right Click Photo to DELETE."));
    case PagePart::imgCamera:
        return shown(QStringLiteral("Click here to save comments and notes to your Photos. | "
                                    "Click to view Photo Information like Camera Make Model, F "
                                    "stop Setting, Aperture and Speed used for this photo"));
    case PagePart::lblName:
    case PagePart::lblDate:
        return shown(
            QStringLiteral("Click on the name at the top of any photo to easily rename the photo"));
    case PagePart::None:
        return shown(
            QStringLiteral("Click a File Name to rename the File | Right Click for Menu choices"));
    // The mount has no hover text and falls out of the switch to the empty result.
    case PagePart::lblHolder:
        break;
    }
    return {};
}

QString hoverSelectAll()
{
    return shown(
        QStringLiteral("Select this option to select or deselect all the photos with one click"));
}

QString hoverWindow()
{
    return shown(QStringLiteral("Right Click on the Photo or the Background for Menu choices."));
}

QString closeQuestionTitle()
{
    return QStringLiteral("Unsaved Photo's Exist");
}

QString closeQuestionText()
{
    return QStringLiteral(
        "You have unsaved Photo's on this page. Do you want to save these photo's?\n"
        "All photo's with a Tick on the left are unsaved.\n"
        "Enter a new Name for them by clicking the Name above the photo and then press Enter.");
}

QString emptyNameNotice()
{
    return QStringLiteral(
        "\nYou have not entered a name for your Photo. Enter a Name and then Contine.");
}

QString invalidPhotoMessage()
{
    return QStringLiteral("This photo has been corrupted (damaged) or is invalid as a photo file "
                          "and cannot be shown.");
}

QString deletedName()
{
    return QStringLiteral("Deleted");
}

QString deletedHolderText()
{
    return QStringLiteral("File deleted. This box will clear when reloading photo's.");
}

} // namespace AlbumPageText
