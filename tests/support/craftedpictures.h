#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

/// Pictures made byte by byte for the tests and the benchmarks: camera metadata written into
/// JPEG files, and hostile pictures that are tiny on disk but claim a huge size.
namespace CraftedPictures {

/// What to write into a JPEG's EXIF block. Fields left at their defaults are not written.
struct CameraExif
{
    /// The embedded preview's bytes (normally a small JPEG; anything else makes a corrupt one).
    QByteArray preview;
    /// Exif.Image.Orientation, 1..8; 0 writes none.
    int orientation = 0;
    /// Exif.Photo.PixelXDimension x PixelYDimension; invalid writes none.
    QSize recordedPixels;
};

/// Adds the camera metadata to the JPEG at path (rewriting the file). False on failure.
bool addCameraExif(const QString &path, const CameraExif &exif);

/// A camera photo: photo written as a JPEG at quality 92 at path, with preview embedded (a JPEG at
/// quality 92; a null preview adds none) and the orientation recorded (0: none). False on failure.
bool writeCameraJpeg(const QString &path,
                     const QImage &photo,
                     const QImage &preview,
                     int orientation = 0);

/// A GIF of a few dozen bytes: a screen of width x height and one 1 x 1 frame.
bool writeGifScreenBomb(const QString &path, int width, int height);
/// A black-and-white PNG of width x height, every row white (deflate makes it small on disk).
bool writePngBomb(const QString &path, int width, int height);
/// A black-and-white TIFF of width x height in one CCITT G4 strip, every row white (a bit a row).
bool writeTiffBomb(const QString &path, int width, int height);
/// The JPEG with the bytes of its scan data replaced by noise, every marker and every stuffed
/// 0xFF 0x00 pair left where it was: a decoder finds the file's structure intact. Empty when the
/// bytes hold no scan.
QByteArray scrambledScan(QByteArray jpeg);
enum class JpegScan { Baseline, Progressive };
/// A 16 x 16 JPEG whose frame header claims width x height: the picture data behind the header
/// covers only a sliver of what it claims.
bool writeJpegBomb(const QString &path, int width, int height, JpegScan scan);

} // namespace CraftedPictures
