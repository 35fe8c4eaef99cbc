#pragma once

// The marker sections at the head of a JPEG file, up to the start of the
// compressed image data, and the EXIF block of its APP1 section. The same
// directory walk reads TIFF files and the TIFF-shaped EXIF blocks other
// photo formats carry. Texts stay the file's bytes; whoever shows them
// chooses the character set.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace svo {

namespace platform {
class InputFile;
}

// What the reader found. Byte texts are NUL-terminated and cut to their
// buffer; numbers are 0 when the file holds none.
struct JpegExifData {
    char m_szVersion[5] = {};            // EXIF tag 0x9000
    char m_szCameraMake[32] = {};        // 0x010F
    char m_szCameraModel[40] = {};       // 0x0110
    char m_szDateTime[20] = {};          // 0x9003, the moment of the shot: YYYY:MM:DD HH:MM:SS
    char m_szDateTimeDigitized[20] = {}; // 0x9004, when the picture was stored
    char m_szDateTimeModified[20] = {};  // 0x0132, when the file was last changed
    std::int32_t m_nHeight = 0;          // from the SOF section, not from EXIF
    std::int32_t m_nWidth = 0;
    std::int32_t m_bIsColor = 0; // the SOF section declares 3 components
    std::int32_t m_nProcess = 0; // the SOF marker code
    bool m_bIsExif = false;      // the last EXIF block decoded cleanly
    std::int32_t m_nOrientation = 0;
    std::int32_t m_nFlash = -1; // -1: no flash tag
    std::int32_t m_nIsoEquivalent = 0;
    double m_dExposureTime = 0;
    double m_dApertureFNumber = 0;
    double m_dFocalLength = 0;
    double m_dCcdWidth = 0;      // sensor width in mm from image size and focal-plane resolution
    char m_szComment[2000] = {}; // the first COM section
    // Location of the embedded thumbnail inside the EXIF block (offset from
    // its byte-order mark); 0 when there is none.
    std::uint32_t m_nThumbnailOffset = 0;
    std::uint32_t m_nThumbnailSize = 0;

    bool operator==(const JpegExifData&) const = default;
};

// One marker section kept in memory: the two length bytes, then the payload.
struct JpegSection {
    std::vector<unsigned char> m_data;
    int m_nType = 0;
    unsigned m_nSize = 0;
};

class CJpegExifReader {
public:
    // Fills a record of its own.
    CJpegExifReader();
    // Fills the caller's record, which must outlive the reader.
    explicit CJpegExifReader(JpegExifData& data);
    virtual ~CJpegExifReader();
    CJpegExifReader(const CJpegExifReader&) = delete;
    CJpegExifReader& operator=(const CJpegExifReader&) = delete;

    // Scans an open file from its start. True when the scan reached the
    // start of the compressed image data; the record holds whatever was
    // decoded before the result was decided. The reason for false is the
    // last error.
    bool DecodeExif(platform::InputFile& file);

    // What a TIFF-shaped block is read for.
    enum class TiffUse {
        ExifBlock, // the EXIF block of a PNG, WebP or HEIF file: the image's size is the container's
        TiffFile,  // a whole TIFF or TIFF-based raw file: its main image gives the size too
    };
    // Decodes a block that begins with a byte-order mark ("II" or "MM"). The
    // first directory may lie anywhere in the block, as TIFF writers put it,
    // and the raw variants' magic numbers are taken besides 42. True when the
    // block decoded cleanly; the record keeps what was read before a fault.
    bool DecodeTiff(const unsigned char* block, std::size_t size, TiffUse use);
    // The same for a block of which only a window is at hand: its first
    // bytes (the header) and the bytes from windowOffset on. What lies
    // outside the window counts as missing.
    bool DecodeTiff(const unsigned char* header, std::size_t headerSize, const unsigned char* window,
                    std::size_t windowSize, std::uint32_t windowOffset, TiffUse use);

    [[nodiscard]] const JpegExifData& GetData() const { return *m_pData; }
    [[nodiscard]] const std::string& GetLastError() const { return m_strLastError; }
    [[nodiscard]] const std::vector<JpegSection>& GetSections() const { return m_aSections; }

    static constexpr std::size_t kMaxSections = 20;

private:
    struct Block;
    // Which directory a walk is in: only the first one and its image
    // sub-directories describe the pictures of a TIFF file.
    enum class Dir { First, Image, Other };

    bool ReadSection(platform::InputFile& file, JpegSection& section);
    bool ProcessExif(const unsigned char* payload, std::size_t length);
    // The header checks and the walk from the first directory.
    bool DecodeBlock(Block& block);
    bool ProcessExifDir(Block& block, std::uint32_t dirStart, Dir kind, int depth,
                        std::vector<std::uint32_t>& visited);
    // Walks the directory a link names; false when it points outside the block.
    bool FollowLink(Block& block, std::uint32_t offset, Dir kind, int depth,
                    std::vector<std::uint32_t>& visited);
    void Fail(const char* text) { m_strLastError = text; }

    std::unique_ptr<JpegExifData> m_pOwnData;
    JpegExifData* m_pData;
    std::string m_strLastError;
    bool m_bMotorolaOrder = false;
    std::uint32_t m_nExifImageWidth = 0;
    std::vector<JpegSection> m_aSections;
};

} // namespace svo
