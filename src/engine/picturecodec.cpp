#include "picturecodec.h"

#include <mutex>
#include <optional>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryFile>

#include "filename.h"
#include "jpegpreview.h"
#include "picturedecoders_p.h"

namespace PictureCodec {

using Engine::PictureHeader;
using Engine::readPictureHeader;

namespace {

void startCodecs()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Qt refuses to allocate a decoded picture beyond this; the header check comes first,
        // this catches formats whose header we could not read. 256 MP at 4 bytes a pixel.
        QImageReader::setAllocationLimit(1024);
    });
}

// JPEG files up to this size are read whole before they are decoded.
constexpr qint64 kWholeJpegReadBytes = 32LL * 1024 * 1024;

// Pictures whose whole frame would take more than this are streamed on the reduced path.
constexpr qint64 kStreamAboveBytes = 64LL * 1024 * 1024;

// path: the file behind device, or empty for a picture in memory (the ImageMagick loader then
// reads a private temporary copy).
Result<Decoded> decodeDevice(QIODevice &device, const QString &path, QSize hint, qint64 maxPixels)
{
    startCodecs();
    const PictureHeader header = readPictureHeader(device);
    if (tooLarge(header.size, maxPixels) || !header.complete
        || (header.format != PictureFormat::Unknown && !header.size.isValid())) {
        return Failures::undecodablePicture();
    }
    const bool reduced = hint.isValid() && !hint.isEmpty();
    if (reduced && !path.isEmpty()
        && (header.format == PictureFormat::Png || header.format == PictureFormat::Tiff)
        && pixelBytes(header.size, 4) > kStreamAboveBytes) {
        return decodeStreamed(path, header, hint);
    }
    // Qt reads uncompressed true-colour TGA 2.0 files; the other kinds go to ImageMagick.
    const bool plainTga =
        header.format == PictureFormat::Tga && header.tgaType == 2 && header.tgaFooter;
    if (header.format != PictureFormat::Pcx && (header.format != PictureFormat::Tga || plainTga)) {
        Result<Decoded> decoded = decodeWithQt(device, header, hint, maxPixels);
        if (decoded || !plainTga) {
            return decoded;
        }
        device.seek(0);
    }
    if (!path.isEmpty()) {
        return decodeWithMagick(path, header, hint, maxPixels);
    }
    QTemporaryFile copy(
        QDir::tempPath() + QStringLiteral("/glimmerbook-XXXXXX.")
        + (header.format == PictureFormat::Pcx ? QStringLiteral("pcx") : QStringLiteral("tga")));
    if (!copy.open() || copy.write(device.readAll()) < 0 || !copy.flush()) {
        return Failures::undecodablePicture();
    }
    return decodeWithMagick(copy.fileName(), header, hint, maxPixels);
}

} // namespace

Result<Decoded>
decodeFile(const QString &path, QSize decodeHint, qint64 maxPixels, int previewLongSide)
{
    const std::optional<FileName::Status> info = FileName::status(path);
    if (!info) {
        return Failures::fileNotFound();
    }
    if (info->isDir) {
        return Failures::pathFileAccessError();
    }
    // Opened by the name's bytes: Qt would re-encode a name that is not UTF-8 and miss it.
    QFile file;
    if (const Result<void> opened = FileName::open(file, path); !opened) {
        return opened.failure();
    }
    if (file.size() == 0 || file.isSequential()) {
        return Failures::undecodablePicture();
    }
    if (const PictureFormat modern =
            Engine::modernFormatOf(file.peek(Engine::kModernSniffBytes), path);
        modern != PictureFormat::Unknown) {
        file.close();
        return modern == PictureFormat::Raw ? decodeRaw(path, decodeHint, maxPixels)
                                            : decodeModern(path, modern, decodeHint, maxPixels);
    }
    // The camera's preview, when it still shows the photo, is read without reading the photo.
    if (previewLongSide > 0) {
        if (std::optional<Decoded> preview =
                JpegPreview::trustedPreview(file, path, previewLongSide, maxPixels)) {
            return std::move(*preview);
        }
        file.seek(0);
    }
    // A JPEG of a photo's size is decoded from memory: one read of the file costs less processor
    // time than the decoder's many small reads from it. Larger files are read as they decode.
    if (file.size() <= kWholeJpegReadBytes && file.peek(3) == QByteArray("\xFF\xD8\xFF", 3)) {
        QByteArray bytes = file.readAll();
        if (bytes.isEmpty()) {
            return Failures::fromFileError(file.error(), path);
        }
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        return decodeDevice(buffer, path, decodeHint, maxPixels);
    }
    return decodeDevice(file, path, decodeHint, maxPixels);
}

Result<Decoded> decodeBytes(const QByteArray &bytes, qint64 maxPixels)
{
    if (bytes.isEmpty()) {
        return Failures::undecodablePicture();
    }
    QByteArray copy = bytes; // shares the data; QBuffer needs a non-const array
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return decodeDevice(buffer, QString(), QSize(), maxPixels);
}

PictureFormat readOnlyFormatOf(const QString &path)
{
    QFile file;
    if (!FileName::open(file, path)) {
        return PictureFormat::Unknown;
    }
    return Engine::modernFormatOf(file.peek(Engine::kModernSniffBytes), path);
}

PictureFormat formatFromExtension(const QString &extension)
{
    const QString e = extension.toLower();
    if (e == QLatin1String("jpg") || e == QLatin1String("jpeg")) {
        return PictureFormat::Jpeg;
    }
    if (e == QLatin1String("png")) {
        return PictureFormat::Png;
    }
    if (e == QLatin1String("bmp")) {
        return PictureFormat::Bmp;
    }
    if (e == QLatin1String("gif")) {
        return PictureFormat::Gif;
    }
    if (e == QLatin1String("tif") || e == QLatin1String("tiff")) {
        return PictureFormat::Tiff;
    }
    if (e == QLatin1String("pcx")) {
        return PictureFormat::Pcx;
    }
    if (e == QLatin1String("tga")) {
        return PictureFormat::Tga;
    }
    return PictureFormat::Unknown;
}

} // namespace PictureCodec
