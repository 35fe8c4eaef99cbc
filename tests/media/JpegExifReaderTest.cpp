/*
 * Tests CJpegExifReader on committed sample JPEGs, checking it against exiftool's reading of the
 * same files and against copies damaged at chosen bytes. The fixture writes each byte string to a
 * temporary file and decodes it through platform::InputFile, so the reader always reads a real
 * file. ExifMap and PadFirstDirectory walk the EXIF block on their own to find and rewrite
 * directories, entries and links in either byte order. ImageDataStart finds where the
 * start-of-scan header ends, and tests use it as the limit for truncation and for the bytes the
 * reader may read. A counting pread, installed through ScopedSysCalls, measures those reads.
 */
#include "media/JpegExifReader.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/File.h"
#include "platform/posix/Sys.h"
#include "support/MediaTools.h"
#include "support/TempDir.h"

namespace svo {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// At 45 characters this is longer than the 39 that AgreesWithExifTool expects the reader to keep
// for a model.
const std::string kLongModel = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghi"; // 45 characters

// The committed sample JPEGs: drawn by ImageMagick, tagged by exiftool.
class JpegExifReaderTest : public testing::Test {
protected:
    // The skip applies to every test in the fixture, including the tests that never call exiftool.
    void SetUp() override {
        if (!test::HaveTool("exiftool")) {
            GTEST_SKIP() << "exiftool is needed to tell what the samples hold";
        }
    }

    static std::string Sample(const char* name) { return test::MediaSamples() + "/" + name; }
    static std::string Bytes(const char* name) { return ReadFile(Sample(name)); }

    // Decodes the bytes from a real file.
    bool Decode(const std::string& bytes, CJpegExifReader& reader) {
        // Every call writes to the same path and overwrites the previous bytes. A failed Open is
        // only an EXPECT, so decoding still runs.
        const std::string path = m_work / "x.jpg";
        WriteFile(path, bytes);
        platform::InputFile file;
        int error = 0;
        EXPECT_TRUE(file.Open(path, error));
        return reader.DecodeExif(file);
    }

    // A new fixture is built for each test, so each test gets its own work directory.
    TempDir m_work{"jpegwork"};
};

// Offsets of the EXIF structures in a file, found by walking it independently
// of the reader, for patching damage into exiftool's output.
struct ExifMap {
    // This is a reference, so Put edits the caller's string, and the string must outlive the map.
    std::string& bytes;
    std::size_t block = 0; // file offset of the byte-order mark
    // The flag is true when the block starts with 'M', meaning big-endian; any other first byte is
    // read as little-endian.
    bool motorola = false;

    // The search finds the first six-byte identifier, and adding 6 moves block to the byte-order
    // mark that follows it.
    explicit ExifMap(std::string& b) : bytes(b) {
        block = bytes.find(std::string("Exif\0\0", 6));
        EXPECT_NE(block, std::string::npos);
        block += 6;
        motorola = bytes[block] == 'M';
    }
    unsigned char At(std::size_t offset) const { return static_cast<unsigned char>(bytes[offset]); }
    // Bytes are gathered most significant first: big-endian walks upward from offset and
    // little-endian walks downward. For example, bytes 12 34 read as 0x1234 in big-endian and
    // 0x3412 in little-endian.
    std::uint32_t Get(std::size_t offset, int size) const {
        std::uint32_t v = 0;
        for (int i = 0; i < size; ++i) {
            const std::size_t at = offset + static_cast<std::size_t>(motorola ? i : size - 1 - i);
            v = (v << 8) | At(at);
        }
        return v;
    }
    // This is the inverse of Get. Writing 0x1234 with size 2 stores 12 34 in big-endian and 34 12
    // in little-endian.
    void Put(std::size_t offset, int size, std::uint32_t value) {
        for (int i = 0; i < size; ++i) {
            const int shift = 8 * (motorola ? size - 1 - i : i);
            bytes[offset + static_cast<std::size_t>(i)] = static_cast<char>((value >> shift) & 0xFF);
        }
    }
    // Block offsets of the first directory and of the EXIF sub-directory.
    std::uint32_t Ifd0() const { return Get(block + 4, 4); }
    // Bytes 8 to 11 of the first directory's 0x8769 entry hold the sub-directory's block offset.
    std::uint32_t ExifIfd() const { return Get(Entry(Ifd0(), 0x8769) + 8, 4); }
    // File offset of a directory's entry for the tag.
    std::size_t Entry(std::uint32_t dir, unsigned tag) const {
        // A directory is a 2-byte count followed by 12-byte entries, each starting with its tag.
        // Entry 3 of a directory at 8 starts at block + 8 + 2 + 36. When no entry matches, the
        // test is marked failed and 0 is returned.
        const unsigned count = Get(block + dir, 2);
        for (unsigned i = 0; i < count; ++i) {
            const std::size_t entry = block + dir + 2 + 12 * i;
            if (Get(entry, 2) == tag) {
                return entry;
            }
        }
        ADD_FAILURE() << "no entry for tag " << tag;
        return 0;
    }
    // The 4-byte link to the next directory follows the last entry; with 5 entries it is at block
    // + dir + 62.
    std::size_t NextLink(std::uint32_t dir) const { return block + dir + 2 + 12 * Get(block + dir, 2); }
};

// Moves every directory of the block back by some bytes of padding and sets
// the first-directory offset to match, as a writer may lay a block out.
void PadFirstDirectory(std::string& bytes, std::uint32_t padding) {
    ExifMap map(bytes);
    // The table is indexed by an entry's format field. When count times that size exceeds 4, bytes
    // 8 to 11 of the entry hold an offset instead of the value, and that offset must be shifted
    // too.
    static constexpr unsigned kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    std::vector<std::size_t> links{map.block + 4}; // file offsets of 32-bit block offsets
    std::vector<std::uint32_t> dirs{map.Ifd0()};
    // The dirs list grows during the loop, so sub-directories and next directories are walked as
    // well. An index is used because push_back may reallocate the vector.
    for (std::size_t d = 0; d < dirs.size(); ++d) {
        const std::uint32_t dir = dirs[d];
        const unsigned count = map.Get(map.block + dir, 2);
        for (unsigned i = 0; i < count; ++i) {
            const std::size_t entry = map.block + dir + 2 + 12 * i;
            const unsigned tag = map.Get(entry, 2);
            // Both tags are treated as links: the directory they point to is queued, and the link
            // itself is shifted.
            if (tag == 0x8769 || tag == 0xA005) {
                dirs.push_back(map.Get(entry + 8, 4));
                links.push_back(entry + 8);
            } else if (map.Get(entry + 4, 4) * kSizes[map.Get(entry + 2, 2)] > 4) {
                links.push_back(entry + 8);
            }
        }
        const std::size_t next = map.NextLink(dir);
        if (map.Get(next, 4) != 0) {
            dirs.push_back(map.Get(next, 4));
            links.push_back(next);
        }
    }
    // Each collected offset grows by padding. With padding 8, a first directory at 8 moves to 16,
    // and so does every value stored out of line.
    for (std::size_t at : links) {
        map.Put(at, 4, map.Get(at, 4) + padding);
    }
    // Zeros are inserted right after the 8-byte header, so everything after it moves by padding
    // and matches the shifted offsets.
    bytes.insert(map.block + 8, padding, '\0');
    // The segment's 2-byte big-endian length sits 8 bytes before the mark, ahead of the six-byte
    // identifier. For example, 0x1234 plus 8 becomes 0x123C, and it stays big-endian whatever the
    // EXIF byte order.
    const std::size_t lengthAt = map.block - 8;
    const unsigned length = (static_cast<unsigned char>(bytes[lengthAt]) << 8) +
                            static_cast<unsigned char>(bytes[lengthAt + 1]) + padding;
    bytes[lengthAt] = static_cast<char>(length >> 8);
    bytes[lengthAt + 1] = static_cast<char>(length & 0xFF);
}

// End of the start-of-scan header: where the image data begins.
std::size_t ImageDataStart(const std::string& bytes) {
    // Position 2 skips the start-of-image marker. Each segment's length counts its own two bytes,
    // so a length of 16 at position 2 puts the next marker at 20.
    std::size_t pos = 2;
    while (pos + 4 <= bytes.size()) {
        const auto code = static_cast<unsigned char>(bytes[pos + 1]);
        const std::size_t length =
            (static_cast<unsigned char>(bytes[pos + 2]) << 8) | static_cast<unsigned char>(bytes[pos + 3]);
        pos += 2 + length;
        if (code == 0xDA) {
            return pos;
        }
    }
    ADD_FAILURE() << "no start of scan";
    return 0;
}

TEST_F(JpegExifReaderTest, AgreesWithExifTool) {
    struct Case {
        const char* file;
        bool exif;
    };
    // plain.jpg decodes successfully but carries no EXIF, so m_bIsExif is expected false while
    // DecodeExif still returns true.
    const Case cases[] = {
        {"mm.jpg", true},        {"ii.jpg", true},     {"modifydate.jpg", true},
        {"longmodel.jpg", true}, {"plain.jpg", false}, {"noisy-tagged.jpg", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = Sample(c.file);
        CJpegExifReader reader;
        platform::InputFile file;
        int error = 0;
        ASSERT_TRUE(file.Open(path, error));
        ASSERT_TRUE(reader.DecodeExif(file)) << reader.GetLastError();
        const JpegExifData& data = reader.GetData();
        const std::vector<std::string> expected =
            test::ExifToolRead(path, {"Make", "Model", "DateTimeOriginal", "File:ImageWidth",
                                      "File:ImageHeight", "File:ColorComponents"});
        EXPECT_EQ(data.m_bIsExif, c.exif);
        // Make is expected cut to 31 characters and model to 39. The date is compared whole, and
        // colour means exactly three components.
        EXPECT_EQ(data.m_szCameraMake, expected[0].substr(0, 31));
        EXPECT_EQ(data.m_szCameraModel, expected[1].substr(0, 39));
        EXPECT_EQ(data.m_szDateTime, expected[2]);
        EXPECT_EQ(std::to_string(data.m_nWidth), expected[3]);
        EXPECT_EQ(std::to_string(data.m_nHeight), expected[4]);
        EXPECT_EQ(data.m_bIsColor, expected[5] == "3");
        EXPECT_EQ(data.m_nProcess, 0xC0);
    }
    // The cases the values above rest on.
    EXPECT_EQ(test::ExifToolRead(Sample("longmodel.jpg"), {"Model"})[0], kLongModel);
    EXPECT_EQ(test::ExifToolRead(Sample("mm.jpg"), {"ExifByteOrder"})[0], "Big-endian (Motorola, MM)");
    EXPECT_EQ(test::ExifToolRead(Sample("ii.jpg"), {"ExifByteOrder"})[0], "Little-endian (Intel, II)");
    EXPECT_EQ(test::ExifToolRead(Sample("modifydate.jpg"), {"ModifyDate", "DateTimeOriginal"}),
              (std::vector<std::string>{"2010:01:02 03:04:05", ""}));
}

// Counts the bytes the reader takes through the system-call seam.
std::size_t g_bytesRead = 0;
// Only positive counts are added, so an error (-1) or end of file (0) adds nothing.
ssize_t CountingPread(int fd, void* buffer, size_t count, off_t offset) {
    const ssize_t n = ::pread(fd, buffer, count, offset);
    g_bytesRead += n > 0 ? static_cast<std::size_t>(n) : 0;
    return n;
}

// The reader must read exactly up to the end of the start-of-scan header. Reading less or reaching
// into the 10000 or more image-data bytes fails the count.
TEST_F(JpegExifReaderTest, ReadsNothingOfTheImageData) {
    const std::string bytes = Bytes("noisy-tagged.jpg");
    const std::size_t dataStart = ImageDataStart(bytes);
    ASSERT_GT(bytes.size(), dataStart + 10000) << "the sample should carry real image data";
    // The calls start from the real set and replace only pread, and the replacement holds for the
    // lifetime of scoped.
    platform::posix::SysCalls calls = platform::posix::RealSysCalls();
    calls.pread = CountingPread;
    platform::posix::ScopedSysCalls scoped(calls);
    // The counter is reset right before decoding, so it counts only this test's reads.
    g_bytesRead = 0;
    CJpegExifReader reader;
    EXPECT_TRUE(Decode(bytes, reader));
    EXPECT_EQ(g_bytesRead, dataStart);
}

// Every prefix of a real file: false until the start-of-scan header is
// complete, never a read beyond what is there (run it under the sanitizers).
TEST_F(JpegExifReaderTest, TruncatedAtEveryLength) {
    const std::string bytes = Bytes("mm.jpg");
    const std::size_t dataStart = ImageDataStart(bytes);
    // Lengths run from 0 to dataStart inclusive. Only the full header decodes, and every shorter
    // prefix must also leave an error message.
    for (std::size_t length = 0; length <= dataStart; ++length) {
        SCOPED_TRACE(length);
        CJpegExifReader reader;
        const bool decoded = Decode(bytes.substr(0, length), reader);
        EXPECT_EQ(decoded, length == dataStart);
        if (!decoded) {
            EXPECT_FALSE(reader.GetLastError().empty());
        }
    }
}

TEST_F(JpegExifReaderTest, SectionScanFailures) {
    const std::string plain = Bytes("plain.jpg");
    // head is the two-byte start-of-image marker, so each case inserts its segments directly after
    // it.
    const std::string head = plain.substr(0, 2);
    const std::string rest = plain.substr(2);
    // This is a segment of length 4: the two length bytes plus "xy".
    const std::string app2(std::string("\xFF\xE2\x00\x04xy", 6));
    struct Case {
        const char* label;
        std::string bytes;
        bool result;
        const char* error;
    };
    std::string repeated19, repeated20, app0s;
    for (int i = 0; i < 30; ++i) {
        // Each of these segments has length 2 and so no body. Thirty of them would exceed the
        // limit if they counted.
        app0s += std::string("\xFF\xE0\x00\x02", 4);
    }
    // plain.jpg stores 8 sections up to and including its start of scan.
    for (int i = 0; i < 12; ++i) {
        repeated19 += app2;
    }
    // repeated20 has one more segment than repeated19, and that one is the segment that crosses
    // the limit.
    repeated20 = repeated19 + app2;
    const Case cases[] = {
        {"not a JPEG", "GIF89a" + rest, false, "Not a JPEG file"},
        {"empty file", "", false, "Not a JPEG file"},
        {"six padding bytes", head + std::string(5, '\xFF') + rest, true, ""},
        {"seven padding bytes", head + std::string(6, '\xFF') + rest, false,
         "too many padding unsigned chars"},
        {"length below 2", head + std::string("\xFF\xE2\x00\x01", 4) + rest, false, "invalid marker"},
        {"end of image first", head + std::string("\xFF\xD9\x00\x02", 4), false, "No image in jpeg!"},
        {"length past the end", head + std::string("\xFF\xE2\x7F\xFF", 4) + "abc", false,
         "Premature end of file?"},
        {"19 stored sections", head + repeated19 + rest, true, ""},
        {"20 stored sections", head + repeated20 + rest, false, "Too many sections in jpg file"},
        {"APP0 sections do not count", head + app0s + repeated19 + rest, true, ""},
        {"SOF too short for its sizes", head + std::string("\xFF\xC0\x00\x05\x08\x00\x10", 7) + rest, true,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CJpegExifReader reader;
        EXPECT_EQ(Decode(c.bytes, reader), c.result);
        EXPECT_EQ(reader.GetLastError(), c.error);
        // Even a failed scan must never store more than kMaxSections sections.
        EXPECT_LE(reader.GetSections().size(), CJpegExifReader::kMaxSections);
    }
}

// Each damaged header ends only EXIF parsing: DecodeExif still succeeds and the sample's width of
// 40 is still read from the frame header.
TEST_F(JpegExifReaderTest, DamagedExifHeaderEndsOnlyTheBlock) {
    struct Case {
        const char* label;
        std::size_t offset; // from the byte-order mark
        std::string patch;
        const char* error;
    };
    // Offsets count from the byte-order mark. size_t(-2) wraps in the addition, so it patches the
    // last two bytes of the identifier. 0x2B is 43, not 42. A first directory at 4 would fall
    // inside the 8-byte header. Offset 8 is where this sample's first directory count starts.
    const Case cases[] = {
        {"header", std::size_t(-2), std::string("\0\1", 2), "Incorrect Exif header"},
        {"byte order", 0, "MI", "Invalid Exif alignment marker."},
        {"not 42", 2, std::string("\0\x2B", 2), "Invalid Exif start (1)"},
        {"first directory far off", 4, std::string("\0\0\0\x40", 4), "Suspicious offset of first IFD value"},
        {"first directory too close", 4, std::string("\0\0\0\x04", 4),
         "Suspicious offset of first IFD value"},
        {"directory larger than the block", 8, "\xFF\xFF", "Illegally sized directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string bytes = Bytes("mm.jpg");
        ExifMap map(bytes);
        bytes.replace(map.block + c.offset, c.patch.size(), c.patch);
        CJpegExifReader reader;
        EXPECT_TRUE(Decode(bytes, reader));
        EXPECT_FALSE(reader.GetData().m_bIsExif);
        EXPECT_EQ(reader.GetLastError(), c.error);
        EXPECT_EQ(reader.GetData().m_nWidth, 40);
    }
}

// Each case patches one field of one entry, in the first directory or in the sub-directory, in
// both byte orders. Fields read before the bad entry must survive, and fields after it stay empty.
TEST_F(JpegExifReaderTest, BadEntriesKeepWhatWasReadBefore) {
    struct Case {
        const char* label;
        bool inSubDirectory;
        unsigned tag;
        std::size_t field; // within the entry: 2 format, 8 value offset
        std::uint32_t value;
        const char* error;
        bool exif;
        const char* make;
        const char* model;
        const char* date;
    };
    // 0xFFFFFFFE checks that offset plus length overflowing 32 bits is caught. Formats 0 and 13
    // lie outside the 1..12 that have sizes in PadFirstDirectory's table.
    const Case cases[] = {
        {"model offset past the block", false, 0x0110, 8, 0xFFFF0000, "Illegal pointer offset value in EXIF.",
         false, "Canon", "", ""},
        {"model offset wraps around", false, 0x0110, 8, 0xFFFFFFFE, "Illegal pointer offset value in EXIF.",
         false, "Canon", "", ""},
        {"format 13", false, 0x0110, 2, 13, "Illegal format code in EXIF dir", false, "Canon", "", ""},
        {"format 0", false, 0x0110, 2, 0, "Illegal format code in EXIF dir", false, "Canon", "", ""},
        {"sub-directory link outside", false, 0x8769, 8, 0x10000, "Illegal subdirectory link", false, "Canon",
         "EOS 5D", ""},
        {"date offset past the block", true, 0x9003, 8, 0x7FFF, "Illegal pointer offset value in EXIF.", true,
         "Canon", "EOS 5D", ""},
    };
    for (const char* file : {"mm.jpg", "ii.jpg"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(file) + ": " + c.label);
            std::string bytes = Bytes(file);
            ExifMap map(bytes);
            const std::size_t entry = map.Entry(c.inSubDirectory ? map.ExifIfd() : map.Ifd0(), c.tag);
            // The format field is 2 bytes wide and the value-offset field is 4.
            map.Put(entry + c.field, c.field == 2 ? 2 : 4, c.value);
            CJpegExifReader reader;
            EXPECT_TRUE(Decode(bytes, reader));
            const JpegExifData& data = reader.GetData();
            EXPECT_EQ(reader.GetLastError(), c.error);
            EXPECT_EQ(data.m_bIsExif, c.exif);
            EXPECT_STREQ(data.m_szCameraMake, c.make);
            EXPECT_STREQ(data.m_szCameraModel, c.model);
            EXPECT_STREQ(data.m_szDateTime, c.date);
        }
    }
}

// Links are rewritten to point back at a directory already read, and decoding must still end with
// the model read.
TEST_F(JpegExifReaderTest, DirectoryCyclesEnd) {
    struct Case {
        const char* label;
        bool fromSubDirectory;
        bool nextLink; // else the sub-directory link
        bool toSubDirectory;
    };
    const Case cases[] = {
        {"first directory's next is itself", false, true, false},
        {"sub-directory's next is the first directory", true, true, false},
        {"sub-directory's next is itself", true, true, true},
        {"sub-directory link to the first directory", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string bytes = Bytes("ii.jpg");
        ExifMap map(bytes);
        const std::uint32_t ifd0 = map.Ifd0();
        const std::uint32_t sub = map.ExifIfd();
        const std::uint32_t target = c.toSubDirectory ? sub : ifd0;
        if (c.nextLink) {
            map.Put(map.NextLink(c.fromSubDirectory ? sub : ifd0), 4, target);
        } else {
            map.Put(map.Entry(ifd0, 0x8769) + 8, 4, target);
        }
        CJpegExifReader reader;
        EXPECT_TRUE(Decode(bytes, reader));
        EXPECT_TRUE(reader.GetData().m_bIsExif);
        EXPECT_STREQ(reader.GetData().m_szCameraModel, "EOS 5D");
        // The date is checked only for next-link cycles. When the sub-directory link points at the
        // first directory, the real sub-directory holding the date is never reached.
        if (c.nextLink) {
            EXPECT_STREQ(reader.GetData().m_szDateTime, "2008:05:12 14:33:21");
        }
    }
}

// Every byte of the EXIF block set to values that make offsets, counts and
// formats go wrong: the decoder must stay inside its buffers.
TEST_F(JpegExifReaderTest, AnyDamagedByteIsSurvived) {
    const std::string original = Bytes("mm.jpg");
    std::string bytes = original;
    ExifMap map(bytes);
    const std::size_t end = ImageDataStart(original);
    // This runs at most 400 bytes from the mark, stopping before the image data, with five values
    // per byte. Each byte is restored before the next one, so only one byte is ever damaged.
    for (std::size_t at = map.block; at < end && at < map.block + 400; ++at) {
        for (char value : {'\x00', '\x01', '\x7F', '\x80', '\xFF'}) {
            bytes[at] = value;
            CJpegExifReader reader;
            Decode(bytes, reader);
            const JpegExifData& data = reader.GetData();
            // Decode's result is ignored; only the strings are checked, and each must stay
            // terminated within its array.
            ASSERT_LT(std::strlen(data.m_szCameraMake), sizeof data.m_szCameraMake);
            ASSERT_LT(std::strlen(data.m_szCameraModel), sizeof data.m_szCameraModel);
            ASSERT_LT(std::strlen(data.m_szDateTime), sizeof data.m_szDateTime);
        }
        bytes[at] = original[at];
    }
}

// The first directory is read where the header says, which exiftool agrees
// with, also when that is not right after the header.
TEST_F(JpegExifReaderTest, FirstDirectoryWhereTheHeaderPutsIt) {
    for (const char* file : {"mm.jpg", "ii.jpg"}) {
        SCOPED_TRACE(file);
        std::string bytes = Bytes(file);
        // Inserting 8 bytes puts the first directory at 16 instead of right after the header.
        // exiftool still reading the model confirms that the padded file is valid.
        PadFirstDirectory(bytes, 8);
        const std::string path = m_work / "padded.jpg";
        WriteFile(path, bytes);
        const std::vector<std::string> expected = test::ExifToolRead(path, {"Model", "DateTimeOriginal"});
        ASSERT_EQ(expected[0], "EOS 5D");
        CJpegExifReader reader;
        EXPECT_TRUE(Decode(bytes, reader));
        EXPECT_TRUE(reader.GetData().m_bIsExif) << reader.GetLastError();
        EXPECT_STREQ(reader.GetData().m_szCameraModel, "EOS 5D");
        EXPECT_EQ(reader.GetData().m_szDateTime, expected[1]);
    }
}

// A reader built on a record writes into that record, GetData returns the same object, and the
// values remain after the reader is destroyed.
TEST_F(JpegExifReaderTest, ReaderFillsTheCallersRecord) {
    JpegExifData data;
    {
        CJpegExifReader reader(data);
        platform::InputFile file;
        int error = 0;
        ASSERT_TRUE(file.Open(Sample("ii.jpg"), error));
        EXPECT_TRUE(reader.DecodeExif(file));
        EXPECT_EQ(&reader.GetData(), &data);
    }
    EXPECT_STREQ(data.m_szCameraMake, "Canon");
    EXPECT_STREQ(data.m_szVersion, "0232");
}

} // namespace
} // namespace svo
