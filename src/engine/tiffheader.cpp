// The TIFF structure of a TIFF file or of a JPEG's EXIF block: the first picture's directory.

#include "headerreaders_p.h"

namespace Engine::Headers {

// The byte order is settled from "II" or "MM" and the magic 42 before the first directory's offset
// is taken from bytes 4..7.
bool TiffReader::open()
{
    uchar head[8];
    if (!read(0, head, 8)) {
        return false;
    }
    if (head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) {
        m_little = true;
    } else if (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42) {
        m_little = false;
    } else {
        return false;
    }
    m_ifd = u32(head + 4);
    return true;
}

// A directory is a 2-byte entry count followed by 12-byte entries: the tag, the type, a count, and
// a value or offset at byte 8. The loop stops after 1000 entries, and a short read marks the
// header incomplete while keeping what was found.
void TiffReader::readFirstDirectory(PictureHeader &header, bool wantSize)
{
    uchar countBytes[2];
    if (!read(m_ifd, countBytes, 2)) {
        header.complete = false;
        return;
    }
    const int count = u16(countBytes);
    double xres = 0;
    double yres = 0;
    int unit = 2; // inches unless the file says otherwise
    int width = 0;
    int height = 0;
    for (int i = 0; i < count && i < 1000; ++i) {
        uchar e[12];
        if (!read(m_ifd + 2 + qint64(i) * 12, e, 12)) {
            header.complete = false;
            break;
        }
        const int tag = u16(e);
        const int type = u16(e + 2);
        // A SHORT (type 3) keeps its value in the first two bytes of the field; every other type
        // is read as 32 bits.
        const auto value = [&]() -> quint32 {
            return type == 3 ? u16(e + 8) : u32(e + 8);
        };
        switch (tag) {
        case 256:
            width = int(value());
            break;
        case 257:
            height = int(value());
            break;
        case 259:
            header.tiffCompression = int(value());
            break;
        case 282:
            // A rational's eight bytes live at the offset its field holds.
            xres = rational(type, u32(e + 8));
            break;
        case 283:
            yres = rational(type, u32(e + 8));
            break;
        case 296:
            unit = int(value());
            break;
        case 274: {
            const int o = int(value());
            // An orientation outside 1..8 counts as 1.
            header.orientation = o >= 1 && o <= 8 ? o : 1;
            break;
        }
        default:
            break;
        }
    }
    // The size is set only when asked for and both sides are positive.
    if (wantSize && width > 0 && height > 0) {
        header.size = QSize(width, height);
    }
    // Unit 2 is inches and 3 is centimetres, so 300 per centimetre gives 762 dpi; any other unit
    // leaves the resolution unset.
    if (unit == 2) {
        header.dpiX = roundDpi(xres);
        header.dpiY = roundDpi(yres);
    } else if (unit == 3) {
        header.dpiX = roundDpi(xres * 2.54);
        header.dpiY = roundDpi(yres * 2.54);
    }
}

bool TiffReader::read(qint64 offset, uchar *out, qint64 n)
{
    // Offsets are relative to m_base, and any range reaching past m_limit or starting before 0 is
    // refused.
    if (offset < 0 || offset + n > m_limit) {
        return false;
    }
    return readAt(m_device, m_base + offset, reinterpret_cast<char *>(out), n);
}

// Any type other than RATIONAL (5), a failed read or a zero denominator gives 0; 72/1 gives 72.
double TiffReader::rational(int type, quint32 offset)
{
    if (type != 5) {
        return 0;
    }
    uchar r[8];
    if (!read(offset, r, 8)) {
        return 0;
    }
    const quint32 num = u32(r);
    const quint32 den = u32(r + 4);
    return den == 0 ? 0 : double(num) / double(den);
}

} // namespace Engine::Headers
