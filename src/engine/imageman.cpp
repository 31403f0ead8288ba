/*
 * Keeps one picture and the settings for writing it out, all held in a Private object reached
 * through d. Loading goes through PictureCodec decoding (from a file, from bytes or from a JPEG
 * preview) or through setImage, and every path ends in d->take, or d->empty on failure. Export and
 * save both encode d->image with PictureCodec::encode, using the stored quality, compression and
 * dpi. Saving also reads a text of KEY=value lines, kept by setSaveOptions, each time it runs.
 */
#include "imageman.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "filename.h"
#include "imageman_p.h"
#include "jpegpreview.h"
#include "picturecodec.h"

namespace {

// Options read from the save-options text; a lossyQuality of -1 or below means the picture's own
// quality is used.
struct SaveOptions
{
    bool append = false;
    bool overwrite = false;
    QString folder;
    int lossyQuality = -1;
};

// Splits on CR or LF and drops empty lines, then cuts each line at its first '='. Keys are trimmed
// and upper-cased, values trimmed. Lines without '=' and unknown keys are skipped, and a later
// line overrides an earlier one. Example: "append=on\nPath = out" gives append true and folder
// "out".
SaveOptions parseSaveOptions(const QString &text)
{
    SaveOptions o;
    const QStringList lines =
        text.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            continue;
        }
        const QString key = line.left(eq).trimmed().toUpper();
        const QString value = line.mid(eq + 1).trimmed();
        // Any value other than ON, in any case, turns the flag off, so "yes" or "1" count as off.
        const bool on = value.compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0;
        if (key == QLatin1String("APPEND")) {
            o.append = on;
        } else if (key == QLatin1String("OVERWRITE")) {
            o.overwrite = on;
        } else if (key == QLatin1String("PATH")) {
            o.folder = value;
        } else if (key == QLatin1String("LOSSY_QUALITY")) {
            bool ok = false;
            const int q = value.toInt(&ok);
            // A value that is not an integer leaves lossyQuality at -1.
            if (ok) {
                o.lossyQuality = q;
            }
        }
    }
    return o;
}

} // namespace

ImageMan::ImageMan()
    : d(std::make_unique<Private>())
{}

ImageMan::~ImageMan() = default;

// Copies the Private, so the two objects never share picture or settings.
ImageMan::ImageMan(const ImageMan &other)
    : tag(other.tag)
    , d(std::make_unique<Private>(*other.d))
{}

ImageMan &ImageMan::operator=(const ImageMan &other)
{
    if (this != &other) {
        tag = other.tag;
        *d = *other.d;
    }
    return *this;
}

// The moved-from object gets a fresh empty Private, so d is never null and it stays usable.
ImageMan::ImageMan(ImageMan &&other) noexcept
    : tag(std::move(other.tag))
    , d(std::exchange(other.d, std::make_unique<Private>()))
{}

ImageMan &ImageMan::operator=(ImageMan &&other) noexcept
{
    if (this != &other) {
        tag = std::move(other.tag);
        // After the swap, other holds this object's old state; resetting it to a default Private
        // leaves it empty rather than holding that state.
        std::swap(d, other.d);
        *other.d = Private();
    }
    return *this;
}

// --- load -----------------------------------------------------------------------------------

Result<void> ImageMan::setPicture(const QString &path, QSize decodeHint)
{
    // The same load with previewLongSide set to 0.
    return setThumbnailPicture(path, decodeHint, 0);
}

Result<void>
ImageMan::setThumbnailPicture(const QString &path, QSize decodeHint, int previewLongSide)
{
    // An empty path clears the picture and counts as success.
    if (path.isEmpty()) {
        clear();
        return {};
    }
    Result<PictureCodec::Decoded> decoded =
        PictureCodec::decodeFile(path, decodeHint, kMaxPixels, previewLongSide);
    // A failed decode empties the object, so the previous picture does not survive it.
    if (!decoded) {
        d->empty();
        return decoded.failure();
    }
    d->take(std::move(decoded.value()), path);
    return {};
}

Result<void> ImageMan::setPreviewPicture(const QString &path, int previewLongSide)
{
    // A missing path reports fileNotFound; a path that exists but is no regular file reports
    // pathFileAccessError.
    const std::optional<FileName::Status> info = FileName::status(path);
    if (!info || !info->isFile) {
        return info ? Failures::pathFileAccessError() : Failures::fileNotFound();
    }
    QFile file;
    if (const Result<void> opened = FileName::open(file, path); !opened) {
        return opened.failure();
    }
    // The long side is raised to at least 1. Unlike the decoding loads, a missing preview returns
    // a failure without emptying the current picture.
    std::optional<PictureCodec::Decoded> preview =
        JpegPreview::trustedPreview(file, path, qMax(1, previewLongSide), kMaxPixels);
    if (!preview) {
        return Failures::undecodablePicture();
    }
    d->take(std::move(*preview), path);
    return {};
}

QString ImageMan::picture() const
{
    return d->path;
}

bool ImageMan::isFromPreview() const
{
    return d->fromPreview;
}

Result<void> ImageMan::loadFromMemory(const QByteArray &bytes)
{
    Result<PictureCodec::Decoded> decoded = PictureCodec::decodeBytes(bytes, kMaxPixels);
    if (!decoded) {
        d->empty();
        return decoded.failure();
    }
    // A picture from memory has no path, so picture() returns an empty string afterwards.
    d->take(std::move(decoded.value()), QString());
    return {};
}

void ImageMan::setImage(const QImage &image)
{
    PictureCodec::Decoded p;
    // A null image goes in as an empty Decoded and leaves the object empty.
    if (!image.isNull()) {
        p.image = image;
        if (p.image.format() == QImage::Format_MonoLSB) {
            p.image = p.image.convertToFormat(QImage::Format_Mono);
        } else if (p.image.depth() > 32 || p.image.format() == QImage::Format_Alpha8) {
            p.image = p.image.convertToFormat(QImage::Format_ARGB32);
        }
        // The size is the image's own, so isReduced() is false after setImage.
        p.size = image.size();
    }
    d->take(std::move(p), QString());
}

void ImageMan::clear()
{
    d->empty();
}

bool ImageMan::isEmpty() const
{
    return d->image.isNull();
}

bool ImageMan::isReduced() const
{
    // True when the decode holds fewer pixels than the recorded size, e.g. 1000x750 decoded from a
    // 4000x3000 photo.
    return !d->image.isNull() && d->image.size() != d->size;
}

QString ImageMan::formatName() const
{
    switch (d->format) {
    case Engine::PictureFormat::Jpeg:
        return QStringLiteral("JPG");
    case Engine::PictureFormat::Png:
        return QStringLiteral("PNG");
    case Engine::PictureFormat::Gif:
        return QStringLiteral("GIF");
    case Engine::PictureFormat::Bmp:
        return QStringLiteral("BMP");
    case Engine::PictureFormat::Tiff:
        return QStringLiteral("TIF");
    case Engine::PictureFormat::Pcx:
        return QStringLiteral("PCX");
    case Engine::PictureFormat::Tga:
        return QStringLiteral("TGA");
    case Engine::PictureFormat::Webp:
        return QStringLiteral("WEBP");
    case Engine::PictureFormat::Heif:
        return QStringLiteral("HEIF");
    case Engine::PictureFormat::Avif:
        return QStringLiteral("AVIF");
    case Engine::PictureFormat::Raw:
        return QStringLiteral("RAW");
    case Engine::PictureFormat::Unknown:
        break;
    }
    return {};
}

// --- measure --------------------------------------------------------------------------------

int ImageMan::imageWidth() const
{
    // An invalid size reads as 0.
    return d->size.isValid() ? d->size.width() : 0;
}

int ImageMan::imageHeight() const
{
    return d->size.isValid() ? d->size.height() : 0;
}

qint64 ImageMan::colorCount() const
{
    return PictureCodec::colourClass(d->image);
}

int ImageMan::horizontalDpi() const
{
    return d->dpiX;
}

int ImageMan::verticalDpi() const
{
    return d->dpiY;
}

// --- encode ---------------------------------------------------------------------------------

QString ImageMan::exportFormat() const
{
    return d->exportFormat;
}

void ImageMan::setExportFormat(const QString &format)
{
    d->exportFormat = format;
}

int ImageMan::quality() const
{
    return d->quality;
}

void ImageMan::setQuality(int q)
{
    // Clamps the value: 0 becomes 1 and 150 becomes 100. Compression is stored without bounds.
    d->quality = qBound(1, q, 100);
}

int ImageMan::compression() const
{
    return d->compression;
}

void ImageMan::setCompression(int c)
{
    d->compression = c;
}

Result<QByteArray> ImageMan::exportToMemory() const
{
    if (d->image.isNull()) {
        return invalidCall();
    }
    // " jpeg " matches as JPEG. Only JPEG, PNG and TIFF are accepted, although formatName() can
    // report others.
    const QString name = d->exportFormat.trimmed().toUpper();
    Engine::PictureFormat format = Engine::PictureFormat::Unknown;
    if (name == QLatin1String("JPG") || name == QLatin1String("JPEG")) {
        format = Engine::PictureFormat::Jpeg;
    } else if (name == QLatin1String("PNG")) {
        format = Engine::PictureFormat::Png;
    } else if (name == QLatin1String("TIF") || name == QLatin1String("TIFF")) {
        format = Engine::PictureFormat::Tiff;
    } else {
        return Failures::unsupportedExportFormat();
    }
    return PictureCodec::encode(d->image, format, d->quality, d->compression, d->dpiX, d->dpiY);
}

// --- save -----------------------------------------------------------------------------------

QString ImageMan::saveOptions() const
{
    return d->saveOptions;
}

void ImageMan::setSaveOptions(const QString &options)
{
    d->saveOptions = options;
}

Result<void> ImageMan::saveAs(const QString &path) const
{
    if (d->image.isNull() || path.isEmpty()) {
        return invalidCall();
    }
    // A reduced decode holds fewer pixels than the photo: saving it would lose the photo.
    if (isReduced()) {
        return invalidCall();
    }
    // Parsed again on each save, so the latest setSaveOptions text applies.
    const SaveOptions options = parseSaveOptions(d->saveOptions);
    if (options.append) {
        return invalidCall(); // adding pages to an existing file is not offered
    }
    QString target = path;
    // Only relative paths are joined to the PATH folder; absolute paths ignore it.
    if (QDir::isRelativePath(path) && !options.folder.isEmpty()) {
        target = QDir(options.folder).filePath(path);
    }
    // The extension is taken from the target after the join.
    Engine::PictureFormat format = PictureCodec::formatFromExtension(QFileInfo(target).suffix());
    if (format == Engine::PictureFormat::Unknown) {
        format = d->format; // "holiday.jpg.bak" is saved as what it was loaded as
    }
    if (format == Engine::PictureFormat::Unknown) {
        return Failures::unsupportedExportFormat();
    }
    // A LOSSY_QUALITY above 0 replaces the stored quality for this save only; it is passed on
    // without the 1..100 clamp setQuality applies.
    const int quality = options.lossyQuality > 0 ? options.lossyQuality : d->quality;
    Result<QByteArray> bytes =
        PictureCodec::encode(d->image, format, quality, d->compression, d->dpiX, d->dpiY);
    if (!bytes) {
        return bytes.failure();
    }
    // The OVERWRITE option is passed on to writeWhole unchanged.
    return PictureCodec::writeWhole(target, bytes.value(), options.overwrite);
}
