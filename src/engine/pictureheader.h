#pragma once

#include <QList>
#include <QRgb>
#include <QSize>
#include <QString>

class QIODevice;

/// The engine's internal helpers (not part of its contract).
namespace Engine {

/// The picture formats the engine tells apart by their first bytes.
enum class PictureFormat {
    Unknown,
    Jpeg,
    Png,
    Gif,
    Bmp,
    Tiff,
    Pcx,
    Tga,
    /// Told apart by the decode dispatch (PictureCodec), never by readPictureHeader().
    Webp,
    Heif,
    Avif,
    /// A camera's RAW file (TIFF-based ones are known by their name's extension).
    Raw,
};

/// What a picture file says about itself before any pixel is decoded.
struct PictureHeader
{
    PictureFormat format = PictureFormat::Unknown;
    /// The picture's size as its header records it; invalid when the header gives none.
    QSize size;
    /// Recorded resolution in dots per inch; 0 when the file records none.
    int dpiX = 0;
    int dpiY = 0;
    /// False when the file visibly ends early (no end marker, fewer bytes than the header needs).
    bool complete = true;
    /// TGA image type (1, 2, 3 plain; 9, 10, 11 run-length encoded); 0 for other formats.
    int tgaType = 0;
    /// True when a TGA ends with the TGA 2.0 footer.
    bool tgaFooter = false;
    /// The colour table a GIF's first frame is drawn with (the decoder gives true colour).
    QList<QRgb> gifPalette;
    /// TIFF compression tag of the first picture; 0 for other formats.
    int tiffCompression = 0;
    /// EXIF orientation (1..8) of a JPEG or TIFF; 1 when the file records none or a value
    /// outside 1..8.
    int orientation = 1;
    /// A progressive JPEG (its decoder holds every coefficient of the whole picture at once).
    bool progressive = false;
    /// Bytes a JPEG decoder needs for the coefficients of the whole picture (two bytes per
    /// coefficient, every component at its own sampling); 0 for other formats.
    qint64 jpegCoefficientBytes = 0;
};

/// The size of a picture of stored size shown upright with EXIF orientation (5..8 swap sides).
QSize orientedSize(QSize stored, int orientation);

/// A turn or flip of a picture as "mirror left to right first (or not), then turn clockwise by
/// quarters": the eight EXIF orientations and every composition of them have this form.
struct Placement
{
    bool mirror = false;
    int quarters = 0;
};

/// How the stored pixels must be placed to stand upright for EXIF orientation (1..8); none for
/// other values.
Placement placementFor(int orientation);

/// Reads the header of the picture held by device (seekable, opened for reading) without
/// decoding pixels. Never reads more than the header structures need, apart from the search for
/// a JPEG's end marker. Leaves the device positioned at 0.
PictureHeader readPictureHeader(QIODevice &device);

/// How many first bytes of a file modernFormatOf() looks at.
constexpr qint64 kModernSniffBytes = 48;
/// A WebP, HEIF, AVIF or camera RAW file, told from its first bytes (a TIFF-based RAW from TIFF
/// itself by its name's extension, one of rawPictureExtensions()); Unknown for every other file.
PictureFormat modernFormatOf(const QByteArray &head, const QString &path);

/// The short name Qt's image reader uses for format ("jpeg", "png", ...), or empty.
QByteArray qtFormatName(PictureFormat format);

} // namespace Engine
