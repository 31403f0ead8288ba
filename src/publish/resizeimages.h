#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include "errorlog.h"
#include "pagemodel.h"

class KeyedCollection;
class PageSelection;

/// The three kinds of scaled-down copy.
enum class ResizeMode {
    /// Copies for e-mail attachments, 400 pixels on the longer side, under the photo's own name,
    /// in the e-mail folder.
    Email,
    /// The web page's small link pictures: 98 pixels, "sm_" + name, in the page folder.
    WebSmall,
    /// The web page's large pictures: 350 pixels, "lg_" + name, in the page folder.
    WebLarge,
};

/// Where the copies of a mode go, their longest side and the prefix of their names.
struct ResizeTarget
{
    QString folder;
    int size = 0;
    QString prefix;
};

/// The e-mail folder: "All_Email_Photos" in the folder that holds the program home.
QString emailFolderPath(const QString &applicationFolder);

/// The target of mode: the e-mail folder (folder is ignored) or folder for the web modes.
ResizeTarget resizeTarget(ResizeMode mode, const QString &folder, const QString &applicationFolder);

/// The size of a copy of a picture of pictureSize: its longer side size, its aspect kept (each
/// side at least 1). A square picture gives size x size.
QSize resizeBox(const QSize &pictureSize, int size);

/// One ticked photo as the resizer needs it.
struct ResizePhoto
{
    /// The album page cell it was ticked on.
    int index = -1;
    /// Where the photo is read: the cell's picture, else its Shape1 tag, else the entry's path.
    QString sourcePath;
    /// The copy's name without prefix: the last component of the entry's path.
    QString fileName;
    /// The cell's size tag ("H x W"); only a hint for the decoder's scale.
    QString sizeTag;
};

/// The photos of SelectedPhotos' entries (index + "#" + full path), in their order, looked up
/// among the page's cells. The entry is split at its first "#" only, so a photo named
/// "Tom's #1.jpg" keeps its whole name. An entry whose index is not a cell of the page still
/// gives its own path; an entry without "#" gives a photo without path (logged when resized).
QList<ResizePhoto> photosToResize(const QStringList &selectedEntries, const QList<PageCell> &cells);

/// The texts the resizer shows, each as the prompt dialog shows it (notices begin with a line
/// break).
namespace ResizeText {
/// Shown instead of any work when no photo is ticked.
QString noPhotosNotice();
/// The e-mail progress window's message.
QString emailProgress();
/// The closing message after e-mail copies.
QString emailClosing();
/// The closing message after the web page's pictures; webPagePath is the frameset page.
QString webClosing(const QString &folder, const QString &webPagePath);
} // namespace ResizeText

/// The save options every copy is written with (lines ended by a carriage return).
QString resizeSaveOptions(const QString &folder);

/// How the resizer reports progress to its window. Only the e-mail mode shows progress; in the
/// web modes none of these is called. Each is called on the thread that runs the resizer (a
/// job's worker): a window is reached through a queued call, never directly.
struct ResizeProgress
{
    /// Shows the progress window with message text and a bar from 0 to maximum, kept on top.
    std::function<void(const QString &text, int maximum)> started;
    /// The bar's new value (1 for the first photo, before it is resized).
    std::function<void(int value)> advanced;
    /// The progress window loses its topmost state and closes.
    std::function<void()> finished;
};

/// What the resizer needs from the program.
struct ResizeContext
{
    ErrorLog log;
    /// The program home; the e-mail folder lies beside it.
    QString applicationFolder;
    /// Threads that decode and scale; 0 does all the work on the calling thread.
    int workers = 1;
    /// Whether to stop: asked before each photo's copies are saved. A stopped run saves no
    /// further copy (each copy is written whole or not at all) and its outcome is cancelled.
    std::function<bool()> stopRequested;
};

/// What a run did, and what the window does with it afterwards.
struct ResizeOutcome
{
    /// The run was stopped before every photo was done (stopRequested): nothing is cleared, no
    /// closing message; written lists the copies made before the stop.
    bool cancelled = false;
    /// No photo was ticked: the window shows notice (ResizeText::noPhotosNotice()) and nothing
    /// else happens.
    bool noPhotos = false;
    QString notice;
    /// The copies written, in the order they were written.
    QStringList written;
    /// Photos that gave no copy (each logged).
    int failed = 0;
    /// The cells whose tick band is cleared, in SelectedPhotos' order: each band gets the tag
    /// "skip", is unticked, then gets an empty tag; afterwards SelectedPhotos is emptied, last
    /// entry first. Empty after the web small pass (the ticks stay for the large pass).
    QList<int> untick;
    bool clearSelection = false;
    /// The clipboard's new text (the output folder); empty after the web small pass.
    QString clipboardText;
    /// The closing message (shown bold, centred, read-only, with OK); empty after the small pass.
    QString closingMessage;
    /// The closing message also offers the web page button, whose tag is cmdWebPageTag, and
    /// keeps the Cancel button of the web passes.
    bool showWebPageButton = false;
    QString cmdWebPageTag;
};

/// Makes scaled-down copies of photos in mode (folder is used by the web modes), never changing
/// the photos. The output folder is created when missing (one level), before the photos are
/// looked at. Each photo is decoded at a reduced scale where its format allows, scaled so its
/// longer side is the mode's size, and saved at quality 99 under the target's prefix and its
/// own name; an existing copy of that name is replaced whole. A photo that cannot be read gives
/// no copy and is logged under "modMain - ResizeEmailImages"; the run goes on. Copies are
/// written in the photos' order; decoding runs on context.workers threads. webPagePath is the
/// frameset page named in the web closing message.
ResizeOutcome ResizeEmailImages(const ResizeContext &context,
                                ResizeMode mode,
                                const QString &folder,
                                const QList<ResizePhoto> &photos,
                                const QString &webPagePath = {},
                                const ResizeProgress &progress = {});

/// Both web passes from one decode of each photo: for every photo its small copy and then its
/// large copy, in the photos' order. The outcome is that of the large pass (ticks cleared,
/// closing message with the web page button).
ResizeOutcome ResizeWebImages(const ResizeContext &context,
                              const QString &folder,
                              const QList<ResizePhoto> &photos,
                              const QString &webPagePath);

/// Applies an outcome's clearing to the page's ticks and to SelectedPhotos: each listed band, and
/// those of cells ticked while the copies were made, gets "skip", is unticked and its tag emptied
/// (so SelectedPhotos is not touched by the tick), then SelectedPhotos is emptied.
void clearResizedSelection(const ResizeOutcome &outcome, PageSelection &selection);
