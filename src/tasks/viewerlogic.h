#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include "errorlog.h"
#include "failure.h"
#include "imageman.h"
#include "twips.h"

class Ticker;

/// The photo viewer's rules: sizes in twips, texts, lists. The window only applies them.
namespace ViewerRules {

inline constexpr double kTwipsPerPixel = Twips::kPerPixelX;
/// Frame height as a share of the viewer's height when a picture is fitted.
inline constexpr double kFrameShare = 0.65;
/// Frame height as a share of the viewer's height when a turned frame would not fit.
inline constexpr double kTurnedFrameShare = 0.61;
/// Pictures narrower than this many pixels are always shown at their own size.
inline constexpr int kActualSizeBelowWidth = 280;
/// Pictures larger than this on either side are too large for e-mail.
inline constexpr int kEmailSide = 600;

/// The viewer's size: the main window's height less the reserved panel height, its width less
/// 100 twips.
QSizeF viewerSize(const QSizeF &mainWindow, double reservedPanelHeight);
/// The frame before a picture is shown: 0.65 of the viewer's height, 1.2 times as wide, centred.
QRectF initialFrame(const QSizeF &viewer);
/// Where a frame of this size stands: centred across, 200 twips above the middle.
QRectF centredFrame(const QSizeF &frame, const QSizeF &viewer);

enum class DisplayMode { ActualSize, Fitted };

/// How a picture of width x height pixels is framed.
struct FramePlan
{
    DisplayMode mode = DisplayMode::Fitted;
    /// The frame's border width (a very small picture gets 3).
    int borderWidth = 0;
    QRectF frame;
};

/// Frames a picture: at its own size when it fits inside the fitted frame's width (less both
/// borders) or is narrower than 280 pixels, else fitted to 0.65 of the viewer's height with its
/// shape kept. An empty picture gives an empty frame.
FramePlan planFrame(int width, int height, const QSizeF &viewer, int borderWidth);

/// The size in pixels a picture framed by plan is shown at.
QSize shownPixels(const FramePlan &plan);

/// The size a photo is decoded at for a viewer of this size: no less than the fitted frame's
/// height in both directions, which covers the frame it is shown in whichever way it is framed.
QSize decodeHint(const QSizeF &viewer);

/// The frame after a quarter turn: width and height swap; a frame taller than the viewer is
/// brought to 0.61 of the viewer's height with its shape kept; then centred.
QRectF turnedFrame(const QRectF &frame, const QSizeF &viewer);

/// Where a planned frame stands on screen: as planned when it clears the adjustment panel
/// (panelWidth twips at the viewer's right edge) and the information and status lines
/// (linesHeight twips along the bottom), else moved clear of them and, when it is still too
/// large, made smaller with its shape kept, so that the whole photo is seen whatever its
/// shape. Never larger than planned.
QRectF
placedFrame(const QRectF &planned, const QSizeF &viewer, double panelWidth, double linesHeight);

/// "Name:- " + name + "   |   Size:- " + height + " x " + width + "   |   " + the e-mail verdict.
QString infoLine(const QString &name, int width, int height);

QStringList filterEntries();
QStringList borderWidthEntries();
QStringList intervalEntries();
/// The interval selected when the viewer opens ("3").
inline constexpr int kDefaultIntervalIndex = 1;

/// The notice shown when the photo cannot be loaded (with its leading line break).
QString unableToFindText();
/// The status line's word after a turn shown on screen but not written to the file: the photo
/// is read-only (or gone), or the save failed.
QString turnNotSavedText(bool readOnly);

/// The notice shown when a change cannot be saved into a photo's own format.
QString readOnlyFormatNotice();

} // namespace ViewerRules

/// The picture shown in a viewer: loaded from its file, changed by filters, brightness and
/// contrast, turned, and saved back when turned.
///
/// Brightness and contrast always start again from the file: each slider change reloads the
/// file and applies only its own value, so it discards earlier filters and the other slider's
/// effect. Filters add up on the current picture. Reset reloads the file and puts both sliders
/// to their rest positions: brightness 0 and the engine's neutral contrast
/// (ImageMan::kNeutralContrast), at which the picture is the file's.
class ViewerPicture
{
public:
    explicit ViewerPicture(ErrorLog log = {});

    /// Loads the photo, decoded at no less than decodeHint when one is given (the size shown).
    /// Failures as ImageMan::setPicture; the picture is then empty.
    Result<void> load(const QString &path, QSize decodeHint = {});
    /// Shows a picture of the photo decoded elsewhere (the prefetch) at decodeHint, as load()
    /// would have decoded it: the view's size and fit stay as they are.
    void adopt(const QString &path, QSize decodeHint, ImageMan decoded);
    /// Shows the camera's embedded preview of the photo at once, to stand in until the photo
    /// decoded at decodeHint is adopted with adoptDecoded(). Fails (nothing changed) when the
    /// photo has no preview that may be trusted to show it.
    Result<void> loadPreview(const QString &path, QSize decodeHint);
    /// Replaces the preview shown by the photo decoded at the size shown, only while that
    /// preview still stands untouched for the same photo (no effect, turn or load since):
    /// answers whether it did. A late result for another photo never replaces the one shown.
    bool adoptDecoded(const QString &path, QSize decodeHint, ImageMan decoded);
    /// True when the picture shown is the file's own, decoded at decodeHint(): no effect, no
    /// turn kept on screen only, no preview standing in.
    bool isPlain() const
    {
        return !m_engine.isEmpty() && !m_path.isEmpty() && m_effects.isEmpty() && !m_awaitingDecode;
    }
    /// True while a camera preview stands in for the photo shown.
    bool isAwaitingDecode() const { return m_awaitingDecode; }
    const QString &path() const { return m_path; }
    QSize decodeHint() const { return m_hint; }
    ImageMan &engine() { return m_engine; }
    const ImageMan &engine() const { return m_engine; }
    int imageWidth() const { return m_engine.imageWidth(); }
    int imageHeight() const { return m_engine.imageHeight(); }

    /// A selection in the filter list: "Reset" or a filter's name. A picture of 256 colours or
    /// fewer is made true colour first. Unknown entries do nothing.
    Result<void> selectFilter(const QString &entry);
    Result<void> setBrightness(int value);
    Result<void> setContrast(int value);
    int brightness() const { return m_brightness; }
    int contrast() const { return m_contrast; }
    /// True when the picture shown differs from its file by an effect (or a turn not saved).
    bool hasEffects() const { return !m_effects.isEmpty(); }
    /// The picture as shown, decoded again from its file at full size with the effects and the
    /// turns not saved applied again (for printing and saving a copy). Failures as load().
    Result<ImageMan> fullSizePicture() const;

    /// What a turn did.
    struct TurnOutcome
    {
        /// The file now holds the turned picture.
        bool saved = false;
        /// It was turned block for block, without a re-encode.
        bool lossless = false;
        /// The photo may not be written (a read-only file or medium): turned on screen only.
        bool readOnly = false;
        /// The file's format cannot be written back without changing the photo (WebP, HEIF,
        /// AVIF, RAW): the turn is shown on screen only and readOnlyFormatNotice() is due.
        bool refused = false;
    };
    /// Turns the picture shown a quarter clockwise (white fill) and writes it over its file:
    /// a JPEG with no effects is turned without losing quality; otherwise the picture as shown,
    /// effects included, is encoded at quality 99 from the full-size file. Metadata is carried
    /// over with Orientation 1, the file is replaced whole. A read-only photo is turned on
    /// screen only (the turn is kept like an effect until the next reload), logged as refused
    /// and answered with readOnly. Failures are logged under "MDIMain - imgMnuRotate_Click" and
    /// returned; the picture on screen stays turned.
    /// A photo in a format that is read but never written (WebP, HEIF, AVIF, RAW) is turned on
    /// screen only and the outcome says refused: it is never converted behind the user's back.
    Result<TurnOutcome> turnAndSave();

private:
    struct Effect
    {
        enum Kind { Filter, Brightness, Contrast, TrueColour, Turn } kind;
        int value = 0;
    };
    Result<void> reload();
    static Result<void> apply(ImageMan &engine, const Effect &effect);
    Result<void> applyAndKeep(const Effect &effect);
    Result<TurnOutcome> save();

    ErrorLog m_log;
    ImageMan m_engine;
    QString m_path;
    QSize m_hint;
    QList<Effect> m_effects;
    int m_brightness = 0;
    /// A camera preview stands in for the photo until its decode arrives.
    bool m_awaitingDecode = false;
    /// The slider's rest position is the engine's neutral contrast: the picture as in its file.
    int m_contrast = ImageMan::kNeutralContrast;
};

/// The viewer's stepping through the album page and its slide show. Indexes are album page
/// cells from 0; show(i) is asked to show cell i and answers whether it could.
class SlideShow
{
public:
    SlideShow(std::unique_ptr<Ticker> ticker,
              std::function<int()> photoCount,
              std::function<void(int index)> show);
    ~SlideShow();

    /// Slide Show: ticks every intervalSeconds, starts before the first photo ("Playing..").
    void start(int intervalSeconds);
    /// Next: the following photo and "Photo n of count"; past the last one the show stops,
    /// its interval becomes 0, the status reads "Finished" and the index stays on the last
    /// photo (never beyond the album).
    void next();
    /// Previous: the photo before, when there is one within the album; the status line stays.
    void previous();
    /// Play, Pause and Stop: the clock runs or stops; the index stays. Play does not restart a
    /// show that finished (its interval is 0) until Slide Show is pressed again.
    void play();
    void pause();
    void stop();
    /// A selection in the interval list takes effect at once.
    void setIntervalSeconds(int seconds);

    /// The photo shown (ViewerPhotoIndex).
    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }
    const QString &status() const { return m_status; }
    int intervalMs() const { return m_intervalMs; }
    /// The clock is switched on (it ticks only with an interval above 0).
    bool isEnabled() const { return m_enabled; }

private:
    void applyClock();

    std::unique_ptr<Ticker> m_ticker;
    std::function<int()> m_count;
    std::function<void(int)> m_show;
    QString m_status = QStringLiteral("Glimmerbook");
    int m_index = -1;
    int m_intervalMs = 0;
    bool m_enabled = false;
};
