#pragma once

#include <functional>

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include "errorlog.h"
#include "failure.h"

class ImageMan;
class PauseBreak;
class Pauses;
class QFontMetrics;
class QPagedPaintDevice;
class QPainter;

/// Album thumbnail sheets and single-photo prints. Everything is drawn with a painter on a paged
/// device (a printer, or a PDF writer) in twips, 1440 to the inch: text as text, every picture
/// decoded at about the size it is printed.
namespace AlbumPrint {

enum class Orientation { Portrait, Landscape };

/// The sheet's size in twips: 12240 x 15840 portrait, 15840 x 12240 landscape.
QSize paperTwips(Orientation orientation);
/// Orientation value 1 of the print set-up is portrait, any other value landscape.
Orientation orientationFromSetup(int value);

/// Sets the device up for a sheet: US Letter in the orientation, no margins, so one twip of the
/// sheet is one twip on paper.
void prepareDevice(QPagedPaintDevice &device, Orientation orientation);

/// One cell of a sheet, in twips, for a frame at (left, top).
struct Cell
{
    QRect frame; // 1700 x 1800
    QRect name; // left + 150, top + 150, 1335 x 300
    QRect mount; // left + 150, top + 500, 1335 x 900
    QRect picture; // left + 170, top + 530, 1285 x 840
    QRect date; // left + 100, top + 1500, 1575 x 255
};
Cell cellAt(QPoint frameTopLeft);

/// The frames of count photos on sheets of the given size, page by page: 1800 twips apart
/// across and 2000 down from (100, 400); a row ends where the next frame would pass the right
/// edge, a sheet where the next row would pass the bottom. Portrait holds 42, landscape 40.
QList<QList<QPoint>> framePages(int count, QSize sheet);

/// Where the product line and the header go at the top of a sheet sheetWidth twips wide, for
/// the font metrics at hand (in twips): the product line from (240, 0), the header from 3960 on
/// the same line, or further right so the two never touch; under the product line when it does
/// not fit beside it (and then elided in the middle to the sheet's width).
QList<QRect> topLines(const QFontMetrics &metrics,
                      int sheetWidth,
                      const QString &product,
                      const QString &header);

/// "PHOTO THUMBNAIL PRINT FOR ALBUM"
QString headerCaption();
/// "Glimmerbook  @  " + the vendor's web address.
QString productLine();
/// "\nSENDING PHOTOS TO THE PRINTER ........Please wait"
QString printingNotice();
/// The printed name: centred when 14 characters or shorter.
bool nameCentred(const QString &name);

/// The album a print lists and names on its sheets: currentAlbumPath (the album shown) as it
/// is; when blank, albumPath; when still blank, fallbackCaption (the album window's caption).
QString albumToPrint(const QString &albumPath,
                     const QString &currentAlbumPath,
                     const QString &fallbackCaption = {});

/// Prints album thumbnail sheets: the whole album in one print job, sheet after sheet. It may
/// run on any one thread (a job's worker): it paints on its device alone and touches no window.
class SheetPrinter
{
public:
    /// pauses may be null (no pauses). The log receives the layout's failures under
    /// "modMain - ShowPictureThumbnails" and the print's under
    /// "modmain - PrintPictureBoxThumbNails".
    SheetPrinter(QPagedPaintDevice &device,
                 Orientation orientation,
                 Pauses *pauses,
                 ErrorLog log = {});
    ~SheetPrinter();

    /// Prints every photo of the album. currentAlbumPath is the album shown: when blank it
    /// becomes albumPath, and when still blank fallbackCaption (the album window's caption).
    /// The album listed is currentAlbumPath, and every sheet is headed with it. The last sheet, and
    /// every sheet from the third on, are preceded by the print pause. Sheets after the first are
    /// new pages of the same job. Failures are logged and returned; photos that cannot be decoded
    /// print an empty picture area and are not failures.
    Result<void> PrintPictureBoxThumbNails(const QString &albumPath,
                                           QString &currentAlbumPath,
                                           const QString &fallbackCaption = {});

    /// Stops the print once stopped() turns true: no further photo is drawn, no further sheet
    /// begun, and a pause on pauseBreak (when given) ends when the break does. Before the
    /// device's painting ends, abandon() (when given) runs, so a device that can drop its job
    /// does. A stopped print logs nothing and is no failure: wasStopped() tells.
    void setStop(std::function<bool()> stopped,
                 PauseBreak *pauseBreak = nullptr,
                 std::function<void()> abandon = {});
    bool wasStopped() const { return m_stopped; }

    /// Sheets printed so far.
    int pagesPrinted() const { return m_pages; }
    /// For each pause, the number of the sheet printed after it (1-based).
    const QList<int> &pausedBeforePages() const { return m_pausedBefore; }
    /// Decoding threads (0 = all on the calling thread); one per core at first.
    void setWorkers(int workers) { m_workers = workers; }

private:
    struct Photo;
    void LayoutPrintThumbnails(const QString &folder);
    void printSheet(const QList<Photo> &photos, const QString &header);
    void pause();
    bool stopNow();

    QPagedPaintDevice &m_device;
    Orientation m_orientation;
    Pauses *m_pauses;
    ErrorLog m_log;
    QPainter *m_painter = nullptr;
    int m_pages = 0;
    int m_workers = 0;
    QList<int> m_pausedBefore;
    std::function<bool()> m_stopRequested;
    std::function<void()> m_abandon;
    PauseBreak *m_pauseBreak = nullptr;
    bool m_stopped = false;
};

/// Where a picture of the given pixel size and resolution lands when printed alone on a
/// printable area of area (twips): its size from its resolution (300 when not recorded),
/// reduced with its shape kept when either side exceeds the area, centred on the area.
/// Roundings go to the nearest whole twip, halves to even.
QRectF bestFitRect(QSize pixels, int dpiX, int dpiY, QSizeF area);

/// Prints the engine's picture alone on one page of device, as bestFitRect places it on the
/// device's printable area. An empty engine prints nothing and is no failure; any other
/// failure is logged under "modMain - PrintIMageBestFit" and returned.
Result<void>
PrintIMageBestFit(const ImageMan &engine, QPagedPaintDevice &device, const ErrorLog &log = {});

} // namespace AlbumPrint
