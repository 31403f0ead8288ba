#pragma once

#include <QIODevice>
#include <QSize>
#include <QString>

#include "picturecodec.h"

/// The decoders of each codec family behind decodeFile(): each checks the memory its decode
/// needs against the budget, holds its share while it decodes and hands back the picture upright
/// in an 8-bit-per-channel format.
namespace PictureCodec {

/// Whether a picture of size has more than maxPixels pixels (false for an unknown size).
bool tooLarge(QSize size, qint64 maxPixels);
/// The bytes a picture of size takes at bytesPerPixel; 0 for an unknown size.
qint64 pixelBytes(QSize size, int bytesPerPixel);

/// JPEG, PNG, BMP, GIF, TIFF and uncompressed TGA 2.0 through Qt's readers; a JPEG on the
/// reduced path at 1/2, 1/4 or 1/8 scale.
Result<Decoded>
decodeWithQt(QIODevice &device, const Engine::PictureHeader &header, QSize hint, qint64 maxPixels);
/// PCX and run-length TGA files through the ImageMagick loader.
Result<Decoded> decodeWithMagick(const QString &path,
                                 const Engine::PictureHeader &header,
                                 QSize hint,
                                 qint64 maxPixels);
/// A large PNG or TIFF on the reduced path: streamed and shrunk, never held whole.
Result<Decoded>
decodeStreamed(const QString &path, const Engine::PictureHeader &header, QSize hint);
/// WebP, HEIF and AVIF files.
Result<Decoded>
decodeModern(const QString &path, Engine::PictureFormat format, QSize hint, qint64 maxPixels);
/// A camera RAW file: its own JPEG preview (the smallest covering the hint on the reduced
/// path, the largest otherwise), else the picture developed by the RAW decoder.
Result<Decoded> decodeRaw(const QString &path, QSize hint, qint64 maxPixels);

} // namespace PictureCodec
