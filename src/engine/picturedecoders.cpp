// The decoders of each codec family: Qt's readers, the ImageMagick loader, libvips's shrinking
// pipeline, the modern formats and camera RAW files.

#include <cmath>
#include <optional>

#include <QBuffer>
#include <QImageReader>

#include "decodebudget_p.h"
#include "exivadapter.h"
#include "picturedecoders_p.h"
#include "rawadapter.h"
#include "vipsadapter.h"

namespace PictureCodec {

using Engine::orientedSize;
using Engine::PictureHeader;
using Engine::qtFormatName;
using Engine::readPictureHeader;

namespace {

// Keeps every held picture in an 8-bit-per-channel format the rest of the engine handles.
QImage normalised(QImage image)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        return image;
    case QImage::Format_MonoLSB:
        return image.convertToFormat(QImage::Format_Mono);
    case QImage::Format_Grayscale16:
        return image.convertToFormat(QImage::Format_Grayscale8);
    default:
        return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                             : QImage::Format_RGB32);
    }
}

int ceilDiv8(qint64 v, int m)
{
    return int((v * m + 7) / 8);
}

// The scaled size to ask Qt's JPEG reader for: libjpeg decodes at M/8 (M = 1..8) in one pass.
// Picks the smallest M whose result still covers the hint, and a size for which the reader
// chooses that same M, so no second scaling pass runs.
QSize jpegScaledSize(QSize full, QSize hint)
{
    const qint64 w = full.width();
    const qint64 h = full.height();
    for (int m = 1; m < 8; ++m) {
        const QSize exact(ceilDiv8(w, m), ceilDiv8(h, m));
        if (exact.width() < hint.width() || exact.height() < hint.height()) {
            continue;
        }
        const double f = qMin(double(w) / exact.width(), double(h) / exact.height());
        if (qBound(1, int(std::ceil(8 / f - 1e-9)), 8) == m) {
            return exact;
        }
        // Round down instead: the reader still picks m and trims a fraction of a pixel.
        const QSize lower(qMax<qint64>(1, w * m / 8), qMax<qint64>(1, h * m / 8));
        if (lower.width() >= hint.width() && lower.height() >= hint.height()) {
            return lower;
        }
    }
    return {};
}

// Turns a picture as stored upright for its EXIF orientation (1..8).
QImage upright(const QImage &image, int orientation)
{
    return placed(image, Engine::placementFor(orientation));
}

// The recorded resolution, in the upright picture's directions.
void setResolution(Decoded &out, const PictureHeader &header)
{
    const bool turned = header.orientation >= 5 && header.orientation <= 8;
    out.dpiX = turned ? header.dpiY : header.dpiX;
    out.dpiY = turned ? header.dpiX : header.dpiY;
}

// The hint in the stored picture's own directions.
QSize storedHint(QSize uprightHint, int orientation)
{
    return orientedSize(uprightHint, orientation);
}

// The smallest size of the picture's shape that still covers hint in both directions.
QSize coverSize(QSize full, QSize hint)
{
    const double f =
        qMax(double(hint.width()) / full.width(), double(hint.height()) / full.height());
    if (f >= 1.0) {
        return full;
    }
    return QSize(qBound(1, int(std::ceil(full.width() * f)), full.width()),
                 qBound(1, int(std::ceil(full.height() * f)), full.height()));
}

} // namespace

bool tooLarge(QSize size, qint64 maxPixels)
{
    return size.isValid() && qint64(size.width()) * qint64(size.height()) > maxPixels;
}

qint64 pixelBytes(QSize size, int bytesPerPixel)
{
    return size.isValid() ? qint64(size.width()) * size.height() * bytesPerPixel : 0;
}

Result<Decoded>
decodeWithQt(QIODevice &device, const PictureHeader &header, QSize hint, qint64 maxPixels)
{
    QImageReader reader(&device, qtFormatName(header.format));
    reader.setAutoTransform(false);
    QSize full = header.size;
    if (!full.isValid()) {
        full = reader.size(); // a format whose header we do not read ourselves
    }
    if (tooLarge(full, maxPixels)) {
        return Failures::undecodablePicture();
    }
    const bool reduced = hint.isValid() && !hint.isEmpty();
    bool scaled = false;
    QSize held = full;
    if (header.format == PictureFormat::Jpeg && reduced && full.isValid()) {
        const QSize target = jpegScaledSize(full, storedHint(hint, header.orientation));
        if (target.isValid()) {
            reader.setScaledSize(target);
            scaled = true;
            held = target;
        }
    }
    // What the decoder holds at its peak: the pixels (a GIF twice: true colour, then its
    // palette copy), a progressive JPEG's coefficients of the whole picture, a few rows.
    qint64 need = pixelBytes(held, 4) + qint64(qMax(0, full.width())) * 64;
    if (header.format == PictureFormat::Gif) {
        need += pixelBytes(full, 1);
    }
    if (header.progressive) {
        need += header.jpegCoefficientBytes;
    }
    if (need > (reduced ? kDecodeBudgetBytes : kFullDecodeLimitBytes)) {
        return Failures::undecodablePicture();
    }
    const DecodeBudget::Share share(DecodeBudget::instance(), need);
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        return Failures::undecodablePicture();
    }
    if (header.format == PictureFormat::Gif && !header.gifPalette.isEmpty()
        && !image.hasAlphaChannel()) {
        // Qt decodes GIFs to true colour; the file's own palette gives the colours back exactly.
        image = image.convertToFormat(QImage::Format_Indexed8,
                                      header.gifPalette,
                                      Qt::ThresholdDither | Qt::AvoidDither);
    }
    Decoded out;
    out.image = upright(normalised(std::move(image)), header.orientation);
    out.size = scaled ? orientedSize(full, header.orientation) : out.image.size();
    setResolution(out, header);
    out.format = header.format;
    return out;
}

Result<Decoded>
decodeWithMagick(const QString &path, const PictureHeader &header, QSize hint, qint64 maxPixels)
{
    const char *coder = header.format == PictureFormat::Pcx ? "PCX" : "TGA";
    // The loader holds the picture as read and the converted copy.
    const qint64 need = pixelBytes(header.size, 8);
    const bool reduced = hint.isValid() && !hint.isEmpty();
    if (need > (reduced ? kDecodeBudgetBytes : kFullDecodeLimitBytes)) {
        return Failures::undecodablePicture();
    }
    const DecodeBudget::Share share(DecodeBudget::instance(), need);
    Result<QImage> image = VipsAdapter::loadWithMagick(path, coder, maxPixels);
    if (!image) {
        return image.failure();
    }
    Decoded out;
    out.image = normalised(image.value());
    out.size = out.image.size();
    out.dpiX = header.dpiX;
    out.dpiY = header.dpiY;
    out.format = header.format;
    return out;
}

Result<Decoded> decodeStreamed(const QString &path, const PictureHeader &header, QSize hint)
{
    const QSize target = coverSize(header.size, storedHint(hint, header.orientation));
    // A band of rows at full width through the pipeline, and the result.
    const qint64 need = qint64(header.size.width()) * 8 * 256 + pixelBytes(target, 8);
    if (need > kDecodeBudgetBytes) {
        return Failures::undecodablePicture();
    }
    const DecodeBudget::Share share(DecodeBudget::instance(), need);
    Result<QImage> image =
        VipsAdapter::loadShrunk(path, header.format == PictureFormat::Png ? "png" : "tiff", target);
    if (!image) {
        return image.failure();
    }
    Decoded out;
    out.image = upright(normalised(image.value()), header.orientation);
    out.size = orientedSize(header.size, header.orientation);
    setResolution(out, header);
    out.format = header.format;
    return out;
}

Result<Decoded>
decodeModern(const QString &path, PictureFormat format, QSize hint, qint64 maxPixels)
{
    const bool reduced = hint.isValid() && !hint.isEmpty();
    // The library holds the decoded frame and its converted copy; only the reduced result
    // stays, but the frame is decoded whole (HEIF tiles and WebP scale while decoding).
    const DecodeBudget::Share share(DecodeBudget::instance(),
                                    reduced ? kDecodeBudgetBytes / 4 : kDecodeBudgetBytes);
    QSize full;
    Result<QImage> image = VipsAdapter::loadModern(path,
                                                   format == PictureFormat::Webp ? "webp" : "heif",
                                                   reduced ? hint : QSize(),
                                                   maxPixels,
                                                   &full);
    if (!image) {
        return image.failure();
    }
    Decoded out;
    out.image = normalised(image.value());
    out.size = full.isValid() ? full : out.image.size();
    out.format = format;
    return out;
}

Result<Decoded> decodeRaw(const QString &path, QSize hint, qint64 maxPixels)
{
    const bool reduced = hint.isValid() && !hint.isEmpty();
    const int longSide = reduced ? qMax(hint.width(), hint.height()) : 0;
    if (const std::optional<ExivAdapter::RawPreview> preview =
            ExivAdapter::rawJpegPreview(path, longSide)) {
        QByteArray bytes = preview->preview.jpeg;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const PictureHeader header = readPictureHeader(buffer);
        if (header.format == PictureFormat::Jpeg && header.complete && header.size.isValid()
            && !tooLarge(preview->largestSize, maxPixels)) {
            Result<Decoded> decoded = decodeWithQt(buffer, header, hint, maxPixels);
            if (decoded) {
                Decoded out = std::move(decoded.value());
                // The preview's own orientation tag, if any, was applied; the RAW's is the
                // camera's and applies to a preview that has none.
                if (header.orientation == 1) {
                    out.image = upright(out.image, preview->orientation);
                }
                const int orientation =
                    header.orientation == 1 ? preview->orientation : header.orientation;
                out.size = orientedSize(preview->largestSize, orientation);
                out.format = PictureFormat::Raw;
                out.fromPreview = true;
                return out;
            }
        }
    }
    const qint64 need = reduced ? kDecodeBudgetBytes / 2 : kDecodeBudgetBytes;
    const DecodeBudget::Share share(DecodeBudget::instance(), need);
    QSize full;
    Result<QImage> image = RawAdapter::develop(path, reduced, maxPixels, &full);
    if (!image) {
        return image.failure();
    }
    Decoded out;
    out.image = normalised(image.value());
    out.size = full.isValid() ? full : out.image.size();
    out.format = PictureFormat::Raw;
    return out;
}

} // namespace PictureCodec
