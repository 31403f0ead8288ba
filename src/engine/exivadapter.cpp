// The only file that sees exiv2: its exceptions stop here.

#include "exivadapter.h"

#include <mutex>
#include <stdexcept>
#include <sys/mman.h>

#include <exiv2/exiv2.hpp>

#include "filename.h"
#include "jpegrotate.h"

namespace ExivAdapter {

namespace {

// The XMP toolkit calls this around every change of its namespace registry, which a parse
// makes when a photo's XMP uses a namespace the toolkit does not know yet. The toolkit may take
// it again while it holds it.
void lockXmp(void *data, bool lock)
{
    auto *mutex = static_cast<std::recursive_mutex *>(data);
    if (lock) {
        mutex->lock();
    } else {
        mutex->unlock();
    }
}

} // namespace

void startLibrary()
{
    // The set-up itself is not safe when first done by two threads at once.
    static std::once_flag once;
    static std::recursive_mutex xmpMutex;
    std::call_once(once, [] {
        Exiv2::XmpParser::initialize(lockXmp, &xmpMutex);
    });
}

namespace {

/// A file the library reads by the piece: where it maps the whole file to take a preview out of
/// it, the kernel fetches only the pages touched, not the megabytes around them it would read
/// ahead for a mapping.
class SparseFileIo : public Exiv2::FileIo
{
public:
    explicit SparseFileIo(const std::string &path)
        : Exiv2::FileIo(path)
    {}

    Exiv2::byte *mmap(bool isWriteable = false) override
    {
        Exiv2::byte *mapped = Exiv2::FileIo::mmap(isWriteable);
        if (mapped != nullptr && size() > 0) {
            ::madvise(mapped, size(), MADV_RANDOM);
        }
        return mapped;
    }
};

/// Reads the metadata of a file the library opened. Its video readers are never used: what we
/// read are pictures, and the library's QuickTime reader goes round for ever on some crafted
/// boxes (a file of 147 bytes held a thumbnail's decoding for good). A video is refused as the
/// library refuses a file it cannot read.
void readPictureMetadata(Exiv2::Image &image)
{
    // The image types of the library's video readers (ImageType::riff, mkv, qtime and asf in
    // its video headers, which do not compile on their own).
    constexpr int kRiff = 20;
    constexpr int kMatroska = 21;
    constexpr int kQuickTime = 22;
    constexpr int kAsf = 24;
    switch (image.imageType()) {
    case kRiff:
    case kMatroska:
    case kQuickTime:
    case kAsf:
        throw std::runtime_error("The file is a video, not a picture");
    default:
        break;
    }
    image.readMetadata();
}

/// The picture held in bytes, its metadata read. The bytes must outlive the image.
Exiv2::Image::AutoPtr openMemory(const QByteArray &bytes)
{
    startLibrary();
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(bytes.constData()),
                                           long(bytes.size()));
    readPictureMetadata(*image);
    return image;
}

/// Everything the image's I/O holds, as written.
QByteArray ioBytes(Exiv2::BasicIo &io)
{
    io.seek(0, Exiv2::BasicIo::beg);
    const long size = long(io.size());
    Exiv2::DataBuf buf = io.read(size);
    return QByteArray(reinterpret_cast<const char *>(buf.pData_), int(buf.size_));
}

QSize recordedPixels(const Exiv2::ExifData &exif)
{
    const auto x = exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension"));
    const auto y = exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelYDimension"));
    if (x == exif.end() || y == exif.end() || x->count() == 0 || y->count() == 0) {
        return {};
    }
    const long w = x->toLong();
    const long h = y->toLong();
    if (w <= 0 || h <= 0 || w > 65535 || h > 65535) {
        return QSize(0, 0); // recorded, but no size a JPEG frame can have: never matches
    }
    return QSize(int(w), int(h));
}

std::optional<EmbeddedPreview> smallestJpegPreview(const Exiv2::Image &image, int minLongSide)
{
    const Exiv2::PreviewManager previews(image);
    // Listed smallest first.
    for (const Exiv2::PreviewProperties &p : previews.getPreviewProperties()) {
        if (p.mimeType_ != "image/jpeg" || qMax(p.width_, p.height_) < uint32_t(minLongSide)
            || p.width_ > 65535 || p.height_ > 65535) {
            continue;
        }
        const Exiv2::PreviewImage preview = previews.getPreviewImage(p);
        EmbeddedPreview out;
        out.jpeg =
            QByteArray(reinterpret_cast<const char *>(preview.pData()), qsizetype(preview.size()));
        out.size = QSize(int(p.width_), int(p.height_));
        out.recordedPixels = recordedPixels(image.exifData());
        return out;
    }
    return std::nullopt;
}

const char kUserComment[] = "Exif.Photo.UserComment";
const char kXmpDescription[] = "Xmp.dc.description";
const char kIptcCaption[] = "Iptc.Application2.Caption";
const char kIptcCharset[] = "Iptc.Envelope.CharacterSet";
/// IPTC's limit for a caption, in bytes.
constexpr int kIptcCaptionBytes = 2000;

QByteArray utf8Within(const QString &text, int maxBytes)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= maxBytes) {
        return bytes;
    }
    int cut = maxBytes;
    // Never cut inside a character: step back over continuation bytes.
    while (cut > 0 && (uchar(bytes[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return bytes.left(cut);
}

Failure libraryFailure(const std::exception &e)
{
    return Failure{FailureNumber::ImagingError, QString::fromLocal8Bit(e.what())};
}

void setIfPresent(Exiv2::ExifData &exif, const char *key, uint32_t value)
{
    auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it != exif.end()) {
        it->setValue(std::to_string(value));
    }
}

} // namespace

std::optional<EmbeddedPreview> smallestJpegPreview(const QString &path, int minLongSide)
{
    startLibrary();
    try {
        const std::string name = FileName::toBytes(path).toStdString();
        Exiv2::Image::AutoPtr image =
            Exiv2::ImageFactory::open(Exiv2::BasicIo::AutoPtr(new SparseFileIo(name)));
        if (image.get() == nullptr) {
            return std::nullopt;
        }
        readPictureMetadata(*image);
        return smallestJpegPreview(*image, minLongSide);
    } catch (const std::exception &) {
        // Unreadable metadata: the photo itself is decoded instead.
    }
    return std::nullopt;
}

QString libraryVersion()
{
    return QString::fromStdString(Exiv2::versionString());
}

bool libraryAtLeast(int major, int minor, int patch)
{
    return Exiv2::testVersion(major, minor, patch);
}

struct PhotoMetadata::Data
{
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    Exiv2::IptcData iptc;
};

PhotoMetadata::PhotoMetadata()
    : d(std::make_unique<Data>())
{}

PhotoMetadata::~PhotoMetadata() = default;
PhotoMetadata::PhotoMetadata(PhotoMetadata &&) noexcept = default;
PhotoMetadata &PhotoMetadata::operator=(PhotoMetadata &&) noexcept = default;

Result<PhotoMetadata> PhotoMetadata::read(const QString &path)
{
    startLibrary();
    try {
        auto image = Exiv2::ImageFactory::open(FileName::toBytes(path).toStdString());
        readPictureMetadata(*image);
        PhotoMetadata m;
        m.d->exif = image->exifData();
        m.d->xmp = image->xmpData();
        m.d->iptc = image->iptcData();
        return m;
    } catch (const std::exception &e) {
        return libraryFailure(e);
    }
}

QString PhotoMetadata::exifText(const char *key) const
{
    try {
        auto it = d->exif.findKey(Exiv2::ExifKey(key));
        if (it == d->exif.end()) {
            return {};
        }
        return QString::fromStdString(it->print(&d->exif)).trimmed();
    } catch (const std::exception &) {
        return {};
    }
}

std::optional<double> PhotoMetadata::exifNumber(const char *key) const
{
    try {
        auto it = d->exif.findKey(Exiv2::ExifKey(key));
        if (it == d->exif.end()) {
            return std::nullopt;
        }
        const Exiv2::Rational r = it->toRational();
        if (r.second == 0) {
            return std::nullopt;
        }
        return double(r.first) / r.second;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

void PhotoMetadata::setExif(const char *key, const QString &value)
{
    try {
        if (value.isEmpty()) {
            auto it = d->exif.findKey(Exiv2::ExifKey(key));
            if (it != d->exif.end()) {
                d->exif.erase(it);
            }
            return;
        }
        d->exif[key] = value.toStdString();
    } catch (const std::exception &) {
        // A value the tag's type cannot take leaves the tag as it was.
    }
}

QString PhotoMetadata::note() const
{
    try {
        auto uc = d->exif.findKey(Exiv2::ExifKey(kUserComment));
        if (uc != d->exif.end()) {
            if (const auto *cv = dynamic_cast<const Exiv2::CommentValue *>(&uc->value())) {
                // comment() drops the character-set prefix and decodes UCS-2.
                const QString text = QString::fromStdString(cv->comment());
                if (!text.trimmed().isEmpty()) {
                    return text;
                }
            }
        }
        auto xd = d->xmp.findKey(Exiv2::XmpKey(kXmpDescription));
        if (xd != d->xmp.end()) {
            if (const auto *lv = dynamic_cast<const Exiv2::LangAltValue *>(&xd->value())) {
                auto it = lv->value_.find("x-default");
                const std::string text = it != lv->value_.end() ? it->second
                    : lv->value_.empty()                        ? std::string()
                                                                : lv->value_.begin()->second;
                if (!QString::fromStdString(text).trimmed().isEmpty()) {
                    return QString::fromStdString(text);
                }
            }
        }
        auto ic = d->iptc.findKey(Exiv2::IptcKey(kIptcCaption));
        if (ic != d->iptc.end()) {
            return QString::fromStdString(ic->toString());
        }
    } catch (const std::exception &) {
        // A value the library cannot read is no note.
    }
    return {};
}

void PhotoMetadata::setNote(const QString &text)
{
    try {
        // The EXIF comment names its character set; Unicode only where ASCII cannot hold it.
        bool ascii = true;
        for (QChar c : text) {
            ascii = ascii && c.unicode() < 0x80;
        }
        const std::string value =
            (ascii ? "charset=Ascii " : "charset=Unicode ") + text.toStdString();
        d->exif[kUserComment] = value;

        auto xd = d->xmp.findKey(Exiv2::XmpKey(kXmpDescription));
        if (xd != d->xmp.end()) {
            d->xmp.erase(xd);
        }
        auto ic = d->iptc.findKey(Exiv2::IptcKey(kIptcCaption));
        if (ic != d->iptc.end()) {
            d->iptc.erase(ic);
        }
        if (text.isEmpty()) {
            return;
        }
        Exiv2::LangAltValue lang;
        // The language is given explicitly so a note that itself starts with "lang=" stays text.
        lang.read("lang=\"x-default\" " + text.toStdString());
        d->xmp.add(Exiv2::XmpKey(kXmpDescription), &lang);
        d->iptc[kIptcCharset] = std::string("\x1b%G"); // UTF-8
        Exiv2::StringValue caption(utf8Within(text, kIptcCaptionBytes).toStdString());
        d->iptc.add(Exiv2::IptcKey(kIptcCaption), &caption);
    } catch (const std::exception &) {
        // The library refused a part of the note: the rest stays as set.
    }
}

Result<QByteArray> PhotoMetadata::writeInto(const QByteArray &photo) const
{
    QByteArray updated;
    try {
        auto image = openMemory(photo);
        image->setExifData(d->exif);
        image->setXmpData(d->xmp);
        image->setIptcData(d->iptc);
        image->writeMetadata();
        updated = ioBytes(image->io());
    } catch (const std::exception &e) {
        return libraryFailure(e);
    }
    if (updated.isEmpty()) {
        return Failure{FailureNumber::ImagingError, QStringLiteral("Empty result")};
    }
    return updated;
}

} // namespace ExivAdapter

namespace MetadataCarry {

using ExivAdapter::ioBytes;
using ExivAdapter::openMemory;
using ExivAdapter::setIfPresent;

namespace {

bool writable(const Exiv2::Image &image, Exiv2::MetadataId block)
{
    const Exiv2::AccessMode mode = image.checkMode(block);
    return mode == Exiv2::amWrite || mode == Exiv2::amReadWrite;
}

/// The colour profile and the picture's comment, which a new encoding does not have: a
/// turned copy that lost its profile would show other colours.
void carryProfileAndComment(Exiv2::Image &from, Exiv2::Image &to)
{
    // JPEG, PNG and TIFF all hold a profile (the library's access table does not list it).
    if (from.iccProfileDefined()) {
        const Exiv2::DataBuf *held = from.iccProfile();
        Exiv2::DataBuf profile(held->pData_, held->size_); // a copy: setIccProfile takes it over
        // Carried as it was, like a block-for-block turn keeps it.
        to.setIccProfile(profile, false);
    }
    if (!from.comment().empty() && to.comment().empty() && writable(to, Exiv2::mdComment)) {
        to.setComment(from.comment());
    }
}

} // namespace

Result<QByteArray> carry(const QByteArray &source, const QByteArray &target)
{
    try {
        auto from = openMemory(source);
        auto to = openMemory(target);
        Exiv2::ExifData exif = from->exifData();
        if (!exif.empty()) {
            Exiv2::ExifThumb(exif).erase();
            setIfPresent(exif, "Exif.Image.Orientation", 1);
            setIfPresent(exif, "Exif.Photo.PixelXDimension", to->pixelWidth());
            setIfPresent(exif, "Exif.Photo.PixelYDimension", to->pixelHeight());
        }
        Exiv2::XmpData xmp = from->xmpData();
        auto xo = xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
        if (xo != xmp.end()) {
            xo->setValue("1");
        }
        to->setExifData(exif);
        to->setXmpData(xmp);
        to->setIptcData(from->iptcData());
        carryProfileAndComment(*from, *to);
        to->writeMetadata();
        return ioBytes(to->io());
    } catch (const std::exception &e) {
        return ExivAdapter::libraryFailure(e);
    }
}

} // namespace MetadataCarry

namespace ExivAdapter {

std::optional<RawPreview> rawJpegPreview(const QString &path, int minLongSide)
{
    startLibrary();
    try {
        Exiv2::Image::AutoPtr image =
            Exiv2::ImageFactory::open(FileName::toBytes(path).toStdString());
        if (image.get() == nullptr) {
            return std::nullopt;
        }
        readPictureMetadata(*image);
        const Exiv2::PreviewManager previews(*image);
        // Listed smallest first.
        const Exiv2::PreviewPropertiesList list = previews.getPreviewProperties();
        const Exiv2::PreviewProperties *chosen = nullptr;
        const Exiv2::PreviewProperties *largest = nullptr;
        for (const Exiv2::PreviewProperties &p : list) {
            if (p.mimeType_ != "image/jpeg" || p.width_ == 0 || p.height_ == 0 || p.width_ > 65535
                || p.height_ > 65535) {
                continue;
            }
            largest = &p;
            if (!chosen && minLongSide > 0 && qMax(p.width_, p.height_) >= uint32_t(minLongSide)) {
                chosen = &p;
            }
        }
        if (!largest) {
            return std::nullopt;
        }
        if (!chosen) {
            chosen = largest;
        }
        const Exiv2::PreviewImage bytes = previews.getPreviewImage(*chosen);
        RawPreview out;
        out.preview.jpeg =
            QByteArray(reinterpret_cast<const char *>(bytes.pData()), qsizetype(bytes.size()));
        out.preview.size = QSize(int(chosen->width_), int(chosen->height_));
        out.largestSize = QSize(int(largest->width_), int(largest->height_));
        const Exiv2::ExifData &exif = image->exifData();
        const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (it != exif.end() && it->count() > 0) {
            const long o = it->toLong();
            out.orientation = o >= 1 && o <= 8 ? int(o) : 1;
        }
        return out;
    } catch (const std::exception &) {
        // Unreadable metadata: the RAW decoder is tried instead.
    }
    return std::nullopt;
}

} // namespace ExivAdapter
