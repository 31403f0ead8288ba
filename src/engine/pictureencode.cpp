// Encoding pictures in the formats the engine writes, turning them, and writing files whole.

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QTransform>

#include "filename.h"
#include "picturecodec.h"
#include "safefile.h"
#include "vipsadapter.h"

namespace PictureCodec {

namespace {

// Writes into an in-memory buffer; a negative quality or tiffCompression leaves the writer's own
// default, and a failed write comes back as ImagingError carrying the writer's message.
Result<QByteArray>
encodeWithQt(const QImage &image, const char *format, int quality, int tiffCompression)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0) {
        writer.setQuality(quality);
    }
    if (tiffCompression >= 0) {
        writer.setCompression(tiffCompression);
    }
    if (!writer.write(image)) {
        return Failure{FailureNumber::ImagingError, writer.errorString()};
    }
    return bytes;
}

// Maps a colour class to a GIF bit depth: 2 gives 1, 16 gives 4, and 256 or 16777216 both give 8.
int bitDepthFor(qint64 colours)
{
    return colours <= 2 ? 1 : colours <= 16 ? 4 : 8;
}

} // namespace

// Rounds what the format can carry up to one of the classes 2, 16, 256 or 16777216, with 0 for a
// null picture; an Indexed8 picture with 5 table entries counts as 16, and 16-bit grey counts as
// 256.
qint64 colourClass(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_Invalid:
        return 0;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return 2;
    case QImage::Format_Indexed8: {
        const int n = image.colorCount();
        return n <= 2 ? 2 : n <= 16 ? 16 : 256;
    }
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
        return 256;
    default:
        return 16777216;
    }
}

// Only JPEG uses quality, clamped to 1..100; compression matters only for TIFF.
Result<QByteArray>
encode(const QImage &image, PictureFormat format, int quality, int compression, int dpiX, int dpiY)
{
    if (image.isNull()) {
        return Failures::invalidProcedureCall();
    }
    switch (format) {
    case PictureFormat::Jpeg:
        return encodeWithQt(image, "jpeg", qBound(1, quality, 100), -1);
    case PictureFormat::Png:
        return encodeWithQt(image, "png", -1, -1);
    case PictureFormat::Bmp:
        return encodeWithQt(image, "bmp", -1, -1);
    case PictureFormat::Tiff:
        // Compression 4 goes to the vips G4 encoder with the resolution, and only for a two-colour
        // picture; anything richer is refused rather than reduced.
        if (compression == 4) {
            if (colourClass(image) != 2) {
                return Failures::unsupportedExportFormat();
            }
            return VipsAdapter::encodeTiffG4(image, dpiX, dpiY);
        }
        // Every other TIFF compression value asks Qt's writer for 0 when it is 0 and for 1
        // otherwise.
        return encodeWithQt(image, "tiff", -1, compression == 0 ? 0 : 1);
    case PictureFormat::Gif:
        // The GIF encoder gets the smallest bit depth that holds the picture's colour class.
        return VipsAdapter::encodeGif(image, bitDepthFor(colourClass(image)));
    case PictureFormat::Pcx:
        return VipsAdapter::encodeMagick(image, "PCX");
    case PictureFormat::Tga:
        return VipsAdapter::encodeMagick(image, "TGA");
    case PictureFormat::Webp:
    case PictureFormat::Heif:
    case PictureFormat::Avif:
    case PictureFormat::Raw:
    case PictureFormat::Unknown:
        // Never written: no lossless way back into these files.
        break;
    }
    return Failures::unsupportedExportFormat();
}

QImage placed(const QImage &image, Engine::Placement p)
{
    // A null picture or the identity placement comes back untouched.
    if (image.isNull() || (!p.mirror && p.quarters == 0)) {
        return image;
    }
    // The mirror comes first, left to right, and the clockwise quarter turns follow, matching
    // Placement's order.
    QImage out = p.mirror ? image.mirrored(true, false) : image;
    if (p.quarters != 0) {
        out = out.transformed(QTransform().rotate(90.0 * p.quarters));
    }
    // Converting back keeps the caller's format and colour table when the turn hands back a
    // different format.
    if (out.format() != image.format()) {
        // Quarter turns move pixels exactly; the colours found are all in the table.
        out = out.convertToFormat(image.format(),
                                  image.colorTable(),
                                  Qt::ThresholdDither | Qt::AvoidDither);
    }
    return out;
}

// The checks run in a fixed order: an empty name, then a missing folder, then an existing file
// that may not be replaced, a directory or a read-only file; only then is the file replaced or
// newly written. A path ending in a slash has an empty file name and is refused.
Result<void> writeWhole(const QString &path, const QByteArray &bytes, bool overwrite)
{
    const QFileInfo info(path);
    if (path.isEmpty() || info.fileName().isEmpty()) {
        return Failures::invalidProcedureCall();
    }
    if (!FileName::isDir(info.absolutePath())) {
        return Failures::pathNotFound();
    }
    if (FileName::exists(path)) {
        if (!overwrite) {
            return Failures::fileAlreadyExists();
        }
        if (FileName::isDir(path)) {
            return Failures::pathFileAccessError();
        }
        // A read-only photo is one the user protected: it is not replaced behind their back.
        if (!FileName::isWritable(path)) {
            return Failures::permissionDenied();
        }
        return replaceWhole(path, bytes);
    }
    return writeNew(path, bytes);
}

} // namespace PictureCodec
