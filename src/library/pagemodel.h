#pragma once

#include <optional>

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include "failure.h"
#include "librarycontext.h"
#include "pagecells.h"
#include "pagepictures.h"

/// One cell of an album page: what the album window paints and what other features read from
/// it. Field names follow the window's controls.
struct PageCell
{
    int index = 0;
    /// imX's picture: the photo's full path on a folder page, empty on a catalogue page.
    QString imXPicture;
    /// Shape1's tag: imgPath + "/" + imgName on a catalogue page, empty on a folder page.
    QString Shape1Tag;
    /// txtName's text: the file name.
    QString fileName;
    /// lblName's caption: the file name with every "&" doubled (shown literally by the label).
    QString caption;
    /// The caption is centred (14 characters or fewer).
    bool captionCentred = false;
    /// lblDate's caption: "MM/dd/yyyy", or empty.
    QString dateText;
    /// imX's tag: the decoded picture's height + " x " + width, or empty.
    QString sizeTag;
    /// imX's tool tip: "Name:= " + caption + " | Size:= " + size tag.
    QString toolTip;
    /// lblHolder's tag: the record's imgID (catalogue page only).
    std::optional<qint64> imgID;
    /// lblDate's tag "invalid": the picture cannot be decoded; the window shows its
    /// invalid-photo picture and refuses to open it.
    bool invalid = false;
    /// What imX shows, at PageLayout::pictureAreaPixels(): the picture fitted and centred on the
    /// cell's colour. Null when there is no picture to show, and on a catalogue page also while
    /// the cell is far from the view (PageModel::requestPictures brings it in).
    QImage picture;

    /// The photo's full path whichever page kind: imX's picture, else Shape1's tag.
    QString path() const { return imXPicture.isEmpty() ? Shape1Tag : imXPicture; }
};

/// The name label's caption: every "&" doubled.
QString nameCaption(const QString &fileName);
/// A caption of 14 characters or fewer is centred.
bool isCaptionCentred(const QString &caption);
/// "Name:= " + caption + " | Size:= " + sizeTag.
QString cellToolTip(const QString &caption, const QString &sizeTag);
/// The picture size a cell's size tag ("H x W", "x" in either case) stands for, or nothing when
/// it does not hold two positive numbers.
std::optional<QSize> sizeFromTag(const QString &sizeTag);
/// The main window's counter while photo i (from 0) of count is loaded:
/// "Loading file: " + (i + 1) + " of " + count + " total files".
QString loadingCounterText(int i, int count);
/// The cells' normal colour (frame, picture background, name): RGB C0C0FF.
QColor cellColour();

/// The cells of one album page, filled by ShowPictureThumbnails or
/// ShowPictureThumbnailsFromDatabase and painted by the album window.
class PageModel : public QObject
{
    Q_OBJECT

public:
    enum class Kind { Empty, Folder, Catalogue };
    /// The cells of a catalogue page decoded while it is built, before it is shown: a screen
    /// of the largest album window.
    static constexpr int kFirstScreenCells = 64;
    /// How many catalogue cells hold their decoded picture at most, unless set otherwise.
    static constexpr int kDefaultPictureLimit = 512;

    explicit PageModel(QObject *parent = nullptr);
    ~PageModel() override;

    Kind kind() const { return m_kind; }
    /// The album shown (as the builder was given it).
    QString albumPath() const { return m_albumPath; }
    int count() const { return m_cells.count(); }
    /// Cell index, made from what the page keeps of it (see PageCellStore).
    PageCell cell(int index) const { return m_cells.cell(index); }
    /// Every cell, made as cell() makes it: for a feature that reads them all once.
    QList<PageCell> cells() const { return m_cells.all(); }
    /// A build is running on this page.
    bool isBuilding() const { return m_building; }
    /// lstPictureFiles: every cell's full path, ascending with letter case ignored.
    QStringList lstPictureFiles() const;
    /// The canvas height in twips for a window windowWidth twips wide.
    int canvasHeight(int windowWidth) const;

    /// Replaces cell index (its index field is kept) and emits cellChanged.
    void updateCell(int index, const PageCell &cell);
    /// Adds a cell at the end (a pasted picture) and emits cellsInserted.
    int appendCell(PageCell cell);
    /// Removes every cell and stops a running build; emits cleared.
    void clear();
    /// Stops a running build after the cell being delivered; buildFinished(false) follows.
    void cancel();

    /// Asks for the pictures of cells first..last (those in and near the view) on a catalogue
    /// page: cells that hold theirs are marked as used, the others are read and decoded on a
    /// worker thread, and cellChanged follows for each as it arrives, then picturesDelivered.
    /// Returns at once. A newer request replaces the cells still waiting from an older one. At
    /// most half the picture limit is asked for at a time.
    void requestPictures(int first, int last);
    /// Pictures asked for and not delivered yet.
    bool isLoadingPictures() const;
    /// How many cells hold a picture from the catalogue now; never more than pictureLimit().
    int cachedPictureCount() const;
    int pictureLimit() const;
    /// Sets the limit; cells beyond it give their pictures up, the least recently used first.
    void setPictureLimit(int limit);
    /// The cell holding record imgID, or -1.
    int indexOfRecord(qint64 imgID) const;
    /// The records imgID were rewritten (a photo changed on disk): their cells take the new
    /// date and give up picture and size tag, which are read again when next asked for.
    void recordsRefreshed(const QHash<qint64, QString> &newDates);
    /// Puts the album's records as they are now (readCatalogueCells) in place of the cells of a
    /// catalogue page, in name order: a record still shown keeps its cell's picture and size
    /// tag unless it is in refreshed, a record gone loses its cell, a new record gets one.
    /// cellsRearranged follows with where every earlier cell went, so that what the window
    /// keeps per cell (ticks, highlight) follows its photo. Does nothing on another page kind.
    void rearrange(PageCellStore cells, const QSet<qint64> &refreshed);

Q_SIGNALS:
    /// A build began on the album: count cells are coming (the progress bar's maximum).
    void buildStarted(int count);
    /// Cell value of count is being loaded; counterText is loadingCounterText(value, count).
    void progressed(int value, int count, const QString &counterText);
    /// Cells first..last were added.
    void cellsInserted(int first, int last);
    void cellChanged(int index);
    /// The build ended, completed or stopped; always follows buildStarted.
    void buildFinished(bool completed);
    void cleared();
    /// The cells were put in another order by rearrange(): newIndexOfOld[i] is where earlier
    /// cell i is now, -1 when it went; count() cells follow, those no earlier cell went to new.
    void cellsRearranged(const QList<int> &newIndexOfOld);
    /// A batch of pictures asked for with requestPictures() was put into its cells.
    void picturesDelivered();

private:
    friend class PageFiller;
    /// Puts a decoded picture into cell index and keeps the cache within its limit.
    void takePicture(int index, const DecodedPicture &decoded);
    void dropPicture(int index);
    void loadNextPictures();
    void picturesLoaded(const StoredPictureBatch &batch);
    void forgetPictures();

    PictureCache m_cache{kDefaultPictureLimit};
    /// Where a catalogue page's pictures come from (values only: the workers copy it).
    std::optional<LibraryContext> m_pictureSource;
    /// Cells waiting for their pictures, most wanted first; those being loaded now.
    QList<int> m_wanted;
    QList<int> m_loading;
    /// Cells whose stored picture did not decode (logged once, not asked for again).
    QSet<int> m_undecodable;
    bool m_pictureSourceBroken = false;
    /// A batch of pictures is being read on the pool.
    bool m_loaderRunning = false;
    PageCellStore m_cells;
    Kind m_kind = Kind::Empty;
    QString m_albumPath;
    bool m_building = false;
    quint64 m_generation = 0;
};

/// The cell a folder page shows for the photo file at path (picture fitted, name, size tag, the
/// file's date), as another feature puts a new or renamed file into a page. A picture that cannot
/// be decoded gives an invalid cell; other failures are logged as
/// "modMain - ShowPictureThumbnails". The index is left for the page to set.
PageCell folderPhotoCell(const QString &path, const ErrorLog &log);

/// Builds the page from the album folder: the photos of ListFiles (with subfolders when asked),
/// in ascending order with letter case ignored, each decoded from its file on context.workers
/// threads and delivered in order, the counter reported before each. A picture that cannot be
/// decoded becomes an invalid cell without a log line; other failures are logged as
/// "modMain - ShowPictureThumbnails" and the build goes on. Returns the number of cells, or the
/// failure that stopped the build (the page was closed or cleared: failure 5).
Result<int> ShowPictureThumbnails(PageModel &page,
                                  const LibraryContext &context,
                                  const QString &albumPath,
                                  bool includeSubfolders);

/// Decodes cell index's photo again from its file (a photo turned or changed on disk): its
/// picture and size tag are renewed, its name and date kept. A picture that no longer decodes
/// marks the cell invalid. Failures are logged as "modMain - ShowPictureThumbnails" and returned;
/// an index out of range is failure 5.
Result<void> refreshCellPicture(PageModel &page, int index, const LibraryContext &context);

/// The cells of the album's catalogue records without their pictures, in name order, read on a
/// connection of its own: values only, safe on a worker thread. Never lets window messages run.
Result<PageCellStore> readCatalogueCells(LibraryContext context, const QString &albumPath);

/// Builds the page from the album's catalogue records (GetDatabaseImages), decoding the stored
/// thumbnails. A record stored without a picture becomes an invalid cell. A catalogue that
/// cannot be opened or read leaves the page empty: logged as
/// "modMain - ShowPictureThumbnailsFromDatabase" and returned.
Result<int> ShowPictureThumbnailsFromDatabase(PageModel &page,
                                              const LibraryContext &context,
                                              const QString &albumPath);
