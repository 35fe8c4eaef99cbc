/*
 * Reads a JPEG file's marker sections up to the start of scan and decodes its APP1 EXIF block, or
 * a TIFF file or window of one, into JpegExifData. DecodeExif walks the markers and ReadSection
 * reads each length-prefixed section. ProcessExif and DecodeTiff both build a Block and hand it to
 * DecodeBlock, which checks the byte order, magic number and first offset. ProcessExifDir then
 * walks the directories recursively through FollowLink, sharing a visited list and a depth limit.
 * Values spread over several directories collect in the Block and are combined after the walk: the
 * CCD width in DecodeBlock, the picture size in DecodeTiff.
 */
#include "media/JpegExifReader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

#include "platform/File.h"

namespace svo {

namespace {

// Marker codes.
constexpr int kSoi = 0xD8;
constexpr int kEoi = 0xD9;
constexpr int kSos = 0xDA;
constexpr int kApp0 = 0xE0;
constexpr int kApp1 = 0xE1;
constexpr int kCom = 0xFE;

// EXIF tags.
constexpr unsigned kTagNewSubfileType = 0x00FE;
constexpr unsigned kTagImageWidth = 0x0100;
constexpr unsigned kTagImageLength = 0x0101;
constexpr unsigned kTagMake = 0x010F;
constexpr unsigned kTagModel = 0x0110;
constexpr unsigned kTagOrientation = 0x0112;
constexpr unsigned kTagModifyDate = 0x0132;
constexpr unsigned kTagSubIfds = 0x014A;
constexpr unsigned kTagThumbnailOffset = 0x0201;
constexpr unsigned kTagThumbnailLength = 0x0202;
constexpr unsigned kTagExposureTime = 0x829A;
constexpr unsigned kTagFNumber = 0x829D;
constexpr unsigned kTagExifOffset = 0x8769;
constexpr unsigned kTagIsoEquivalent = 0x8827;
constexpr unsigned kTagExifVersion = 0x9000;
constexpr unsigned kTagDateTimeOriginal = 0x9003;
constexpr unsigned kTagDateTimeDigitized = 0x9004;
constexpr unsigned kTagFlash = 0x9209;
constexpr unsigned kTagFocalLength = 0x920A;
constexpr unsigned kTagExifImageWidth = 0xA002;
constexpr unsigned kTagExifImageHeight = 0xA003;
constexpr unsigned kTagInteropOffset = 0xA005;
constexpr unsigned kTagFocalPlaneXRes = 0xA20E;
constexpr unsigned kTagFocalPlaneUnits = 0xA210;

// Bytes per component of the formats 1 to 12.
constexpr unsigned kFormatSizes[] = {1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
// Format codes start at 1, so a code indexes kFormatSizes at code - 1. FmtIfd is 13 and lies past
// the table, so its size of 4 is taken separately.
constexpr unsigned kFormatNumbers = 12;
enum Format : unsigned {
    FmtByte = 1,
    FmtString,
    FmtUShort,
    FmtULong,
    FmtURational,
    FmtSByte,
    FmtUndefined,
    FmtSShort,
    FmtSLong,
    FmtSRational,
    FmtSingle,
    FmtDouble,
    FmtIfd, // a directory offset, as TIFF writers may type links; 4 bytes
};

// Magic numbers after the byte-order mark: TIFF's own, and those of the
// raw formats that are TIFF files under another number.
constexpr unsigned kTiffMagic = 42;
constexpr unsigned kOrfMagic = 0x4F52;    // "RO"
constexpr unsigned kOrfOldMagic = 0x5352; // "RS"
constexpr unsigned kRw2Magic = 0x55;

// A raw file names a handful of image sub-directories; more are damage.
constexpr std::uint32_t kMaxSubIfds = 16;

// Sub-directories nest only a few levels in real files; deeper chains are
// damage and are not followed.
constexpr int kMaxDirDepth = 32;

// In the JPEG standard, 0xC4, 0xC8 and 0xCC are Huffman tables, a reserved code and arithmetic
// conditioning, not frame headers.
bool IsSofMarker(int code) {
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// Copies at most max bytes of a value text, stopping at a zero byte; the
// rest of the field stays zero.
template <std::size_t N>
void CopyText(char (&field)[N], const unsigned char* value, std::uint64_t byteCount, std::size_t max) {
    static_assert(N > 0);
    std::memset(field, 0, N);
    // n is the least of the value's byte count, max and N - 1, so the field's last byte always
    // stays zero. For example, byteCount 10 with max 19 copies at most 10 bytes, fewer if a zero
    // byte comes first.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(byteCount, std::min(max, N - 1)));
    for (std::size_t i = 0; i < n && value[i] != 0; ++i) {
        field[i] = static_cast<char>(value[i]);
    }
}

// Whole numbers from values of any format; out-of-range values and NaN give 0
// instead of undefined conversions.
template <typename Int>
Int ToInt(double value) {
    // The negated test also sends NaN to 0, since every comparison with NaN is false. For example,
    // 3e9 into int32 gives 0, while 2.7 is truncated to 2.
    if (!(value >= static_cast<double>(std::numeric_limits<Int>::min()) &&
          value <= static_cast<double>(std::numeric_limits<Int>::max()))) {
        return 0;
    }
    return static_cast<Int>(value);
}

} // namespace

// The EXIF block being decoded: its bytes (from the byte-order mark on), its
// byte order and what the walk collects across directories.
struct CJpegExifReader::Block {
    // The bytes at hand: the whole block, or for a large TIFF file the
    // window of it that holds the directories. Offsets stay those of the
    // block; origin is the window's.
    Block(const unsigned char* bytes, std::uint32_t length, bool bigEndian, std::uint32_t offset = 0)
        : base(bytes), size(length), motorola(bigEndian), origin(offset) {}

    // The fields below are the bytes at hand, their count, whether they are big-endian, and the
    // block offset of the first of them.
    const unsigned char* base;
    std::uint32_t size;
    bool motorola;
    std::uint32_t origin;
    // TIFF rules rather than the JPEG EXIF ones: the first directory
    // anywhere, directory-typed links, image sub-directories.
    // The first eight bytes: byte-order mark, magic number, first offset.
    const unsigned char* header = nullptr;
    std::size_t headerSize = 0;
    bool tiff = false;
    bool collectImages = false;
    // The pictures a TIFF file describes, in walk order.
    struct Image {
        std::uint32_t subfileType = 0; // bit 0: a reduced-resolution copy
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };
    std::vector<Image> images;
    // These are gathered from whichever directory holds them and combined only after the whole
    // walk.
    double focalPlaneXRes = 0;
    double focalPlaneUnits = 0;
    std::uint32_t thumbnailOffset = 0;
    std::uint32_t thumbnailSize = 0;

    // Get16 and Get32 do no bounds check; callers test the range with Holds first.
    [[nodiscard]] unsigned Get16(std::uint32_t offset) const {
        const unsigned char* p = At(offset);
        // With motorola set, bytes 01 02 read as 0x0102; in Intel order they read as 0x0201.
        return motorola ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0];
    }
    [[nodiscard]] std::uint32_t Get32(std::uint32_t offset) const {
        const unsigned char* p = At(offset);
        return motorola ? (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                              (std::uint32_t{p[2]} << 8) | p[3]
                        : (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) |
                              (std::uint32_t{p[1]} << 8) | p[0];
    }
    // Offsets are block-relative, so the window's origin is subtracted. With origin 4096, offset
    // 4100 is base + 4.
    [[nodiscard]] const unsigned char* At(std::uint32_t offset) const { return base + (offset - origin); }
    // Whether [offset, offset + length) lies inside the bytes at hand.
    [[nodiscard]] bool Holds(std::uint64_t offset, std::uint64_t length) const {
        // The tests run in this order so that no sum can wrap. With origin 0 and size 100, offset
        // 96 holds length 4 but not length 5.
        return offset >= origin && offset - origin <= size && length <= size - (offset - origin);
    }

    // A numeric value of any format; 0 for texts and zero denominators.
    [[nodiscard]] double Number(std::uint32_t offset, unsigned format) const {
        switch (format) {
        case FmtByte:
        case FmtUndefined:
            return *At(offset);
        case FmtSByte:
            return static_cast<signed char>(*At(offset));
        case FmtUShort:
            return Get16(offset);
        case FmtSShort:
            return static_cast<std::int16_t>(Get16(offset));
        case FmtULong:
        case FmtIfd:
            return Get32(offset);
        case FmtSLong:
            return static_cast<std::int32_t>(Get32(offset));
        case FmtURational:
        case FmtSRational: {
            const std::uint32_t num = Get32(offset);
            const std::uint32_t den = Get32(offset + 4);
            if (den == 0) {
                return 0;
            }
            if (format == FmtSRational) {
                // Both parts are reinterpreted as signed 32-bit before dividing, so 0xFFFFFFFF / 2
                // gives -0.5.
                return static_cast<double>(static_cast<std::int32_t>(num)) / static_cast<std::int32_t>(den);
            }
            return static_cast<double>(num) / den;
        }
        case FmtSingle: {
            const std::uint32_t bits = Get32(offset);
            // The 32 bits are copied into a float rather than converted, which reinterprets them
            // as an IEEE single.
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return f;
        }
        case FmtDouble: {
            // In big-endian order the double's high word comes first, in little-endian order
            // second.
            const std::uint64_t hi = Get32(offset + (motorola ? 0 : 4));
            const std::uint64_t bits = (hi << 32) | Get32(offset + (motorola ? 4 : 0));
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        default:
            return 0;
        }
    }
};

// This reader fills a JpegExifData it owns; the other constructor fills the caller's, which must
// outlive the reader.
CJpegExifReader::CJpegExifReader()
    : m_pOwnData(std::make_unique<JpegExifData>()), m_pData(m_pOwnData.get()) {}

CJpegExifReader::CJpegExifReader(JpegExifData& data) : m_pData(&data) {}

CJpegExifReader::~CJpegExifReader() = default;

// The length is big-endian and counts its own two bytes. The bytes are kept at the front of
// m_data, so the payload starts at +2; a length of 16 gives 14 payload bytes.
bool CJpegExifReader::ReadSection(platform::InputFile& file, JpegSection& section) {
    unsigned char lengthBytes[2];
    if (file.Read(lengthBytes, 2) != 2) {
        Fail("Premature end of file?");
        return false;
    }
    const unsigned length = (lengthBytes[0] << 8) | lengthBytes[1];
    // Below 2, length - 2 would wrap around as a size_t.
    if (length < 2) {
        Fail("invalid marker");
        return false;
    }
    try {
        section.m_data.resize(length);
    } catch (const std::bad_alloc&) {
        Fail("Could not allocate memory");
        return false;
    }
    section.m_data[0] = lengthBytes[0];
    section.m_data[1] = lengthBytes[1];
    section.m_nSize = length;
    const std::size_t payload = length - 2;
    if (file.Read(section.m_data.data() + 2, payload) != static_cast<std::ptrdiff_t>(payload)) {
        Fail("Premature end of file?");
        return false;
    }
    return true;
}

bool CJpegExifReader::DecodeExif(platform::InputFile& file) {
    m_aSections.clear();
    m_strLastError.clear();
    JpegExifData& data = *m_pData;

    unsigned char soi[2];
    // A JPEG file must open with 0xFF followed by the start-of-image code.
    if (file.Read(soi, 2) != 2 || soi[0] != 0xFF || soi[1] != kSoi) {
        Fail("Not a JPEG file");
        return false;
    }
    bool haveComment = false;
    while (m_aSections.size() < kMaxSections) {
        // A marker is one or more 0xFF bytes, then its code.
        int code = -1;
        // Up to six 0xFF bytes may come before the code; a seventh 0xFF fails.
        for (int padding = 0;; ++padding) {
            unsigned char byte;
            if (file.Read(&byte, 1) != 1) {
                Fail("Premature end of file?");
                return false;
            }
            if (byte != 0xFF) {
                code = byte;
                break;
            }
            if (padding >= 6) {
                Fail("too many padding unsigned chars");
                return false;
            }
        }
        JpegSection section;
        section.m_nType = code;
        if (!ReadSection(file, section)) {
            return false;
        }
        const unsigned char* payload = section.m_data.data() + 2;
        const std::size_t payloadLength = section.m_data.size() - 2;

        // The payload holds precision, then height and width as big-endian words, then the
        // component count; three components mean colour.
        if (IsSofMarker(code)) {
            // A SOF section too short for its size fields gives no size.
            if (payloadLength >= 6) {
                data.m_nHeight = (payload[1] << 8) | payload[2];
                data.m_nWidth = (payload[3] << 8) | payload[4];
                data.m_bIsColor = payload[5] == 3;
            }
            // The process is recorded even when the section is too short for the sizes.
            data.m_nProcess = code;
        } else if (code == kEoi) {
            // An end-of-image marker before any scan means the file holds no picture.
            Fail("No image in jpeg!");
            return false;
        } else if (code == kSos) {
            m_aSections.push_back(std::move(section));
            return true;
        } else if (code == kApp0) {
            continue;
        } else if (code == kApp1) {
            if (payloadLength < 4 || std::memcmp(payload, "Exif", 4) != 0) {
                continue;
            }
            data.m_bIsExif = ProcessExif(payload, payloadLength);
        } else if (code == kCom) {
            // Only the first comment section is read; later ones are dropped entirely.
            if (haveComment) {
                continue;
            }
            haveComment = true;
            CopyText(data.m_szComment, payload, payloadLength, sizeof data.m_szComment - 1);
        }
        m_aSections.push_back(std::move(section));
    }
    // Reached only when kMaxSections sections were kept before any start of scan.
    Fail("Too many sections in jpg file");
    return false;
}

bool CJpegExifReader::ProcessExif(const unsigned char* payload, std::size_t length) {
    std::memset(m_pData->m_szComment, 0, sizeof m_pData->m_szComment);
    if (length < 6 || std::memcmp(payload, "Exif\0\0", 6) != 0) {
        // On a bad header the flash value and EXIF width are reset as DecodeBlock would reset
        // them, so stale values from an earlier block do not remain.
        m_pData->m_nFlash = -1;
        m_nExifImageWidth = 0;
        Fail("Incorrect Exif header");
        return false;
    }
    // The block starts after the six header bytes, so every offset counts from the byte-order
    // mark. Its byte order is set later in DecodeBlock.
    Block block{payload + 6, static_cast<std::uint32_t>(std::min<std::size_t>(length - 6, UINT32_MAX)),
                false};
    block.header = block.base;
    block.headerSize = block.size;
    return DecodeBlock(block);
}

// The whole buffer serves as both the header and the window, with origin 0.
bool CJpegExifReader::DecodeTiff(const unsigned char* data, std::size_t size, TiffUse use) {
    return DecodeTiff(data, size, data, size, 0, use);
}

bool CJpegExifReader::DecodeTiff(const unsigned char* header, std::size_t headerSize,
                                 const unsigned char* window, std::size_t windowSize,
                                 std::uint32_t windowOffset, TiffUse use) {
    m_strLastError.clear();
    // The window size is capped so that origin + size still fits in 32 bits.
    Block block{window,
                static_cast<std::uint32_t>(std::min<std::size_t>(windowSize, UINT32_MAX - windowOffset)),
                false, windowOffset};
    block.header = header;
    block.headerSize = headerSize;
    block.tiff = true;
    block.collectImages = use == TiffUse::TiffFile;
    const bool ok = DecodeBlock(block);
    // m_bIsExif reports whether the TIFF walk succeeded, whatever it held before.
    m_pData->m_bIsExif = ok;
    if (block.collectImages) {
        // The full-resolution picture: the first one not marked as a reduced
        // copy, else the first directory's.
        const auto full =
            std::find_if(block.images.begin(), block.images.end(), [](const Block::Image& image) {
                // With images {1, 160, 120} and {0, 6000, 4000}, the second is chosen: bit 0 of
                // the first marks it as reduced.
                return (image.subfileType & 1) == 0 && image.width != 0 && image.height != 0;
            });
        const Block::Image* chosen = full != block.images.end() ? &*full
                                     : block.images.empty()     ? nullptr
                                                                : &block.images.front();
        if (chosen) {
            m_pData->m_nWidth = ToInt<std::int32_t>(chosen->width);
            m_pData->m_nHeight = ToInt<std::int32_t>(chosen->height);
        }
    }
    return ok;
}

bool CJpegExifReader::DecodeBlock(Block& block) {
    JpegExifData& data = *m_pData;
    data.m_nFlash = -1;
    m_nExifImageWidth = 0;

    const unsigned char* mark = block.header;
    // "II" means little-endian and "MM" big-endian; anything else fails.
    if (block.headerSize < 2 || !((mark[0] == 'I' && mark[1] == 'I') || (mark[0] == 'M' && mark[1] == 'M'))) {
        Fail("Invalid Exif alignment marker.");
        return false;
    }
    m_bMotorolaOrder = mark[0] == 'M';
    block.motorola = m_bMotorolaOrder;
    // The header is read as a block of its own: a window need not hold it.
    const Block head{block.header, static_cast<std::uint32_t>(std::min<std::size_t>(block.headerSize, 8)),
                     block.motorola};
    const unsigned magic = head.Holds(2, 2) ? head.Get16(2) : 0;
    // Plain TIFF's 42 is accepted everywhere; the raw magics only in TIFF mode.
    if (magic != kTiffMagic &&
        !(block.tiff && (magic == kOrfMagic || magic == kOrfOldMagic || magic == kRw2Magic))) {
        Fail("Invalid Exif start (1)");
        return false;
    }
    const std::uint32_t firstOffset = head.Holds(4, 4) ? head.Get32(4) : 0;
    // The first directory must lie past the eight header bytes. In a JPEG EXIF block it must also
    // lie within 16 bytes; in TIFF mode it may be anywhere inside the window.
    if (firstOffset < 8 || (block.tiff ? !block.Holds(firstOffset, 2) : firstOffset > 16)) {
        Fail("Suspicious offset of first IFD value");
        return false;
    }
    // One visited list serves the whole walk, so a directory reached by two links is walked once.
    std::vector<std::uint32_t> visited;
    if (!ProcessExifDir(block, firstOffset, Dir::First, 0, visited)) {
        return false;
    }
    // focalPlaneUnits holds millimetres per unit. For example, 3000 pixels × 25.4 / 4000 per inch
    // gives a CCD width of 19.05 mm. Without a units tag the result is 0.
    if (block.focalPlaneXRes != 0 && m_nExifImageWidth != 0) {
        data.m_dCcdWidth = m_nExifImageWidth * block.focalPlaneUnits / block.focalPlaneXRes;
    }
    return true;
}

// FollowLink fails only for an offset outside the bytes at hand; the linked directory's own result
// is ignored.
bool CJpegExifReader::FollowLink(Block& block, std::uint32_t offset, Dir kind, int depth,
                                 std::vector<std::uint32_t>& visited) {
    if (!block.Holds(offset, 1)) {
        Fail("Illegal subdirectory link");
        return false;
    }
    // A damaged linked directory ends only its own walk.
    ProcessExifDir(block, offset, kind, depth + 1, visited);
    return true;
}

bool CJpegExifReader::ProcessExifDir(Block& block, std::uint32_t dirStart, Dir kind, int depth,
                                     std::vector<std::uint32_t>& visited) {
    // A directory seen before (a link back, a cycle) is not walked again.
    if (depth > kMaxDirDepth || std::find(visited.begin(), visited.end(), dirStart) != visited.end()) {
        return true;
    }
    visited.push_back(dirStart);
    JpegExifData& data = *m_pData;

    // The entry count is read only after its two bytes are known to be present. The 64-bit product
    // keeps count × 12 from wrapping; 5 entries need 60 bytes after the count.
    if (!block.Holds(dirStart, 2) || !block.Holds(dirStart + 2ull, block.Get16(dirStart) * 12ull)) {
        Fail("Illegally sized directory");
        return false;
    }
    const unsigned entries = block.Get16(dirStart);
    // The picture this directory describes, when the walk collects them (an
    // index: nested walks may grow the list).
    std::optional<std::size_t> image;
    // The picture's slot is taken before the entries are read and kept as an index, because nested
    // walks may reallocate the list.
    if (block.collectImages && kind != Dir::Other) {
        image = block.images.size();
        block.images.emplace_back();
    }
    for (unsigned i = 0; i < entries; ++i) {
        const std::uint32_t entry = dirStart + 2 + 12 * i;
        const unsigned tag = block.Get16(entry);
        const unsigned format = block.Get16(entry + 2);
        const std::uint32_t components = block.Get32(entry + 4);
        // Code 13 is accepted only in TIFF mode.
        const bool known = format >= 1 && (format <= kFormatNumbers || (block.tiff && format == FmtIfd));
        if (!known) {
            Fail("Illegal format code in EXIF dir");
            return false;
        }
        const unsigned formatSize = format == FmtIfd ? 4 : kFormatSizes[format - 1];
        // Computed in 64 bits: up to 2^32 - 1 components of 8 bytes each would overflow 32 bits.
        const std::uint64_t byteCount = std::uint64_t{components} * formatSize;
        std::uint32_t valueOffset = entry + 8;
        // Values of up to four bytes sit in the entry's last four bytes; longer ones, such as a
        // 20-byte date, sit at the offset stored there.
        if (byteCount > 4) {
            valueOffset = block.Get32(entry + 8);
            if (!block.Holds(valueOffset, byteCount)) {
                Fail("Illegal pointer offset value in EXIF.");
                return false;
            }
        }
        const unsigned char* value = block.At(valueOffset);
        // Numbers need their bytes; a zero count holds none.
        const bool hasNumber = byteCount >= formatSize;
        const double number = hasNumber ? block.Number(valueOffset, format) : 0;

        switch (tag) {
        case kTagMake:
            CopyText(data.m_szCameraMake, value, byteCount, 31);
            break;
        case kTagModel:
            CopyText(data.m_szCameraModel, value, byteCount, 39);
            break;
        case kTagDateTimeOriginal:
            CopyText(data.m_szDateTime, value, byteCount, 19);
            break;
        case kTagDateTimeDigitized:
            CopyText(data.m_szDateTimeDigitized, value, byteCount, 19);
            break;
        case kTagModifyDate:
            CopyText(data.m_szDateTimeModified, value, byteCount, 19);
            break;
        case kTagExifVersion:
            CopyText(data.m_szVersion, value, byteCount, 4);
            break;
        case kTagExifOffset:
        case kTagInteropOffset: {
            // The link is read straight from the entry and walked as Other, so it adds no picture.
            if (!FollowLink(block, block.Get32(entry + 8), Dir::Other, depth, visited)) {
                return false;
            }
            break;
        }
        case kTagSubIfds:
            // The full-size picture of a raw file often sits in one of these.
            if (block.collectImages && kind == Dir::First && (format == FmtULong || format == FmtIfd)) {
                for (std::uint32_t k = 0; k < std::min(components, kMaxSubIfds); ++k) {
                    FollowLink(block, block.Get32(valueOffset + 4 * k), Dir::Image, depth, visited);
                }
            }
            break;
        case kTagNewSubfileType:
        case kTagImageWidth:
        case kTagImageLength:
            if (image) {
                Block::Image& described = block.images[*image];
                // The conditional picks which field of the picture receives the value.
                const auto n = ToInt<std::uint32_t>(number);
                (tag == kTagNewSubfileType ? described.subfileType
                 : tag == kTagImageWidth   ? described.width
                                           : described.height) = n;
            }
            break;
        case kTagExifImageWidth:
        case kTagExifImageHeight:
            // The larger of the EXIF width and height is kept, and it feeds the CCD width.
            m_nExifImageWidth = std::max(m_nExifImageWidth, ToInt<std::uint32_t>(number));
            break;
        case kTagOrientation:
            data.m_nOrientation = ToInt<std::int32_t>(number);
            break;
        case kTagExposureTime:
            data.m_dExposureTime = number;
            break;
        case kTagFNumber:
            data.m_dApertureFNumber = number;
            break;
        case kTagIsoEquivalent:
            data.m_nIsoEquivalent = ToInt<std::int32_t>(number);
            break;
        case kTagFlash:
            data.m_nFlash = ToInt<std::int32_t>(number);
            break;
        case kTagFocalLength:
            data.m_dFocalLength = number;
            break;
        case kTagFocalPlaneXRes:
            block.focalPlaneXRes = number;
            break;
        case kTagFocalPlaneUnits:
            // Resolution unit: inch, inch, centimetre, millimetre, micrometre.
            switch (ToInt<int>(number)) {
            case 1:
            case 2:
                block.focalPlaneUnits = 25.4;
                break;
            case 3:
                block.focalPlaneUnits = 10;
                break;
            case 4:
                block.focalPlaneUnits = 1;
                break;
            case 5:
                block.focalPlaneUnits = 0.001;
                break;
            default:
                break;
            }
            break;
        case kTagThumbnailOffset:
            // Thumbnail offsets are block-relative, like every other offset here.
            block.thumbnailOffset = ToInt<std::uint32_t>(number);
            break;
        case kTagThumbnailLength:
            block.thumbnailSize = ToInt<std::uint32_t>(number);
            break;
        default:
            break;
        }
    }

    // The word after the entries links to the next directory; 0 ends the chain.
    const std::uint32_t nextAt = dirStart + 2 + 12 * entries;
    if (block.Holds(nextAt, 4)) {
        const std::uint32_t next = block.Get32(nextAt);
        // The next directory is walked as Other, so in a TIFF file it adds no picture to the list.
        if (next != 0 && !FollowLink(block, next, Dir::Other, depth, visited)) {
            return false;
        }
    }

    // This check runs after every directory, since offset and length may come from different
    // entries. A thumbnail is recorded only when both are set and lie inside the bytes at hand.
    if (block.thumbnailOffset != 0 && block.thumbnailSize != 0 &&
        block.Holds(block.thumbnailOffset, block.thumbnailSize)) {
        data.m_nThumbnailOffset = block.thumbnailOffset;
        data.m_nThumbnailSize = block.thumbnailSize;
    }
    return true;
}

} // namespace svo
