#pragma once

#include <optional>

#include <QImage>
#include <QString>

#include "picturecodec.h"

class QFile;

/// A camera's embedded preview, taken as a JPEG photo's thumbnail only when it still shows the
/// photo. An editor that turns a photo grey, brightens, mirrors or retouches it often keeps the
/// camera's preview and the recorded pixel size, so neither the size nor the aspect tells; the
/// preview is compared with the photo itself: the photo's top rows, decoded at 1/8 scale from
/// only the part of the file that holds them, against the same rows of the preview.
namespace JpegPreview {

/// The smallest JPEG preview embedded in the JPEG photo open in file (path names the same file),
/// decoded and turned upright like the photo, when it shows the photo: its long side at least
/// minLongSide, the photo's aspect within 1 %, the recorded pixel size (where the file records
/// one) equal to the photo's, the preview data free of errors, and the photo's top band
/// matching the preview's (a baseline photo is needed for that: a progressive one is never
/// matched). Nothing otherwise; the caller then decodes the photo. Reads the photo's header,
/// its end marker, the metadata and the scan data of the top band, never the whole file. The
/// decodes hold their share of the decode budget. file is left at position 0, and read without
/// the kernel's read-ahead meanwhile.
std::optional<PictureCodec::Decoded>
trustedPreview(QFile &file, const QString &path, int minLongSide, qint64 maxPixels);

/// How far apart the preview and the photo's band look: the mean difference of the colour
/// levels (0..255) of small cells laid over the band, both pictures in the photo's stored
/// orientation. band: the photo's top rows decoded at 1/8 scale (each pixel covering 8 x 8 of
/// the photo's, the last row and column possibly fewer); photoSize: the photo's stored size;
/// bandRows: the photo rows compared, from the top. Negative when they cannot be compared.
double bandDifference(const QImage &band, QSize photoSize, int bandRows, const QImage &preview);

/// Above this bandDifference() the preview is taken for another picture than the photo.
inline constexpr double kMaxBandDifference = 12.0;

} // namespace JpegPreview
