#pragma once

#include <cmath>

#include <QIODevice>
#include <QList>
#include <QRgb>
#include <QSize>

#include "pictureheader.h"

/// The header readers of each picture format behind readPictureHeader(), and the byte helpers
/// they share. A reader never reads past the device's end (readAt()) and marks the header
/// incomplete where the file visibly ends early.
namespace Engine::Headers {

inline quint16 le16(const uchar *p)
{
    return quint16(p[0] | (p[1] << 8));
}

inline quint32 le32(const uchar *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

inline quint16 be16(const uchar *p)
{
    return quint16((p[0] << 8) | p[1]);
}

inline quint32 be32(const uchar *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

inline int roundDpi(double dpi)
{
    if (!(dpi > 0) || dpi > 1e6) {
        return 0;
    }
    return int(std::lround(dpi));
}

/// Reads exactly n bytes at offset; false when the device holds fewer.
inline bool readAt(QIODevice &device, qint64 offset, char *out, qint64 n)
{
    if (offset < 0 || n < 0 || offset + n > device.size() || !device.seek(offset)) {
        return false;
    }
    return device.read(out, n) == n;
}

/// A TIFF structure (a TIFF file, or the EXIF block of a JPEG) read through the device at base.
class TiffReader
{
public:
    TiffReader(QIODevice &device, qint64 base, qint64 limit)
        : m_device(device)
        , m_base(base)
        , m_limit(limit)
    {}

    /// Reads the byte order and the first directory's offset; false when this is no TIFF.
    bool open();
    /// Walks the first picture's directory: size, resolution, compression and orientation.
    void readFirstDirectory(PictureHeader &header, bool wantSize);

private:
    bool read(qint64 offset, uchar *out, qint64 n);
    quint16 u16(const uchar *p) const { return m_little ? le16(p) : be16(p); }
    quint32 u32(const uchar *p) const { return m_little ? le32(p) : be32(p); }
    double rational(int type, quint32 offset);

    QIODevice &m_device;
    qint64 m_base;
    qint64 m_limit;
    bool m_little = true;
    quint32 m_ifd = 0;
};

/// JPEG: the frame's size, progressive or not and its coefficients' memory, JFIF or EXIF
/// resolution, EXIF orientation; complete when the end marker follows the picture data.
void readJpeg(QIODevice &device, PictureHeader &h);
/// PNG: size and resolution; complete when the IEND chunk is reached.
void readPng(QIODevice &device, PictureHeader &h);
/// GIF: screen size and the first frame's colour table; complete when the trailer ends it.
void readGif(QIODevice &device, PictureHeader &h);
/// BMP: size, resolution; complete when an uncompressed picture's rows are all there.
void readBmp(QIODevice &device, PictureHeader &h);
/// PCX, from its first 128 bytes d: size and resolution.
void readPcx(const uchar *d, PictureHeader &h);
/// Whether the n first bytes d hold a PCX header.
bool looksLikePcx(const uchar *d, qint64 n);
/// Whether the n first bytes d hold a TGA header with sensible values (TGA has no signature).
bool looksLikeTga(const uchar *d, qint64 n);

} // namespace Engine::Headers
