#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QSize>
#include <QString>

#include "failure.h"

/// The program's door to the metadata library: the small pictures a camera embeds in its photos,
/// a photo's metadata read, changed and written back (MetadataCarry in jpegrotate.h is
/// implemented here too). Every call catches the library's exceptions; the library's headers stay
/// in the adapter's .cpp, which alone starts the library. Safe to call from several threads at
/// once (one PhotoMetadata from one thread at a time).
namespace ExivAdapter {

/// An encoded preview embedded in a photo file.
struct EmbeddedPreview
{
    /// The preview's JPEG bytes.
    QByteArray jpeg;
    /// Its size as the file lists it (before any orientation).
    QSize size;
    /// Exif.Photo.PixelXDimension x PixelYDimension: the size of the picture the camera wrote;
    /// invalid when the file does not record both.
    QSize recordedPixels;
};

/// The smallest JPEG preview the file offers whose long side is at least minLongSide; nothing
/// when there is none, or the file's metadata cannot be read (never a failure: the caller then
/// decodes the photo itself).
/// Only the file's metadata segments (and the preview's bytes) are read, never the whole file.
std::optional<EmbeddedPreview> smallestJpegPreview(const QString &path, int minLongSide);

/// Sets the library up: its XMP toolkit gets a lock for the namespaces it registers while it
/// parses, without which parsers on several threads race. Done once; every call here does it
/// first, and code that starts worker threads that read metadata calls it before they start.
void startLibrary();

/// A camera RAW file's own JPEG preview, the picture shown for it when there is one.
struct RawPreview
{
    /// The chosen preview (its size as the file lists it, before orientation).
    EmbeddedPreview preview;
    /// The largest JPEG preview's size: the RAW picture as shown, before orientation.
    QSize largestSize;
    /// The file's EXIF orientation (1..8), 1 when it records none or another value.
    int orientation = 1;
};

/// The smallest JPEG preview of a camera RAW file whose long side is at least minLongSide, or
/// the largest one when minLongSide is 0; nothing when the file offers none or cannot be read.
std::optional<RawPreview> rawJpegPreview(const QString &path, int minLongSide);

/// The library's version ("0.27.6").
QString libraryVersion();
/// True when the library is major.minor.patch or later.
bool libraryAtLeast(int major, int minor, int patch);

/// A photo's EXIF, XMP and IPTC as read from its file, changed in memory and written into the
/// bytes of a photo. Keys are the library's full names ("Exif.Photo.FNumber").
class PhotoMetadata
{
public:
    PhotoMetadata();
    ~PhotoMetadata();
    PhotoMetadata(PhotoMetadata &&) noexcept;
    PhotoMetadata &operator=(PhotoMetadata &&) noexcept;

    /// The metadata of the photo at path; failures carry the library's text (possibly empty)
    /// under 32502.
    static Result<PhotoMetadata> read(const QString &path);

    /// The EXIF tag as the library words it for display, trimmed; empty when absent.
    QString exifText(const char *key) const;
    /// The EXIF tag's value as a number; nothing when absent or not a number.
    std::optional<double> exifNumber(const char *key) const;
    /// Replaces the EXIF tag's value; an empty value removes the tag. A value the tag's type cannot
    /// take leaves the tag as it was.
    void setExif(const char *key, const QString &value);

    /// The photo's note: the EXIF user comment, else XMP dc:description, else IPTC
    /// Caption-Abstract.
    QString note() const;
    /// Sets the note in all three places (the IPTC caption cut to its 2000 bytes); an empty note
    /// clears the comment and removes the other two.
    void setNote(const QString &text);

    /// photo's bytes with this metadata in place of its own. Failures: the library's text under
    /// 32502 when the format cannot take metadata, or the result is empty.
    Result<QByteArray> writeInto(const QByteArray &photo) const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace ExivAdapter
