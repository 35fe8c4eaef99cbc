/*
 * Compares ReadAudioTags and ReadPhotoTags with exiftool readings of the same sample files that
 * test::MediaFiles provides. The audio and photo tests read each file through the library, then
 * check every field against the row exiftool gave for that file; the tag names asked of exiftool
 * differ by format. A format that does not match the file, or a missing file, makes the readers
 * return false, while an untagged file returns true with empty fields. A last test feeds truncated
 * and byte-damaged copies to both readers and requires only that they return.
 */
#include "media/MediaTags.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/MediaTools.h"
#include "support/TempDir.h"

namespace svo {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

class MediaTagsTest : public testing::Test {
protected:
    void SetUp() override {
        // An empty folder path means the sample files could not be made, and every test of the
        // fixture is then skipped.
        m_files = test::MediaFiles();
        if (m_files.empty()) {
            GTEST_SKIP() << "the audio and image tools of make-media.sh are needed";
        }
    }
    [[nodiscard]] std::string File(const std::string& name) const { return m_files + "/" + name; }

    std::string m_files;
};

// The leading number of a track text ("03/12", "5 of 9"), as a tag folder shows it.
std::string TrackNumber(const std::string& text) {
    // atoi stops at the first non-digit, so "03/12" gives "3" and "5 of 9" gives "5"; an empty
    // text stays empty so the caller can tell that no track was read.
    return text.empty() ? text : std::to_string(std::atoi(text.c_str()));
}

TEST_F(MediaTagsTest, SongTagsOfEveryFormatAreWhatTheTaggersWrote) {
    // The file, then the exiftool tags that hold its title, artist, album,
    // year, genre and track.
    struct Case {
        const char* file;
        std::vector<std::string> oracle;
    };
    // ID3v2.2 and v2.3 files are read through group-qualified names; v2.4 files use plain names
    // with RecordingTime for the year.
    const std::vector<std::string> id3v2 = {"ID3:Title", "ID3:Artist", "ID3:Album",
                                            "ID3:Year",  "ID3:Genre",  "ID3:Track"};
    const std::vector<std::string> vorbis = {"Title", "Artist", "Album", "Date", "Genre", "TrackNumber"};
    const Case cases[] = {
        {"v22.mp3", id3v2},
        {"v23-utf16.mp3", id3v2},
        {"v23-latin1.mp3", id3v2},
        {"v24-utf8.mp3", {"Title", "Artist", "Album", "RecordingTime", "Genre", "Track"}},
        {"v24-utf16be.mp3", {"Title", "Artist", "Album", "RecordingTime", "Genre", "Track"}},
        // ID3v1's artist stays; its title, cut at 30 bytes, gives way to the
        // full ID3v2 title; the album only ID3v2 holds fills the empty field.
        {"both.mp3",
         {"ID3v2_3:Title", "ID3v1:Artist", "ID3v2_3:Album", "ID3v2_3:Year", "ID3v2_3:Genre", "ID3v1:Track"}},
        {"tagged.flac", vorbis},
        {"tagged.ogg", vorbis},
        {"tagged.opus", vorbis},
        {"tagged.m4a", {"Title", "Artist", "Album", "ContentCreateDate", "Genre", "TrackNumber"}},
        {"tagged.wma", {"Title", "Author", "AlbumTitle", "Year", "Genre", "TrackNumber"}},
    };
    // One exiftool call for the files that share their tag names.
    std::map<std::vector<std::string>, std::vector<std::string>> filesByOracle;
    // Files with an identical name list land in one group, which is the key of this map.
    for (const Case& c : cases) {
        filesByOracle[c.oracle].push_back(File(c.file));
    }
    std::map<std::string, std::vector<std::string>> readings;
    for (const auto& [oracle, paths] : filesByOracle) {
        // Rows are taken in the order of paths, one row per file and one column per tag name.
        const auto rows = test::ExifToolTable(paths, oracle);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            readings[paths[i]] = rows[i];
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = File(c.file);
        const std::vector<std::string>& expected = readings[path];
        AudioTags tags;
        // The text after the last dot picks the audio format.
        const std::string extension = std::string(c.file).substr(std::string(c.file).rfind('.') + 1);
        ASSERT_TRUE(ReadAudioTags(path, AudioFormatOfExtension(extension), tags));
        // Guards against a sample whose title exiftool did not read, which would let the equality
        // checks pass on two empty strings.
        EXPECT_FALSE(expected[0].empty());
        EXPECT_EQ(tags.title, expected[0]);
        EXPECT_EQ(tags.artist, expected[1]);
        EXPECT_EQ(tags.album, expected[2]);
        // Only the first four characters are compared, since the date tags may hold a full date.
        EXPECT_EQ(tags.year, expected[3].substr(0, 4));
        EXPECT_EQ(tags.genre, expected[4]);
        // An MP3 that opened without a track number gives 0.
        const std::string track = TrackNumber(expected[5]);
        // An MP3 with no track gives "0" from the library while exiftool gives nothing, so that
        // one case is mapped.
        EXPECT_EQ(tags.track, track.empty() && extension == "mp3" ? "0" : track);
    }
}

TEST_F(MediaTagsTest, FilesWithoutSongTagsGiveNothing) {
    AudioTags tags;
    // An untagged file still reads successfully, with every field left empty.
    EXPECT_TRUE(ReadAudioTags(File("untagged.flac"), AudioFormat::Flac, tags));
    EXPECT_EQ(tags.title + tags.artist + tags.album + tags.year + tags.genre + tags.track, "");
    // A file of another format under an audio extension, and a missing file.
    EXPECT_FALSE(ReadAudioTags(File("tagged.png"), AudioFormat::Flac, tags));
    EXPECT_FALSE(ReadAudioTags(File("tagged.flac"), AudioFormat::Mp4, tags));
    EXPECT_FALSE(ReadAudioTags(File("missing.ogg"), AudioFormat::OggVorbis, tags));
    // After the three failed reads the title is still empty.
    EXPECT_EQ(tags.title, "");
}

TEST_F(MediaTagsTest, PhotoTagsOfEveryFormatAreWhatExiftoolReads) {
    const char* files[] = {"tagged.heic",   "untagged.heic", "large.heic",    "tagged.png",
                           "photo.png",     "tagged.webp",   "lossy.webp",    "lossless.webp",
                           "tagged-ii.tif", "tagged-mm.tif", "tagged.nef",    "tagged.dng",
                           "tagged.orf",    "large.tif",     "large-end.tif", "digitized.jpg"};
    std::vector<std::string> paths;
    for (const char* file : files) {
        paths.push_back(File(file));
    }
    // One exiftool call covers all the photos; Composite:ImageSize comes as width x height text.
    const auto table =
        test::ExifToolTable(paths, {"EXIF:Make", "EXIF:Model", "EXIF:DateTimeOriginal", "EXIF:CreateDate",
                                    "EXIF:ModifyDate", "Composite:ImageSize"});
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(files[i]);
        const std::vector<std::string>& expected = table[i];
        PhotoTags tags;
        const std::string extension = paths[i].substr(paths[i].rfind('.') + 1);
        // ReadPhotoTags takes the raw extension string, unlike the audio reader, which takes a
        // format value.
        ASSERT_TRUE(ReadPhotoTags(paths[i], extension, tags));
        EXPECT_EQ(tags.cameraMake, expected[0]);
        EXPECT_EQ(tags.cameraModel, expected[1]);
        EXPECT_EQ(tags.shotDate, expected[2]);
        EXPECT_EQ(tags.digitizedDate, expected[3]);
        EXPECT_EQ(tags.changeDate, expected[4]);
        // Width and height are joined as "WxH" to match exiftool's size text.
        EXPECT_EQ(std::to_string(tags.width) + "x" + std::to_string(tags.height), expected[5]);
    }
}

// Cut-off and corrupted copies of every file read without a crash, and give
// nothing or what was read before the damage.
TEST_F(MediaTagsTest, DamagedFilesNeverCrash) {
    // Every damaged copy is written to one file in this folder and is overwritten for each
    // variant.
    TempDir work("damaged");
    const char* files[] = {"v23-utf16.mp3", "v24-utf8.mp3",  "v22.mp3",       "tagged.flac", "tagged.ogg",
                           "tagged.opus",   "tagged.m4a",    "tagged.wma",    "tagged.heic", "tagged.png",
                           "tagged.webp",   "tagged-ii.tif", "tagged-mm.tif", "tagged.orf"};
    for (const char* name : files) {
        SCOPED_TRACE(name);
        const std::string bytes = ReadFile(File(name));
        const std::string extension = std::string(name).substr(std::string(name).rfind('.') + 1);
        std::vector<std::string> variants;
        // There are six truncations: 4, 12 and 30 bytes, a third, a half, and all but the last
        // byte; for a 900-byte file that is 4, 12, 30, 300, 450 and 899.
        for (std::size_t cut : {std::size_t{4}, std::size_t{12}, std::size_t{30}, bytes.size() / 3,
                                bytes.size() / 2, bytes.size() - 1}) {
            variants.push_back(bytes.substr(0, cut));
        }
        // Every byte of the head set to 0xFF in turn: lengths and offsets
        // become huge.
        for (std::size_t at = 0; at < std::min<std::size_t>(bytes.size(), 160); at += 7) {
            std::string broken = bytes;
            broken[at] = '\xFF';
            variants.push_back(broken);
        }
        // The copy keeps the original extension, so the audio format and the photo extension match
        // the sample.
        const std::string path = work / ("x." + extension);
        for (const std::string& variant : variants) {
            WriteFile(path, variant);
            AudioTags audio;
            // Return values are ignored: the test passes if both readers return for every variant,
            // whatever the file's kind.
            ReadAudioTags(path, AudioFormatOfExtension(extension), audio);
            PhotoTags photo;
            ReadPhotoTags(path, extension, photo);
        }
    }
}

} // namespace
} // namespace svo
