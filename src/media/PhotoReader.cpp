#include "media/PhotoReader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <libheif/heif.h>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "media/JpegExifReader.h"
#include "platform/File.h"
#include "platform/Text.h"

namespace svo {

namespace {

// An EXIF block is a few kilobytes, maker notes and all; a larger one is not
// read, so a hostile length never turns into a large allocation.
constexpr std::uint32_t kMaxExifBytes = 4u << 20;
// The part of a large TIFF file read for its directories.
constexpr std::uint64_t kTiffWindow = 1u << 20;
// Chunk lists longer than this are damage (or not worth walking).
constexpr int kMaxChunks = 100000;

using Bytes = std::vector<unsigned char>;

std::uint32_t Be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint32_t Le32(const unsigned char* p) {
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}
std::uint32_t Le24(const unsigned char* p) {
    return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

bool ReadExactly(platform::InputFile& file, std::uint64_t offset, void* buffer, std::size_t count) {
    return file.ReadAt(offset, buffer, count) == static_cast<std::ptrdiff_t>(count);
}

// count bytes from offset, or nothing when they are not all there.
bool ReadBytes(platform::InputFile& file, std::uint64_t offset, std::uint64_t count, Bytes& out) {
    if (count > kMaxExifBytes || offset > file.Size() || count > file.Size() - offset) {
        return false;
    }
    try {
        out.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return ReadExactly(file, offset, out.data(), out.size());
}

void SetSize(JpegExifData& data, std::uint64_t width, std::uint64_t height) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    data.m_nWidth = static_cast<std::int32_t>(std::min(width, kMax));
    data.m_nHeight = static_cast<std::int32_t>(std::min(height, kMax));
}

// An EXIF block as PNG, WebP and HEIF carry it: the TIFF structure, which
// some writers put behind the "Exif\0\0" header of the JPEG segment.
void DecodeExifBlock(const unsigned char* block, std::size_t size, JpegExifData& data) {
    if (size >= 6 && std::memcmp(block, "Exif\0\0", 6) == 0) {
        block += 6;
        size -= 6;
    }
    CJpegExifReader reader(data);
    reader.DecodeTiff(block, size, CJpegExifReader::TiffUse::ExifBlock);
}

bool ReadJpeg(platform::InputFile& file, JpegExifData& data) {
    CJpegExifReader reader(data);
    return reader.DecodeExif(file);
}

// The header and the directories; a file larger than the window is read
// around its first directory, which writers put at the start (raw formats)
// or after the image data (TIFF writers that stream the pixels first).
bool ReadTiff(platform::InputFile& file, JpegExifData& data) {
    std::array<unsigned char, 8> header{};
    if (!ReadExactly(file, 0, header.data(), header.size())) {
        return false;
    }
    const bool motorola = header[0] == 'M';
    const std::uint32_t first = motorola ? Be32(&header[4]) : Le32(&header[4]);
    const std::uint64_t size = file.Size();
    const std::uint64_t length = std::min(size, kTiffWindow);
    std::uint64_t start = 0;
    if (size > kTiffWindow && first > kTiffWindow - (64u << 10)) {
        start = std::min<std::uint64_t>(first - kTiffWindow / 4, size - kTiffWindow);
    }
    Bytes window(static_cast<std::size_t>(length));
    if (!ReadExactly(file, start, window.data(), window.size())) {
        return false;
    }
    CJpegExifReader reader(data);
    return reader.DecodeTiff(header.data(), header.size(), window.data(), window.size(),
                             static_cast<std::uint32_t>(start), CJpegExifReader::TiffUse::TiffFile);
}

// Chunks of length, type, data and CRC; the size in the IHDR chunk that must
// come first, the EXIF block in the eXIf chunk.
bool ReadPng(platform::InputFile& file, JpegExifData& data) {
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char signature[8];
    if (!ReadExactly(file, 0, signature, 8) || std::memcmp(signature, kSignature, 8) != 0) {
        return false;
    }
    bool haveHeader = false;
    bool haveExif = false;
    std::uint64_t pos = 8;
    for (int chunk = 0; chunk < kMaxChunks; ++chunk) {
        unsigned char head[8];
        if (!ReadExactly(file, pos, head, 8)) {
            break;
        }
        const std::uint32_t length = Be32(head);
        const std::uint64_t dataAt = pos + 8;
        if (length > file.Size() - dataAt) {
            break; // a cut-off chunk ends the scan
        }
        if (std::memcmp(head + 4, "IHDR", 4) == 0 && chunk == 0 && length >= 8) {
            unsigned char size[8];
            if (!ReadExactly(file, dataAt, size, 8)) {
                break;
            }
            SetSize(data, Be32(size), Be32(size + 4));
            haveHeader = true;
        } else if (chunk == 0) {
            return false;
        } else if (std::memcmp(head + 4, "eXIf", 4) == 0 && !haveExif) {
            Bytes block;
            if (ReadBytes(file, dataAt, length, block)) {
                DecodeExifBlock(block.data(), block.size(), data);
                haveExif = true;
            }
        } else if (std::memcmp(head + 4, "IEND", 4) == 0) {
            break;
        }
        pos = dataAt + length + 4;
    }
    return haveHeader;
}

// RIFF chunks of type, little-endian length and data padded to an even
// length. The canvas size of VP8X wins over the frame size of a simple file.
bool ReadWebP(platform::InputFile& file, JpegExifData& data) {
    unsigned char head[12];
    if (!ReadExactly(file, 0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WEBP", 4) != 0) {
        return false;
    }
    const std::uint64_t end = std::min<std::uint64_t>(file.Size(), 8ull + Le32(head + 4));
    bool haveCanvas = false;
    bool haveSize = false;
    bool haveExif = false;
    std::uint64_t pos = 12;
    for (int chunk = 0; chunk < kMaxChunks && pos + 8 <= end; ++chunk) {
        unsigned char chunkHead[8];
        if (!ReadExactly(file, pos, chunkHead, 8)) {
            break;
        }
        const std::uint32_t length = Le32(chunkHead + 4);
        const std::uint64_t dataAt = pos + 8;
        if (length > end - dataAt) {
            break;
        }
        const unsigned char* type = chunkHead;
        unsigned char frame[10];
        if (std::memcmp(type, "VP8X", 4) == 0 && length >= 10 && ReadExactly(file, dataAt, frame, 10)) {
            SetSize(data, Le24(frame + 4) + 1ull, Le24(frame + 7) + 1ull);
            haveCanvas = haveSize = true;
        } else if (std::memcmp(type, "VP8 ", 4) == 0 && !haveCanvas && length >= 10 &&
                   ReadExactly(file, dataAt, frame, 10) && frame[3] == 0x9D && frame[4] == 0x01 &&
                   frame[5] == 0x2A) {
            SetSize(data, ((frame[7] << 8) | frame[6]) & 0x3FFF, ((frame[9] << 8) | frame[8]) & 0x3FFF);
            haveSize = true;
        } else if (std::memcmp(type, "VP8L", 4) == 0 && !haveCanvas && length >= 5 &&
                   ReadExactly(file, dataAt, frame, 5) && frame[0] == 0x2F) {
            const std::uint32_t bits = Le32(frame + 1);
            SetSize(data, (bits & 0x3FFF) + 1ull, ((bits >> 14) & 0x3FFF) + 1ull);
            haveSize = true;
        } else if (std::memcmp(type, "EXIF", 4) == 0 && !haveExif) {
            Bytes block;
            if (ReadBytes(file, dataAt, length, block)) {
                DecodeExifBlock(block.data(), block.size(), data);
                haveExif = true;
            }
        }
        pos = dataAt + length + (length & 1);
    }
    return haveSize || haveExif;
}

// libheif reads through the open file, so it refuses what InputFile refuses.
// While it parses the file's structure, the library version at hand also
// reads the primary picture's compressed data, which it does not need for
// that: reads that large are answered with zero bytes instead of the disk's
// (a parse that fails then is repeated with the real bytes). The EXIF item
// is read after the parse, always from the file.
struct HeifSource {
    // Structure boxes and the items read during the parse (grid layouts) are
    // far smaller.
    static constexpr std::size_t kLargeRead = 256u << 10;

    platform::InputFile& file;
    bool skipLargeReads = false;
    std::uint64_t position = 0;

    static HeifSource& Of(void* userdata) { return *static_cast<HeifSource*>(userdata); }
    static std::int64_t GetPosition(void* userdata) {
        return static_cast<std::int64_t>(Of(userdata).position);
    }
    static int Read(void* buffer, std::size_t size, void* userdata) {
        HeifSource& source = Of(userdata);
        if (size > source.file.Size() - std::min(source.file.Size(), source.position)) {
            return 1;
        }
        if (source.skipLargeReads && size > kLargeRead) {
            std::memset(buffer, 0, size);
        } else if (!ReadExactly(source.file, source.position, buffer, size)) {
            return 1;
        }
        source.position += size;
        return 0;
    }
    static int Seek(std::int64_t position, void* userdata) {
        HeifSource& source = Of(userdata);
        if (position < 0 || static_cast<std::uint64_t>(position) > source.file.Size()) {
            return 1;
        }
        source.position = static_cast<std::uint64_t>(position);
        return 0;
    }
    static heif_reader_grow_status WaitForFileSize(std::int64_t target, void* userdata) {
        return target >= 0 && static_cast<std::uint64_t>(target) <= Of(userdata).file.Size()
                   ? heif_reader_grow_status_size_reached
                   : heif_reader_grow_status_size_beyond_eof;
    }
};

bool ReadHeif(platform::InputFile& file, JpegExifData& data) {
    heif_reader reader{};
    reader.reader_api_version = 1;
    reader.get_position = &HeifSource::GetPosition;
    reader.read = &HeifSource::Read;
    reader.seek = &HeifSource::Seek;
    reader.wait_for_file_size = &HeifSource::WaitForFileSize;
    HeifSource source{file};

    using Context = std::unique_ptr<heif_context, decltype(&heif_context_free)>;
    const auto parse = [&](bool skipLargeReads) {
        Context context(heif_context_alloc(), &heif_context_free);
        source.position = 0;
        source.skipLargeReads = skipLargeReads;
        if (context &&
            heif_context_read_from_reader(context.get(), &reader, &source, nullptr).code != heif_error_Ok) {
            context.reset();
        }
        source.skipLargeReads = false;
        return context;
    };
    Context context = parse(true);
    if (!context && file.Size() > HeifSource::kLargeRead) {
        context = parse(false);
    }
    if (!context) {
        return false;
    }
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok ||
        !rawHandle) {
        return false;
    }
    const std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(
        rawHandle, &heif_image_handle_release);
    // The stored size, before any rotation: the same as a JPEG's SOF size.
    SetSize(data, static_cast<std::uint64_t>(std::max(0, heif_image_handle_get_ispe_width(handle.get()))),
            static_cast<std::uint64_t>(std::max(0, heif_image_handle_get_ispe_height(handle.get()))));

    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), "Exif", &id, 1) != 1) {
        return true;
    }
    const std::size_t size = heif_image_handle_get_metadata_size(handle.get(), id);
    if (size < 4 || size > kMaxExifBytes) {
        return true;
    }
    Bytes block(size);
    if (heif_image_handle_get_metadata(handle.get(), id, block.data()).code != heif_error_Ok) {
        return true;
    }
    // The item begins with the offset of the TIFF header behind it.
    const std::uint32_t offset = Be32(block.data());
    if (offset <= size - 4) {
        DecodeExifBlock(block.data() + 4 + offset, size - 4 - offset, data);
    }
    return true;
}

} // namespace

PhotoFormat PhotoFormatOfExtension(std::string_view extension) {
    static constexpr std::pair<std::string_view, PhotoFormat> kExtensions[] = {
        {"jpg", PhotoFormat::Jpeg},  {"jpeg", PhotoFormat::Jpeg}, {"tif", PhotoFormat::Tiff},
        {"tiff", PhotoFormat::Tiff}, {"dng", PhotoFormat::Tiff},  {"cr2", PhotoFormat::Tiff},
        {"nef", PhotoFormat::Tiff},  {"arw", PhotoFormat::Tiff},  {"orf", PhotoFormat::Tiff},
        {"pef", PhotoFormat::Tiff},  {"rw2", PhotoFormat::Tiff},  {"png", PhotoFormat::Png},
        {"webp", PhotoFormat::WebP}, {"heic", PhotoFormat::Heif}, {"heif", PhotoFormat::Heif},
    };
    for (const auto& [name, format] : kExtensions) {
        if (text::EqualsNoCaseAscii(extension, name)) {
            return format;
        }
    }
    return PhotoFormat::None;
}

bool ReadPhoto(platform::InputFile& file, PhotoFormat format, JpegExifData& data) {
    switch (format) {
    case PhotoFormat::Jpeg:
        return ReadJpeg(file, data);
    case PhotoFormat::Tiff:
        return ReadTiff(file, data);
    case PhotoFormat::Png:
        return ReadPng(file, data);
    case PhotoFormat::WebP:
        return ReadWebP(file, data);
    case PhotoFormat::Heif:
        return ReadHeif(file, data);
    case PhotoFormat::None:
        break;
    }
    return false;
}

} // namespace svo
