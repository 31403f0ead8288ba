/*
 * Tells a picture's format from its first bytes and fills a PictureHeader through the matching
 * header reader, and offers small helpers that turn an EXIF orientation into an upright size or a
 * placement, name Qt's reader for a format, and sniff WebP, HEIF, AVIF and RAW files from a head
 * of bytes the caller supplies. readPictureHeader takes up to 128 bytes and tests signatures in a
 * fixed order, with the signature-less PCX and TGA checks last, then returns the device to
 * position 0 on every path.
 */
#include "pictureheader.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QtEndian>

#include "headerreaders_p.h"
#include "startupvalues.h"

namespace Engine {

using namespace Headers;

// Fewer than 8 bytes gives a header with format Unknown.
PictureHeader readPictureHeader(QIODevice &device)
{
    PictureHeader h;
    // Zero-filled, so bytes beyond a short read test as 0 in the signature checks.
    uchar d[128] = {};
    device.seek(0);
    const qint64 n = device.read(reinterpret_cast<char *>(d), sizeof d);
    if (n < 8) {
        device.seek(0);
        return h;
    }
    // The JPEG start-of-image marker followed by the first byte of the next marker.
    if (d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) {
        h.format = PictureFormat::Jpeg;
        readJpeg(device, h);
    } else if (QByteArray(reinterpret_cast<char *>(d), 8) == QByteArray("\x89PNG\r\n\x1a\n", 8)) {
        h.format = PictureFormat::Png;
        readPng(device, h);
    } else if (d[0] == 'G' && d[1] == 'I' && d[2] == 'F' && d[3] == '8') {
        h.format = PictureFormat::Gif;
        readGif(device, h);
    } else if (d[0] == 'B' && d[1] == 'M') {
        h.format = PictureFormat::Bmp;
        readBmp(device, h);
    } else if ((d[0] == 'I' && d[1] == 'I' && d[2] == 42 && d[3] == 0)
               || (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && d[3] == 42)) {
        h.format = PictureFormat::Tiff;
        // The TIFF reader spans the whole device and is asked for the size as well as the
        // resolution and orientation.
        TiffReader tiff(device, 0, device.size());
        if (tiff.open()) {
            tiff.readFirstDirectory(h, true);
        }
    } else if (looksLikePcx(d, n)) {
        h.format = PictureFormat::Pcx;
        readPcx(d, h);
    } else if (looksLikeTga(d, n)) {
        // TGA has no signature: a header with sensible values is the best sign there is.
        h.format = PictureFormat::Tga;
        // The image type sits at byte 2, and width and height are little-endian 16-bit values at
        // bytes 12 and 14.
        h.tgaType = d[2];
        h.size = QSize(le16(d + 12), le16(d + 14));
        // tgaFooter is true only when the last 18 bytes read back and equal the TGA 2.0 signature.
        char footer[18];
        h.tgaFooter = readAt(device, device.size() - 18, footer, 18)
            && QByteArray(footer, 18) == QByteArray("TRUEVISION-XFILE.\0", 18);
    }
    // Each reader may leave the device elsewhere, so the position is reset for the decoder that
    // follows.
    device.seek(0);
    return h;
}

// Orientations 5..8 swap the sides: a stored 4000x3000 picture with orientation 6 stands
// 3000x4000.
QSize orientedSize(QSize stored, int orientation)
{
    return orientation >= 5 && orientation <= 8 ? stored.transposed() : stored;
}

// For example, 6 is a single clockwise quarter turn with no mirror, and 5 is a mirror followed by
// three quarters; 1 and any value outside 1..8 give the empty placement.
Placement placementFor(int orientation)
{
    switch (orientation) {
    case 2:
        return {true, 0};
    case 3:
        return {false, 2};
    case 4:
        return {true, 2};
    case 5:
        return {true, 3};
    case 6:
        return {false, 1};
    case 7:
        return {true, 1};
    case 8:
        return {false, 3};
    default:
        return {};
    }
}

// PCX and the modern and RAW formats have no name here and get an empty one.
QByteArray qtFormatName(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Jpeg:
        return "jpeg";
    case PictureFormat::Png:
        return "png";
    case PictureFormat::Gif:
        return "gif";
    case PictureFormat::Bmp:
        return "bmp";
    case PictureFormat::Tiff:
        return "tiff";
    case PictureFormat::Tga:
        return "tga";
    default:
        return {};
    }
}

PictureFormat modernFormatOf(const QByteArray &head, const QString &path)
{
    // A RIFF container whose form type at bytes 8..11 is WEBP.
    if (head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP") {
        return PictureFormat::Webp;
    }
    // An ISO box file: "ftyp" at bytes 4..7, with the major brand at 8..11.
    if (head.size() >= 12 && head.mid(4, 4) == "ftyp") {
        const QByteArray brand = head.mid(8, 4);
        if (brand == "avif" || brand == "avis") {
            return PictureFormat::Avif;
        }
        if (brand == "crx ") {
            return PictureFormat::Raw;
        }
        static const char *const kHeif[] =
            {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs", "mif1", "msf1"};
        for (const char *b : kHeif) {
            if (brand == b) {
                // A general brand: the compatible brands that follow may say AV1 pictures.
                const qsizetype boxSize = qFromBigEndian<quint32>(head.constData());
                const QByteArray compatible = head.mid(16, qMax<qsizetype>(0, boxSize - 16));
                for (qsizetype i = 0; i + 4 <= compatible.size(); i += 4) {
                    // Only the general brands mif1 and msf1 become AVIF through a compatible
                    // "avif"; heic and its kin stay HEIF whatever follows.
                    if (compatible.mid(i, 4) == "avif" && (brand == "mif1" || brand == "msf1")) {
                        return PictureFormat::Avif;
                    }
                }
                return PictureFormat::Heif;
            }
        }
        // Any other ftyp brand is Unknown, not HEIF.
        return PictureFormat::Unknown;
    }
    if (head.startsWith("FUJIFILMCCD-RAW") || head.startsWith("IIRO") || head.startsWith("IIRS")
        || head.startsWith(QByteArray("IIU\0", 4))) {
        return PictureFormat::Raw;
    }
    const bool tiff =
        head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4));
    // The extension is the text after the last dot, lowercased, so "DSC1.NEF" is looked up as
    // "nef".
    if (tiff && rawPictureExtensions().contains(path.section(QLatin1Char('.'), -1).toLower())) {
        return PictureFormat::Raw;
    }
    return PictureFormat::Unknown;
}

} // namespace Engine
