// The only engine file that drives libjpeg itself: the preview and the photo's top band are
// decoded here, the band from only as much of the file as it needs.

#include "jpegpreview.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <fcntl.h>
#include <jpeglib.h>
#include <vector>

#include <QBuffer>
#include <QFile>

#include "exivadapter.h"
#include "pictureheader.h"

namespace JpegPreview {

namespace {

using Engine::PictureFormat;
using Engine::PictureHeader;

/// The file is read in pieces of this size while the band decodes.
constexpr int kReadChunk = 32 * 1024;

/// Previews whose pixels would take more than this are not taken.
constexpr qint64 kMaxPreviewBytes = 64LL * 1024 * 1024;

/// The band compared is this share of the preview's rows (at least four rows): enough rows to
/// see a global change or a mirror, few enough that its scan data is a small part of the file.
constexpr int kBandShare = 20;
constexpr int kMinBandRows = 4;

struct JpegError
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool warned;
};

[[noreturn]] void onError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegError *>(cinfo->err)->jump, 1);
}

// Corrupt data, extraneous bytes and a premature end come as warnings: they all count.
void onMessage(j_common_ptr cinfo, int level)
{
    if (level < 0) {
        reinterpret_cast<JpegError *>(cinfo->err)->warned = true;
    }
}

void onOutput(j_common_ptr)
{}

/// Feeds libjpeg from a device, a piece at a time, so only what the decode consumes is read.
struct DeviceSource
{
    jpeg_source_mgr pub;
    QIODevice *device;
    JOCTET buffer[kReadChunk];
};

void initSource(j_decompress_ptr)
{}

boolean fillInput(j_decompress_ptr cinfo)
{
    auto *src = reinterpret_cast<DeviceSource *>(cinfo->src);
    qint64 n = src->device->read(reinterpret_cast<char *>(src->buffer), kReadChunk);
    if (n <= 0) {
        // The file ends early: an end marker lets libjpeg stop; the warning refuses the band.
        reinterpret_cast<JpegError *>(cinfo->err)->warned = true;
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = size_t(n);
    return TRUE;
}

// Segments the decoder does not need (the metadata, large previews) are passed over unread.
void skipInput(j_decompress_ptr cinfo, long count)
{
    auto *src = reinterpret_cast<DeviceSource *>(cinfo->src);
    if (count <= 0) {
        return;
    }
    if (size_t(count) <= src->pub.bytes_in_buffer) {
        src->pub.next_input_byte += count;
        src->pub.bytes_in_buffer -= size_t(count);
        return;
    }
    const qint64 beyond = count - qint64(src->pub.bytes_in_buffer);
    src->pub.bytes_in_buffer = 0;
    if (!src->device->seek(src->device->pos() + beyond)) {
        src->pub.next_input_byte = src->buffer;
        fillInput(cinfo);
    }
}

void termSource(j_decompress_ptr)
{}

/// One decompression, destroyed whatever way the decode ends. The decode functions below call
/// setjmp and keep their state in this object and their reference arguments only, so nothing
/// they hold in registers is needed after libjpeg jumps back.
struct Decompressor
{
    jpeg_decompress_struct cinfo{};
    JpegError error{};
    DeviceSource source{};

    Decompressor()
    {
        cinfo.err = jpeg_std_error(&error.pub);
        error.pub.error_exit = onError;
        error.pub.emit_message = onMessage;
        error.pub.output_message = onOutput;
    }
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
    Decompressor(const Decompressor &) = delete;
    Decompressor &operator=(const Decompressor &) = delete;
};

// Reads the decoder's rows into image (RGB32), rows 0..image.height()-1.
void readRows(jpeg_decompress_struct &cinfo, QImage &image)
{
    while (int(cinfo.output_scanline) < image.height()) {
        JSAMPROW row = image.scanLine(int(cinfo.output_scanline));
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
            break;
        }
    }
}

/// The whole JPEG in jpeg decoded into image; false on any error or warning.
bool decodeWhole(Decompressor &d, const QByteArray &jpeg, QImage &image)
{
    if (setjmp(d.error.jump)) {
        return false;
    }
    jpeg_create_decompress(&d.cinfo);
    jpeg_mem_src(&d.cinfo,
                 reinterpret_cast<const unsigned char *>(jpeg.constData()),
                 (unsigned long)jpeg.size());
    if (jpeg_read_header(&d.cinfo, TRUE) != JPEG_HEADER_OK) {
        return false;
    }
    d.cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&d.cinfo);
    image = QImage(int(d.cinfo.output_width), int(d.cinfo.output_height), QImage::Format_RGB32);
    if (image.isNull()) {
        return false;
    }
    readRows(d.cinfo, image);
    if (int(d.cinfo.output_scanline) != image.height()) {
        return false;
    }
    jpeg_finish_decompress(&d.cinfo);
    return !d.error.warned;
}

/// The top rowsAt8 rows of the photo on device decoded at 1/8 scale into band; only the
/// header and the scan data of those rows are read. False for a photo whose first rows cannot
/// come before all of its data (progressive, several scans), and on any error or warning.
bool decodeBand(Decompressor &d, QIODevice &device, int rowsAt8, QImage &band)
{
    if (setjmp(d.error.jump)) {
        return false;
    }
    jpeg_create_decompress(&d.cinfo);
    d.source.pub.init_source = initSource;
    d.source.pub.fill_input_buffer = fillInput;
    d.source.pub.skip_input_data = skipInput;
    d.source.pub.resync_to_restart = jpeg_resync_to_restart;
    d.source.pub.term_source = termSource;
    d.source.device = &device;
    d.cinfo.src = &d.source.pub;
    if (jpeg_read_header(&d.cinfo, TRUE) != JPEG_HEADER_OK || d.cinfo.progressive_mode
        || jpeg_has_multiple_scans(&d.cinfo)) {
        return false;
    }
    d.cinfo.scale_num = 1;
    d.cinfo.scale_denom = 8;
    d.cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&d.cinfo);
    band = QImage(int(d.cinfo.output_width),
                  qMin(rowsAt8, int(d.cinfo.output_height)),
                  QImage::Format_RGB32);
    if (band.isNull()) {
        return false;
    }
    readRows(d.cinfo, band);
    // The rest of the file is not needed: the decompression is dropped unfinished.
    return int(d.cinfo.output_scanline) == band.height() && !d.error.warned;
}

/// No read-ahead on the file's descriptor while it lives.
class ReadAheadOff
{
public:
    explicit ReadAheadOff(QFile &file)
        : m_fd(file.handle())
    {
        if (m_fd >= 0) {
            posix_fadvise(m_fd, 0, 0, POSIX_FADV_RANDOM);
        }
    }
    ~ReadAheadOff()
    {
        if (m_fd >= 0) {
            posix_fadvise(m_fd, 0, 0, POSIX_FADV_NORMAL);
        }
    }
    ReadAheadOff(const ReadAheadOff &) = delete;
    ReadAheadOff &operator=(const ReadAheadOff &) = delete;

private:
    int m_fd;
};

qint64 pixelBytes(QSize size)
{
    return size.isValid() ? qint64(size.width()) * size.height() * 4 : 0;
}

/// Mean colour of the cells of a cols x rows grid over a picture's top band.
struct Grid
{
    Grid(int cols, int rows)
        : cols(cols)
        , rows(rows)
        , sums(size_t(cols) * rows * 4, 0.0)
    {}
    int cols;
    int rows;
    std::vector<double> sums; // red, green, blue, count per cell

    // A pixel whose centre lies at (x, y) in the band, both 0..1.
    void add(double x, double y, QRgb c)
    {
        const int cx = qMin(cols - 1, int(x * cols));
        const int cy = qMin(rows - 1, int(y * rows));
        double *cell = &sums[(size_t(cy) * cols + cx) * 4];
        cell[0] += qRed(c);
        cell[1] += qGreen(c);
        cell[2] += qBlue(c);
        cell[3] += 1;
    }
};

} // namespace

double bandDifference(const QImage &band, QSize photoSize, int bandRows, const QImage &preview)
{
    if (band.isNull() || preview.isNull() || photoSize.isEmpty() || bandRows <= 0) {
        return -1;
    }
    const QImage b = band.convertToFormat(QImage::Format_RGB32);
    const QImage p = preview.convertToFormat(QImage::Format_RGB32);
    const double W = photoSize.width();
    const double H = photoSize.height();
    const double limit = qMin(1.0, bandRows / H); // the band's height, the photo's being 1
    const int cols = qBound(4, p.width() / 2, 64);
    const int rows = qBound(1, int(limit * p.height() / 2), 16);
    Grid ofBand(cols, rows);
    Grid ofPreview(cols, rows);
    for (int y = 0; y < b.height(); ++y) {
        // Each band pixel covers 8 x 8 photo pixels, fewer at the right and bottom edges.
        const double cy = (8.0 * y + qMin(8.0 * y + 8, H)) / 2 / H;
        if (cy >= limit) {
            break;
        }
        const auto *line = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < b.width(); ++x) {
            const double cx = (8.0 * x + qMin(8.0 * x + 8, W)) / 2 / W;
            ofBand.add(qMin(cx, 1.0), cy / limit, line[x]);
        }
    }
    for (int y = 0; y < p.height(); ++y) {
        const double cy = (y + 0.5) / p.height();
        if (cy >= limit) {
            break;
        }
        const auto *line = reinterpret_cast<const QRgb *>(p.constScanLine(y));
        for (int x = 0; x < p.width(); ++x) {
            ofPreview.add((x + 0.5) / p.width(), cy / limit, line[x]);
        }
    }
    double total = 0;
    int cells = 0;
    for (size_t i = 0; i < ofBand.sums.size(); i += 4) {
        const double nb = ofBand.sums[i + 3];
        const double np = ofPreview.sums[i + 3];
        if (nb == 0 || np == 0) {
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            total += std::abs(ofBand.sums[i + c] / nb - ofPreview.sums[i + c] / np);
        }
        ++cells;
    }
    return cells > 0 ? total / (3.0 * cells) : -1;
}

std::optional<PictureCodec::Decoded>
trustedPreview(QFile &file, const QString &path, int minLongSide, qint64 maxPixels)
{
    // The kernel would read far ahead of the few pieces taken here (megabytes on a disk set up
    // for streaming): only what is asked for is fetched until the caller reads on. Set before
    // the first read, which would otherwise start the read-ahead.
    const ReadAheadOff readAheadOff(file);
    const PictureHeader header = Engine::readPictureHeader(file);
    const QSize frame = header.size;
    if (header.format != PictureFormat::Jpeg || !header.complete || !frame.isValid()
        || frame.isEmpty() || qint64(frame.width()) * frame.height() > maxPixels
        || header.progressive) {
        return std::nullopt;
    }
    const std::optional<ExivAdapter::EmbeddedPreview> preview =
        ExivAdapter::smallestJpegPreview(path, minLongSide);
    if (!preview || (preview->recordedPixels.isValid() && preview->recordedPixels != frame)) {
        return std::nullopt;
    }
    QByteArray bytes = preview->jpeg;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const PictureHeader previewHeader = Engine::readPictureHeader(buffer);
    const QSize small = previewHeader.size;
    if (previewHeader.format != PictureFormat::Jpeg || !previewHeader.complete || !small.isValid()
        || small.isEmpty() || qMax(small.width(), small.height()) < minLongSide
        || pixelBytes(small) > kMaxPreviewBytes) {
        return std::nullopt;
    }
    const double frameAspect = double(frame.width()) / frame.height();
    const double previewAspect = double(small.width()) / small.height();
    if (std::abs(previewAspect / frameAspect - 1.0) > 0.01) {
        return std::nullopt;
    }

    // The band: a share of the preview's rows, in the photo's rows and at 1/8 scale.
    const int bandPreviewRows =
        qMin(small.height(), qMax(kMinBandRows, (small.height() + kBandShare - 1) / kBandShare));
    const int bandRows =
        qMin(frame.height(),
             int(std::ceil(double(bandPreviewRows) * frame.height() / small.height())));
    const int rowsAt8 = (bandRows + 7) / 8;
    const qint64 bandBytes = qint64((frame.width() + 7) / 8) * rowsAt8 * 4
        + qint64(frame.width()) * 64; // the decoder's rows of blocks
    const PictureCodec::BudgetShare share(pixelBytes(small) + bandBytes);

    QImage image;
    {
        Decompressor d;
        if (!decodeWhole(d, preview->jpeg, image) || image.size() != small) {
            return std::nullopt;
        }
    }
    QImage band;
    bool banded = false;
    {
        Decompressor d;
        banded = decodeBand(d, file, rowsAt8, band);
    }
    file.seek(0);
    if (!banded) {
        return std::nullopt;
    }
    const double difference = bandDifference(band, frame, bandRows, image);
    if (difference < 0 || difference > kMaxBandDifference) {
        return std::nullopt;
    }

    PictureCodec::Decoded out;
    out.image = PictureCodec::placed(image, Engine::placementFor(header.orientation));
    out.size = Engine::orientedSize(frame, header.orientation);
    const bool turned = header.orientation >= 5 && header.orientation <= 8;
    out.dpiX = turned ? header.dpiY : header.dpiX;
    out.dpiY = turned ? header.dpiX : header.dpiY;
    out.format = header.format;
    out.fromPreview = true;
    return out;
}

} // namespace JpegPreview
