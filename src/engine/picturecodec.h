#pragma once

#include <memory>

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include "failure.h"
#include "pictureheader.h"

/// Decoding and encoding of whole pictures, and writing them to disk without half-written files.
/// Stateless apart from the one-time set-up of the codecs; safe on several threads at once.
namespace PictureCodec {

using Engine::PictureFormat;

/// A picture as decoded for the engine.
struct Decoded
{
    /// The pixels held; smaller than size when a reduced decode was asked for.
    QImage image;
    /// The picture's own size in pixels.
    QSize size;
    /// Recorded resolution, 0 when the file records none.
    int dpiX = 0;
    int dpiY = 0;
    PictureFormat format = PictureFormat::Unknown;
    /// True when the pixels come from the file's embedded preview, not from its picture.
    bool fromPreview = false;
};

/// Bytes the decodes running at one time may hold together; a decode waits for its share.
inline constexpr qint64 kDecodeBudgetBytes = 256LL * 1024 * 1024;
/// A full-size decode needing more than this is refused (the pictures held are 4 bytes a pixel).
inline constexpr qint64 kFullDecodeLimitBytes = 1024LL * 1024 * 1024;

/// A share of the decode budget, held from construction (which waits until the bytes are free)
/// to destruction, for work that decodes outside decodeFile(). Shares above the whole budget
/// are held as the whole budget: such work runs alone.
class BudgetShare
{
public:
    explicit BudgetShare(qint64 bytes);
    ~BudgetShare();
    BudgetShare(const BudgetShare &) = delete;
    BudgetShare &operator=(const BudgetShare &) = delete;

private:
    struct Held;
    std::unique_ptr<Held> d;
};

/// Decodes the file at path, turned upright by its EXIF orientation. 53 missing, 70 unreadable,
/// 75 a folder, 32500 undecodable or larger than maxPixels (checked from the header, before any
/// pixel is decoded).
///
/// With a decodeHint (upright pixels) the result may be reduced, never below the hint in either
/// direction: a JPEG is decoded at 1/2, 1/4 or 1/8 scale; a large PNG or TIFF is streamed
/// through a shrinking pipeline. A reduced decode whose memory need (from the header) exceeds
/// kDecodeBudgetBytes is refused as undecodable (a GIF with a huge screen, a huge progressive
/// JPEG); a full decode over kFullDecodeLimitBytes likewise. Every decode holds its share of
/// the budget while it runs, so large decodes on several threads take turns.
///
/// previewLongSide > 0 lets a JPEG's embedded preview stand in for the picture (see
/// ImageMan::setThumbnailPicture()); 0 always decodes the picture.
Result<Decoded>
decodeFile(const QString &path, QSize decodeHint, qint64 maxPixels, int previewLongSide = 0);
/// Decodes an encoded picture held in memory; bytes after the picture are ignored.
Result<Decoded> decodeBytes(const QByteArray &bytes, qint64 maxPixels);

/// WebP, HEIF, AVIF or a camera RAW file (the formats read but never written), told from the
/// file's first bytes (a TIFF-based RAW by its name's extension); Unknown for any other file,
/// also one that cannot be read.
PictureFormat readOnlyFormatOf(const QString &path);

/// The format a file name extension stands for ("jpg", "jpeg", "png", "bmp", "gif", "tif",
/// "tiff", "pcx", "tga"; case ignored), or Unknown.
PictureFormat formatFromExtension(const QString &extension);

/// 2, 16, 256 or 16777216 (0 for a null image): the colour class the picture's format holds.
qint64 colourClass(const QImage &image);

/// Encodes image. quality 1..100 for JPEG; compression for TIFF: 4 = CCITT G4 (2-colour pictures
/// only, else failure 32501), 0 = none, anything else LZW. Failure 32501 for Unknown.
Result<QByteArray>
encode(const QImage &image, PictureFormat format, int quality, int compression, int dpiX, int dpiY);

/// image with its pixels placed as p says, in image's format (quarter turns move pixels exactly).
QImage placed(const QImage &image, Engine::Placement p);

/// Writes bytes to path whole or not at all, through a temporary file in the same folder.
/// An existing file is replaced (keeping its permissions) only when overwrite is true; otherwise
/// failure 58, also when the file appears while writing. Failures: 76 folder missing,
/// 70 permission, 61 disk full, 75 other.
Result<void> writeWhole(const QString &path, const QByteArray &bytes, bool overwrite);

} // namespace PictureCodec
