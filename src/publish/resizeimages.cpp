#include "resizeimages.h"

#include <cmath>

#include <QDir>
#include <QFileInfo>

#include "imageman.h"
#include "joinpath.h"
#include "keyedcollection.h"
#include "orderedpool.h"
#include "pageselection.h"
#include "safefile.h"

namespace {

const QString kTag = QStringLiteral("modMain - ResizeEmailImages");
const QString kBreak = QStringLiteral("\n");

/// One copy a photo gives: the picture scaled for its target and where it goes.
struct Copy
{
    QString path;
    ImageMan picture;
};

/// What the workers hand over for one photo: its copies in writing order, or why it gave none.
struct Resized
{
    QList<Copy> copies;
    std::optional<Failure> failure;
};

/// Decodes the photo once, at the scale the largest target needs, and scales one copy for each
/// target from that one decode. A fresh engine per photo: a photo that fails can never hand on
/// the picture of the photo before it.
Resized resizePhoto(const ResizePhoto &photo, const QList<ResizeTarget> &targets)
{
    Resized out;
    if (photo.sourcePath.isEmpty() || photo.fileName.isEmpty()) {
        out.failure = Failures::fileNotFound();
        return out;
    }
    int largest = 0;
    for (const ResizeTarget &t : targets) {
        largest = qMax(largest, t.size);
    }
    // The page's size tag lets the decoder drop to the smallest scale that still covers the
    // copy; without it the square box is safe whichever way the photo stands.
    const std::optional<QSize> tagged = sizeFromTag(photo.sizeTag);
    QSize hint = tagged ? resizeBox(*tagged, largest) : QSize(largest, largest);

    ImageMan decoded;
    Result<void> loaded = decoded.setPicture(photo.sourcePath, hint);
    if (loaded && decoded.isReduced()) {
        const QSize need = resizeBox(QSize(decoded.imageWidth(), decoded.imageHeight()), largest);
        if (decoded.image().width() < need.width() || decoded.image().height() < need.height()) {
            // The tag did not match the picture: decode again at a scale that surely covers it.
            loaded = decoded.setPicture(photo.sourcePath, QSize(largest, largest));
        }
    }
    if (!loaded) {
        out.failure = loaded.failure();
        return out;
    }
    for (const ResizeTarget &t : targets) {
        Copy copy{QDir(t.folder).filePath(t.prefix + photo.fileName), decoded};
        const Result<void> fitted = copy.picture.fitInto(QSize(t.size, t.size));
        if (!fitted) {
            out.copies.clear();
            out.failure = fitted.failure();
            return out;
        }
        copy.picture.setCompression(0);
        copy.picture.setQuality(99);
        copy.picture.setSaveOptions(resizeSaveOptions(t.folder));
        out.copies.append(std::move(copy));
    }
    return out;
}

/// The common run of every mode: targets are written for each photo in the given order; the
/// last target's mode decides the folder, the progress and the closing.
ResizeOutcome runResize(const ResizeContext &context,
                        ResizeMode mode,
                        const QList<ResizeTarget> &targets,
                        const QList<ResizePhoto> &photos,
                        const QString &webPagePath,
                        const ResizeProgress &progress)
{
    ResizeOutcome outcome;
    const QString folder = targets.constLast().folder;

    // The folder comes first, even when there is nothing to put into it.
    if (const Result<bool> made = makeFolder(folder); !made) {
        context.log.error(kTag, made.failure());
    }

    if (photos.isEmpty()) {
        outcome.noPhotos = true;
        outcome.notice = ResizeText::noPhotosNotice();
        return outcome;
    }

    const bool email = mode == ResizeMode::Email;
    if (email && progress.started) {
        progress.started(ResizeText::emailProgress(), int(photos.size()));
    }

    const std::function<Resized(int)> work = [&photos, &targets](int i) {
        return resizePhoto(photos.at(i), targets);
    };
    const std::function<bool(int, Resized &)> deliver = [&](int i, Resized &resized) {
        if (context.stopRequested && context.stopRequested()) {
            outcome.cancelled = true;
            return false;
        }
        if (email && progress.advanced) {
            progress.advanced(i + 1);
        }
        if (resized.failure) {
            context.log.error(kTag, *resized.failure);
            ++outcome.failed;
            return true;
        }
        bool all = true;
        for (const Copy &copy : std::as_const(resized.copies)) {
            const Result<void> saved = copy.picture.saveAs(copy.path);
            if (saved) {
                outcome.written.append(copy.path);
            } else {
                context.log.error(kTag, saved.failure());
                all = false;
            }
        }
        if (!all) {
            ++outcome.failed;
        }
        return true;
    };
    runInOrder<Resized>(int(photos.size()), context.workers, work, deliver);

    if (email && progress.finished) {
        progress.finished();
    }
    if (outcome.cancelled) {
        return outcome;
    }
    // The small web pass leaves the ticks for the large pass that follows it.
    if (mode == ResizeMode::WebSmall) {
        return outcome;
    }
    for (const ResizePhoto &photo : photos) {
        outcome.untick.append(photo.index);
    }
    outcome.clearSelection = true;
    outcome.clipboardText = QDir::toNativeSeparators(folder);
    if (email) {
        outcome.closingMessage = ResizeText::emailClosing();
    } else {
        outcome.closingMessage =
            ResizeText::webClosing(QDir::toNativeSeparators(folder), webPagePath);
        outcome.showWebPageButton = true;
        outcome.cmdWebPageTag = webPagePath;
    }
    return outcome;
}

} // namespace

QString emailFolderPath(const QString &applicationFolder)
{
    // Worked out on the path alone: the folders need not exist yet.
    const QString home = QDir::cleanPath(QDir(applicationFolder).absolutePath());
    return QDir(QFileInfo(home).path()).filePath(QStringLiteral("All_Email_Photos"));
}

ResizeTarget resizeTarget(ResizeMode mode, const QString &folder, const QString &applicationFolder)
{
    switch (mode) {
    case ResizeMode::WebSmall:
        return {folder, 98, QStringLiteral("sm_")};
    case ResizeMode::WebLarge:
        return {folder, 350, QStringLiteral("lg_")};
    case ResizeMode::Email:
        break;
    }
    return {emailFolderPath(applicationFolder), 400, QString()};
}

QSize resizeBox(const QSize &pictureSize, int size)
{
    const int w = pictureSize.width();
    const int h = pictureSize.height();
    if (w <= 0 || h <= 0 || w >= h) {
        return QSize(size, w > 0 && h > 0 ? qMax(1, int(std::lround(double(h) * size / w))) : size);
    }
    // A portrait picture: its height becomes size, its width follows the aspect.
    return QSize(qMax(1, int(std::lround(double(w) * size / h))), size);
}

QList<ResizePhoto> photosToResize(const QStringList &selectedEntries, const QList<PageCell> &cells)
{
    QList<ResizePhoto> photos;
    photos.reserve(selectedEntries.size());
    for (const QString &entry : selectedEntries) {
        ResizePhoto photo;
        const qsizetype hash = entry.indexOf(QLatin1Char('#'));
        bool ok = false;
        const int index = (hash < 0 ? entry : entry.left(hash)).trimmed().toInt(&ok);
        photo.index = ok ? index : -1;
        const QString entryPath = hash < 0 ? QString() : selectionEntryPath(entry);
        photo.fileName = fileNameOf(entryPath);
        if (ok && index >= 0 && index < cells.size()) {
            const PageCell &cell = cells.at(index);
            photo.sourcePath = cell.path();
            photo.sizeTag = cell.sizeTag;
        }
        if (photo.sourcePath.isEmpty()) {
            photo.sourcePath = entryPath;
        }
        photos.append(photo);
    }
    return photos;
}

namespace ResizeText {

QString noPhotosNotice()
{
    return kBreak
        + QStringLiteral("There are no Photos selected to resize. Open an album and then Select "
                         "the photos you want to Resize by clicking on the Blue Box to the Left "
                         "of the Photo. Or check the 'Select All' check box at the top of this "
                         "page.");
}

QString emailProgress()
{
    return kBreak + QStringLiteral("Resizing Copies of Photos to Optimal Email Size......");
}

QString emailClosing()
{
    return kBreak
        + QStringLiteral("Your Selected Files have been resized and saved in a folder called  "
                         "ALL_EMAIL_PHOTOS. You can attach these photos in your email program.");
}

QString webClosing(const QString &folder, const QString &webPagePath)
{
    return kBreak
        + QStringLiteral("Your Web Page & Files have been resized and saved in a folder located "
                         "at ")
        + folder + QStringLiteral(".") + kBreak
        + QStringLiteral("Copy all the files in this folder to your website and use ")
        + fileNameOf(QDir::fromNativeSeparators(webPagePath))
        + QStringLiteral(" to view the photos");
}

} // namespace ResizeText

QString resizeSaveOptions(const QString &folder)
{
    const QChar cr(13);
    return QStringLiteral("APPEND = OFF") + cr + QStringLiteral("PATH = ") + folder + cr
        + QStringLiteral("OVERWRITE = ON") + cr + QStringLiteral("LOSSY_QUALITY = 99") + cr;
}

ResizeOutcome ResizeEmailImages(const ResizeContext &context,
                                ResizeMode mode,
                                const QString &folder,
                                const QList<ResizePhoto> &photos,
                                const QString &webPagePath,
                                const ResizeProgress &progress)
{
    return runResize(context,
                     mode,
                     {resizeTarget(mode, folder, context.applicationFolder)},
                     photos,
                     webPagePath,
                     progress);
}

ResizeOutcome ResizeWebImages(const ResizeContext &context,
                              const QString &folder,
                              const QList<ResizePhoto> &photos,
                              const QString &webPagePath)
{
    const QString home = context.applicationFolder;
    return runResize(context,
                     ResizeMode::WebLarge,
                     {resizeTarget(ResizeMode::WebSmall, folder, home),
                      resizeTarget(ResizeMode::WebLarge, folder, home)},
                     photos,
                     webPagePath,
                     {});
}

void clearResizedSelection(const ResizeOutcome &outcome, PageSelection &selection)
{
    if (!outcome.clearSelection) {
        return;
    }
    // A cell ticked while the copies were made is in the collection about to be emptied: it
    // loses its tick too, so no tick is left on the page without its entry.
    QList<int> cells = outcome.untick;
    for (const KeyedCollection::Entry &entry : selection.shared().entries()) {
        bool ok = false;
        const int index = entry.key.toInt(&ok);
        if (ok && !cells.contains(index)) {
            cells.append(index);
        }
    }
    for (int index : std::as_const(cells)) {
        if (!selection.isValidIndex(index)) {
            continue;
        }
        CellMarks &marks = selection.marks(index);
        marks.chkSelectedTag = QStringLiteral("skip");
        selection.setTicked(index, false, QString());
        marks.chkSelectedTag.clear();
    }
    selection.emptyShared();
}
