#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include "failure.h"

/// The engine's door to the RAW decoder, for camera files that carry no preview of their own.
/// The decoder's headers stay in the .cpp. Safe on several threads at once (one decoder each).
namespace RawAdapter {

/// Develops the camera RAW file at path upright with the decoder's default settings, at half
/// size when half is true (enough for a thumbnail, four times less work). fullSize receives the
/// upright picture's own size. Refuses pictures over maxPixels before developing them; 32500
/// when the file is not a RAW the decoder knows or cannot be developed.
Result<QImage> develop(const QString &path, bool half, qint64 maxPixels, QSize *fullSize);

} // namespace RawAdapter
