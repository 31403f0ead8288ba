#pragma once

#include <QByteArray>
#include <QString>

#include "failure.h"

/// Quarter turns of JPEG photos that keep the photo's quality and its metadata.
namespace JpegRotate {

/// The quality a photo is re-encoded at when its blocks cannot be turned as they are.
inline constexpr int kSaveQuality = 99;

/// What a turn did.
struct Outcome
{
    QByteArray bytes;
    /// True when the coded blocks were turned without a re-encode.
    bool lossless = false;
};

/// Turns the JPEG in jpeg clockwise by quarterTurns (any integer, taken modulo 4) after first
/// applying the EXIF orientation it carries, so the result stands the way it was shown and is
/// tagged Orientation 1. Where the picture's size allows the turn block for block, the coded data
/// are turned without a re-encode; otherwise the picture is decoded and encoded again at
/// quality. EXIF, XMP, IPTC, the colour profile and the comment are carried over either way (the
/// embedded EXIF preview, which would show the old orientation, is dropped). Failures: 32500 not
/// a decodable JPEG.
Result<Outcome> turn(const QByteArray &jpeg, int quarterTurns, int quality = kSaveQuality);

/// Turns the JPEG file at path as turn() does and replaces it whole (temporary file, flushed,
/// renamed over it): never written in place. A file the user may not write is refused with 70
/// and left untouched, as is the file on any other failure.
Result<Outcome> turnFile(const QString &path, int quarterTurns, int quality = kSaveQuality);

} // namespace JpegRotate

/// Carrying a photo's metadata over to a new encoding of it (in the metadata adapter's .cpp).
namespace MetadataCarry {

/// Returns target (an encoded JPEG, PNG or TIFF) with the EXIF, XMP and IPTC of source, its
/// colour profile and its comment (where target's format can hold them), the orientation set
/// to 1 and the recorded pixel dimensions set to target's own. Failures: the library's text
/// under 32502 when target cannot take the metadata.
Result<QByteArray> carry(const QByteArray &source, const QByteArray &target);

} // namespace MetadataCarry

/// Reading a photo that is about to be replaced whole.
namespace PhotoFile {

/// The photo's bytes, when the user may replace the file: 53 when it is missing, 70 when it is
/// read-only (renaming a new file over it would otherwise succeed), else the open's failure.
Result<QByteArray> readReplaceable(const QString &path);

} // namespace PhotoFile
