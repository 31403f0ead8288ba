#include "picturecodec.h"

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryFile>
#include <QTransform>

#include "exivadapter.h"
#include "filename.h"
#include "jpegpreview.h"
#include "rawadapter.h"
#include "safefile.h"
#include "vipsadapter.h"

namespace PictureCodec {

using Engine::orientedSize;
using Engine::PictureHeader;
using Engine::qtFormatName;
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

bool tooLarge(QSize size, qint64 maxPixels)
{
    return size.isValid() && qint64(size.width()) * qint64(size.height()) > maxPixels;
}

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

// The memory the decodes running at one time hold, shared by every thread. A decode takes its
// share before it allocates and gives it back when done; one needing the whole budget waits
// until it runs alone.
class DecodeBudget
{
public:
    class Share
    {
    public:
        Share(DecodeBudget &budget, qint64 bytes)
            : m_budget(budget)
            , m_bytes(qBound<qint64>(0, bytes, kDecodeBudgetBytes))
        {
            std::unique_lock lock(m_budget.m_mutex);
            m_budget.m_freed.wait(lock, [this] {
                return m_budget.m_used + m_bytes <= kDecodeBudgetBytes;
            });
            m_budget.m_used += m_bytes;
        }
        ~Share()
        {
            {
                std::lock_guard lock(m_budget.m_mutex);
                m_budget.m_used -= m_bytes;
            }
            m_budget.m_freed.notify_all();
        }
        Share(const Share &) = delete;
        Share &operator=(const Share &) = delete;

    private:
        DecodeBudget &m_budget;
        qint64 m_bytes;
    };

    static DecodeBudget &instance()
    {
        static DecodeBudget budget;
        return budget;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_freed;
    qint64 m_used = 0;
};

} // namespace

struct BudgetShare::Held
{
    explicit Held(qint64 bytes)
        : share(DecodeBudget::instance(), bytes)
    {}
    DecodeBudget::Share share;
};

BudgetShare::BudgetShare(qint64 bytes)
    : d(std::make_unique<Held>(bytes))
{}

BudgetShare::~BudgetShare() = default;

namespace {

qint64 pixelBytes(QSize size, int bytesPerPixel)
{
    return size.isValid() ? qint64(size.width()) * size.height() * bytesPerPixel : 0;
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

// JPEG files up to this size are read whole before they are decoded.
constexpr qint64 kWholeJpegReadBytes = 32LL * 1024 * 1024;

// Pictures whose whole frame would take more than this are streamed on the reduced path.
constexpr qint64 kStreamAboveBytes = 64LL * 1024 * 1024;

// A large PNG or TIFF on the reduced path: streamed and shrunk, never held whole.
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

int bitDepthFor(qint64 colours)
{
    return colours <= 2 ? 1 : colours <= 16 ? 4 : 8;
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

// A camera RAW file: its own JPEG preview (the smallest covering the hint on the reduced
// path, the largest otherwise), else the picture developed by the RAW decoder.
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
        if (compression == 4) {
            if (colourClass(image) != 2) {
                return Failures::unsupportedExportFormat();
            }
            return VipsAdapter::encodeTiffG4(image, dpiX, dpiY);
        }
        return encodeWithQt(image, "tiff", -1, compression == 0 ? 0 : 1);
    case PictureFormat::Gif:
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
    if (image.isNull() || (!p.mirror && p.quarters == 0)) {
        return image;
    }
    QImage out = p.mirror ? image.mirrored(true, false) : image;
    if (p.quarters != 0) {
        out = out.transformed(QTransform().rotate(90.0 * p.quarters));
    }
    if (out.format() != image.format()) {
        // Quarter turns move pixels exactly; the colours found are all in the table.
        out = out.convertToFormat(image.format(),
                                  image.colorTable(),
                                  Qt::ThresholdDither | Qt::AvoidDither);
    }
    return out;
}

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
