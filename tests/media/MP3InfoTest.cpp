/*
 * Checks the ID3v1 reader against files tagged by the external id3 tool, hand-edited tag bytes,
 * untagged or unopenable paths, and a counting system-call seam. Each test builds its files in
 * m_dir, opens them through CMP3Info (by its constructor or by Open), then compares the getters
 * and GetGenreName with expected values. Tests of the fixture are skipped when id3 is missing,
 * while the genre-name test needs no tool. A path that cannot be opened clears earlier values. A
 * file that opens but has no readable tag gives empty texts, track 0 and genre 255.
 */
#include "media/MP3Info.h"

#include <cerrno>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/posix/Sys.h"
#include "support/MediaTools.h"
#include "support/TempDir.h"

namespace svo {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

class MP3InfoTest : public testing::Test {
protected:
    // Skipping rather than failing, since MakeTaggedMp3 depends on the id3 program being present.
    void SetUp() override {
        if (!test::HaveTool("id3")) {
            GTEST_SKIP() << "id3 is not installed";
        }
    }
    TempDir m_dir{"mp3"};
};

TEST_F(MP3InfoTest, ReadsTagsWrittenById3) {
    // Each case is one id3 call: options go to the tool, and the other fields are what the getters
    // must return, with "" and 0 for fields left unset and 255 for no genre.
    struct Case {
        const char* label;
        std::vector<std::string> options;
        const char* title;
        const char* artist;
        const char* album;
        const char* year;
        int track;
        int genre;
        const char* genreName;
    };
    // Exactly 30 characters, the full width of an ID3v1 text field, so no terminating zero fits in
    // the tag.
    const std::string full30 = "123456789012345678901234567890";
    // The cases cover a v1.1 track, genre 147 as the last named genre and 148 as the first unnamed
    // one, trailing spaces kept rather than trimmed, a byte string invalid as UTF-8 returned
    // converted to UTF-8, and valid UTF-8 passed through unchanged.
    const Case cases[] = {
        {"v1.1 with track",
         {"-t", "Title", "-a", "AC/DC", "-A", "Album", "-y", "1999", "-T", "7", "-g", "17"},
         "Title",
         "AC/DC",
         "Album",
         "1999",
         7,
         17,
         "Rock"},
        {"fields full to 30 bytes",
         {"-t", full30, "-a", full30, "-A", full30, "-y", "2024", "-g", "147"},
         full30.c_str(),
         full30.c_str(),
         full30.c_str(),
         "2024",
         0,
         147,
         "SynthPop"},
        {"trailing spaces stay", {"-a", "Artist  ", "-g", "148"}, "", "Artist  ", "", "", 0, 148, ""},
        {"genre 255", {"-t", "x", "-g", "255"}, "x", "", "", "", 0, 255, ""},
        {"Windows-1252 bytes", {"-a", "Mot\xF6rhead"}, "", "Mot\xC3\xB6rhead", "", "", 0, 255, ""},
        {"UTF-8 bytes", {"-a", "Bj\xC3\xB6rk"}, "", "Bj\xC3\xB6rk", "", "", 0, 255, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The same path is rewritten for each case, so every CMP3Info sees only that case's tag.
        const std::string path = m_dir / "song.mp3";
        ASSERT_TRUE(test::MakeTaggedMp3(path, c.options));
        CMP3Info info(path);
        EXPECT_TRUE(info.HasTag());
        EXPECT_EQ(info.GetTitle(), c.title);
        EXPECT_EQ(info.GetArtist(), c.artist);
        EXPECT_EQ(info.GetAlbum(), c.album);
        EXPECT_EQ(info.GetYear(), c.year);
        EXPECT_EQ(info.GetTrack(), c.track);
        EXPECT_EQ(info.GetGenre(), c.genre);
        EXPECT_EQ(GetGenreName(info.GetGenre()), c.genreName);
        EXPECT_EQ(info.GetFileName(), path);
    }
}

TEST_F(MP3InfoTest, Version10TagHasNoTrackButKeepsGenre) {
    const std::string path = m_dir / "v10.mp3";
    // The -T 9 sets a track that the reader must then ignore once the tag is turned into 1.0.
    ASSERT_TRUE(test::MakeTaggedMp3(path, {"-t", "Song", "-T", "9", "-g", "17"}));
    // id3 always writes 1.1; a full 30-byte comment makes it a 1.0 tag.
    std::string bytes = ReadFile(path);
    // The tag is the last 128 bytes: "TAG" 3, title 30, artist 30, album 30 and year 4 put the
    // comment at offsets 97 to 126 and the genre at 127, so size-3 is offset 125, the comment byte
    // that a 1.1 tag keeps zero before the track byte.
    bytes[bytes.size() - 3] = 'x';
    WriteFile(path, bytes);
    CMP3Info info(path);
    EXPECT_TRUE(info.HasTag());
    EXPECT_EQ(info.GetTitle(), "Song");
    // In a 1.0 tag that byte is comment text, so the track reads as 0 while the genre byte after
    // it is still read.
    EXPECT_EQ(info.GetTrack(), 0);
    EXPECT_EQ(info.GetGenre(), 17);
}

TEST_F(MP3InfoTest, FilesWithoutTagOpenEmpty) {
    struct Case {
        const char* label;
        std::string bytes;
    };
    // "shorter than a tag" has 8 bytes, under the 128 a tag needs; the last case is 203 bytes with
    // TAG at the start, so its last 128 bytes begin with 'a'.
    const Case cases[] = {
        {"no tag", std::string(1000, '\x55')},
        {"empty file", ""},
        {"shorter than a tag", "TAGTitle"},
        {"tag mark not at the end", "TAG" + std::string(200, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = m_dir / "plain.mp3";
        WriteFile(path, c.bytes);
        CMP3Info info;
        // Open succeeds for any readable regular file; only the tag is absent.
        EXPECT_TRUE(info.Open(path));
        EXPECT_FALSE(info.HasTag());
        EXPECT_EQ(info.GetTitle(), "");
        EXPECT_EQ(info.GetArtist(), "");
        EXPECT_EQ(info.GetTrack(), 0);
        EXPECT_EQ(info.GetGenre(), 255);
    }
}

TEST_F(MP3InfoTest, WhatCannotBeOpenedFailsAndResets) {
    const std::string tagged = m_dir / "tagged.mp3";
    ASSERT_TRUE(test::MakeTaggedMp3(tagged, {"-t", "Old", "-g", "3"}));
    const std::string fifo = m_dir / "pipe.mp3";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A missing file, a directory and a FIFO, each opened on a CMP3Info that already holds the
    // tagged file's values.
    for (const std::string& path : {m_dir / "missing.mp3", m_dir.path().string(), fifo}) {
        SCOPED_TRACE(path);
        CMP3Info info(tagged);
        ASSERT_EQ(info.GetTitle(), "Old");
        // A FIFO must neither block nor count as a file.
        EXPECT_FALSE(info.Open(path));
        EXPECT_EQ(info.GetTitle(), "");
        EXPECT_EQ(info.GetGenre(), 255);
        EXPECT_EQ(info.GetFileName(), "");
    }
}

// Counts what the reader reads through the system-call seam.
std::size_t g_bytesRead = 0;
// When set, only pread fails, with EIO; read keeps working.
bool g_failReads = false;

ssize_t CountingPread(int fd, void* buffer, size_t count, off_t offset) {
    if (g_failReads) {
        errno = EIO;
        return -1;
    }
    const ssize_t n = ::pread(fd, buffer, count, offset);
    // Negative returns add nothing, so the count holds only bytes actually delivered.
    g_bytesRead += n > 0 ? static_cast<std::size_t>(n) : 0;
    return n;
}

ssize_t CountingRead(int fd, void* buffer, size_t count) {
    const ssize_t n = ::read(fd, buffer, count);
    g_bytesRead += n > 0 ? static_cast<std::size_t>(n) : 0;
    return n;
}

TEST_F(MP3InfoTest, ReadsOnlyTheLast128Bytes) {
    const std::string path = m_dir / "big.mp3";
    // The 4 << 20 bytes (4 MiB) of audio come before the tag, so reading the whole file would show
    // in the count.
    ASSERT_TRUE(test::MakeTaggedMp3(path, {"-t", "Big"}, 4 << 20));
    platform::posix::SysCalls calls = platform::posix::RealSysCalls();
    calls.pread = CountingPread;
    calls.read = CountingRead;
    // The counting calls stay in place until the end of this test's scope.
    platform::posix::ScopedSysCalls scoped(calls);
    g_bytesRead = 0;
    g_failReads = false;
    CMP3Info info(path);
    EXPECT_EQ(info.GetTitle(), "Big");
    // 128 is exactly one ID3v1 tag, read from the file's end.
    EXPECT_EQ(g_bytesRead, 128u);

    // A read error leaves the values empty; the file still opened.
    g_failReads = true;
    EXPECT_TRUE(info.Open(path));
    g_failReads = false;
    EXPECT_FALSE(info.HasTag());
    EXPECT_EQ(info.GetTitle(), "");
}

TEST(GenreNameTest, TableEdges) {
    // 148 is the first value past the named table and -1 lies below it; both give an empty name,
    // as does 255.
    const std::pair<int, const char*> cases[] = {
        {0, "Blues"}, {17, "Rock"}, {78, "Rock & Roll"}, {147, "SynthPop"}, {148, ""}, {255, ""}, {-1, ""},
    };
    for (const auto& [genre, name] : cases) {
        EXPECT_EQ(GetGenreName(genre), name) << genre;
    }
}

} // namespace
} // namespace svo
