/*
 * Develops a camera RAW file into a QImage with LibRaw. The file is read into memory and opened
 * from the buffer, and its size is checked against maxPixels before any unpacking. It is then
 * unpacked and processed at 8 bits per sample, and the processed bitmap is copied row by row into
 * a QImage. The LibRaw object and the processed image are each owned by a unique_ptr, so every
 * early return frees them.
 */
#include "rawadapter.h"

#include <cstring>
#include <libraw/libraw.h>
#include <memory>

#include "filename.h"

namespace RawAdapter {

Result<QImage> develop(const QString &path, bool half, qint64 maxPixels, QSize *fullSize)
{
    // Read whole and handed over as bytes: the decoder never sees the name.
    const Result<QByteArray> read = FileName::readAll(path);
    if (!read) {
        return read.failure();
    }
    QByteArray bytes = read.value();
    auto raw = std::make_unique<LibRaw>(0);
    if (raw->open_buffer(bytes.data(), size_t(bytes.size())) != LIBRAW_SUCCESS) {
        return Failures::undecodablePicture();
    }
    const libraw_image_sizes_t &sizes = raw->imgdata.sizes;
    // A non-positive output size makes the side 0, which is refused just below.
    const int width = sizes.iwidth > 0 ? sizes.width : 0;
    const int height = sizes.iheight > 0 ? sizes.height : 0;
    // The product is taken in qint64 so that large sides cannot overflow int before the limit
    // test.
    if (width <= 0 || height <= 0 || qint64(width) * height > maxPixels) {
        return Failures::undecodablePicture();
    }
    // These parameters must be set before unpack() and dcraw_process() read them.
    raw->imgdata.params.half_size = half ? 1 : 0;
    raw->imgdata.params.output_bps = 8;
    if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS) {
        return Failures::undecodablePicture();
    }
    int error = 0;
    // The deleter hands the image back to LibRaw's own release function on every return.
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t *)> image(
        raw->dcraw_make_mem_image(&error),
        &LibRaw::dcraw_clear_mem);
    // Only an 8-bit bitmap with three colours or one is accepted; anything else is refused.
    if (!image || error != LIBRAW_SUCCESS || image->type != LIBRAW_IMAGE_BITMAP || image->bits != 8
        || (image->colors != 3 && image->colors != 1)) {
        return Failures::undecodablePicture();
    }
    const int w = image->width;
    const int h = image->height;
    const int colours = image->colors;
    QImage out(w, h, colours == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    // Ensures the buffer holds w*h*colours bytes before the copies read that many.
    if (out.isNull() || qsizetype(image->data_size) < qsizetype(w) * h * colours) {
        return Failures::undecodablePicture();
    }
    // The decoder's rows are packed with no padding, while QImage pads its scanlines, so rows are
    // copied one at a time.
    const size_t row = size_t(w) * size_t(colours);
    for (int y = 0; y < h; ++y) {
        std::memcpy(out.scanLine(y), image->data + row * size_t(y), row);
    }
    if (fullSize) {
        // The developed picture is upright already; its sides follow the decoder's turn.
        const bool sideways = (w > h) != (width > height);
        *fullSize = sideways ? QSize(height, width) : QSize(width, height);
    }
    // Three-channel output becomes RGB32, one of the formats the engine keeps as it is.
    return colours == 3 ? out.convertToFormat(QImage::Format_RGB32) : out;
}

} // namespace RawAdapter
