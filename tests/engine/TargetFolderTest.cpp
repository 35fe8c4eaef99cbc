/*
 * Checks how category target templates become folder paths: first the path-character cleaner
 * alone, then BuildTargetFolder and ExpandTargetFolder over a shared sample folder. The fixture
 * builds that folder once per suite under a fixed time zone set through TZ, with external tools
 * setting file times and tags. When a tool is missing or fails, the folder pointer stays empty and
 * every fixture test skips. Each case passes a template, a file of the folder and a date format,
 * and compares the result with a path under In(), the processed folder, at the fixed current time
 * from Now().
 */
#include "engine/TargetFolder.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "config/Options.h"
#include "engine/Category.h"
#include "support/MediaTools.h"
#include "support/TempDir.h"

namespace svo {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Name mode turns slashes, backslashes, colons, stars, question marks, quotes, angle brackets,
// pipes and control bytes (tab and 0x7F included) into underscores. Path mode keeps separators and
// that punctuation, and replaces only stars and question marks. Percent signs, braces, dots and
// bytes above 0x7F pass unchanged in both modes.
TEST(CleanPathCharsTest, NameAndPathClasses) {
    struct Case {
        std::string in;
        CleanMode mode;
        std::string out;
    };
    // Each control byte, tab included, becomes exactly one underscore, so the six-byte input stays
    // six bytes long.
    const Case cases[] = {
        {"AC/DC", CleanMode::Name, "AC_DC"},
        {"Why?", CleanMode::Name, "Why_"},
        {"a\\b:c*d\"e<f>g|h", CleanMode::Name, "a_b_c_d_e_f_g_h"},
        {std::string("t\x01\x1F\x7F\tx", 6), CleanMode::Name, "t____x"},
        {"100% {x} .. \xC3\x9Cn\xC3\xAF \xE2\x80\x94", CleanMode::Name,
         "100% {x} .. \xC3\x9Cn\xC3\xAF \xE2\x80\x94"},
        {"/a b/c*d?:\"<>|\\", CleanMode::Path, "/a b/c_d_:\"<>|\\"},
        {"Mot\xF6rhead?", CleanMode::Path, "Mot\xF6rhead_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // CleanPathChars edits its argument in place, so each case works on a copy of the input.
        std::string text = c.in;
        CleanPathChars(text, c.mode);
        EXPECT_EQ(text, c.out);
    }
}

// A folder of sample files: text files with set last-write times, MP3s
// tagged by id3 and the JPEG sample tagged by exiftool, in a fixed time zone with
// daylight saving.
class TargetFolderTest : public testing::Test {
protected:
    // Runs once before the suite's tests. TZ is saved for teardown, replaced and reread by tzset,
    // so this process and the tools it starts (touch, date) convert local times the same way. The
    // ok chain stops at the first failing tool; on failure the folder is dropped and SetUp skips
    // each test.
    static void SetUpTestSuite() {
        const char* tz = std::getenv("TZ");
        s_savedTz = tz ? std::optional<std::string>(tz) : std::nullopt;
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
        if (!test::HaveTool("id3")) {
            return;
        }
        s_dir = std::make_unique<TempDir>("targets");
        const std::string in = *s_dir / "in";
        bool ok = test::RunTool({"mkdir", "-p", in});
        // The name made only of three dots feeds the test that dot-only values never climb out of
        // the template's folder.
        for (const char* name : {"a.tar.gz", "noext", "old.txt", "..."}) {
            test::WriteFile(in + "/" + name, "text");
        }
        // One of these file times falls before the Unix epoch; the %date% cases expect it to
        // expand to nothing.
        ok = ok && test::RunTool({"touch", "-d", "2015-12-24 09:05", in + "/a.tar.gz"}) &&
             test::RunTool({"touch", "-d", "1969-07-20 20:17", in + "/old.txt"});
        // The song's tags carry a slash and a question mark that Name cleaning must replace, and a
        // numeric genre the engine turns into its name; dots.mp3 carries values made only of dots.
        ok = ok &&
             test::MakeTaggedMp3(in + "/song.mp3", {"-t", "%name%", "-a", "AC/DC", "-A", "Why?", "-y", "1999",
                                                    "-T", "7", "-g", "17"}) &&
             test::MakeTaggedMp3(in + "/dots.mp3", {"-t", "..", "-a", "..", "-A", "."});
        // Zero bytes give an MP3 with no tags, written even when tagging fails.
        test::WriteFile(in + "/untagged.mp3", std::string(500, '\0'));
        test::WriteFile(in + "/..mp3", std::string(500, '\0'));
        if (!ok) {
            s_dir.reset();
            return;
        }
        // The sample photo (Canon, EOS 5D, 40 x 30, shot 2008:05:12 14:33:21),
        // and shot dates no tool will write patched into copies of it.
        const std::string bytes = test::ReadFile(test::MediaSamples() + "/mm.jpg");
        test::WriteFile(in + "/photo.jpg", bytes);
        const std::string date = "2008:05:12 14:33:21";
        // The truncated date keeps its embedded NUL bytes only because the length 19 is passed; a
        // plain literal would end at the first NUL.
        const std::pair<const char*, std::string> patched[] = {
            {"zero.JPG", "0000:00:00 00:00:00"},
            {"feb30.jpeg", "2008:02:30 10:00:00"},
            {"y1969.jpg", "1969:12:31 10:00:00"},
            {"short.jpg", std::string("2008:05\0\0\0\0\0\0\0\0\0\0\0\0", 19)},
            {"winter.jpg", "2008/01/15-23-59-5"},
            {"iso.jpg", "2008-05-12T14:33:2"},
        };
        for (const auto& [name, text] : patched) {
            std::string copy = bytes;
            // Only the first occurrence of the shot-date text is replaced, and the sample must
            // contain it, since find would otherwise return npos and replace would throw.
            copy.replace(copy.find(date), date.size(), text);
            test::WriteFile(in + "/" + name, copy);
        }
    }
    // Restores TZ as it was before the suite, or removes it if it was unset, and rereads it.
    static void TearDownTestSuite() {
        s_dir.reset();
        if (s_savedTz) {
            setenv("TZ", s_savedTz->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    void SetUp() override {
        if (!s_dir) {
            GTEST_SKIP() << "id3 is needed to tag the sample MP3s";
        }
    }

    static std::string In() { return *s_dir / "in"; }

    // The target for a file of the sample folder, at a fixed current time.
    static std::string Build(const std::string& target, const std::string& file, int dateFormat = 2,
                             bool keepStructure = false) {
        // Everything but the template, the date format and keepStructure stays at its default; the
        // processed folder is In() and the current time is Now(), so the cur* tokens are fixed.
        CCategory category;
        category.m_strTargetFolder = target;
        COptions options;
        options.m_nDateFormat = dateFormat;
        options.m_bKeepStructure = keepStructure;
        return BuildTargetFolder(category, In() + "/" + file, options, In(), Now());
    }
    // 29 February 2020, 13:07 local time, as date(1) reads it.
    static std::int64_t Now() {
        // date(1) inherits the suite's TZ, so the seconds it prints match the engine's local time;
        // if the tool fails, stoll throws on the empty output.
        std::string out;
        EXPECT_TRUE(test::RunTool({"date", "-d", "2020-02-29 13:07", "+%s"}, &out));
        return std::stoll(out);
    }

    // Shared by all tests of the suite; null when the sample folder could not be made.
    static inline std::unique_ptr<TempDir> s_dir;
    static inline std::optional<std::string> s_savedTz;
};

// Tokens are lower case only, so %NAME% stays literal. %name% and %ext% split at the last dot:
// a.tar.gz gives a.tar and gz, and noext gives an empty extension. A missing value becomes a
// braced placeholder, except the track of an untagged MP3, which is 0. Date format 0 orders day,
// month, year; 1 orders month, day, year; 2 orders year, month, day; 7 is none of them, giving the
// placeholder for the photo date and nothing for %date%.
TEST_F(TargetFolderTest, ExpandsTags) {
    struct Case {
        const char* target;
        const char* file;
        int dateFormat;
        const char* expected; // relative to the processed folder
    };
    // Photo dates of all zeros, an impossible day, a year before the epoch or a truncated text
    // yield the placeholder, while slash, hyphen and T separators are still read. A file time
    // before the epoch empties %date%, %time% and %yyyy%. A trailing slash is dropped, and stars
    // and question marks in the template become underscores.
    const Case cases[] = {
        {"%NAME%", "a.tar.gz", 2, "%NAME%"},
        {"%name%-%ext%", "a.tar.gz", 2, "a.tar-gz"},
        {"%name%-%ext%", "noext", 2, "noext-"},
        {"Music/%mp3artist%", "a.tar.gz", 2, "Music/{empty_mp3_artist}"},
        {"%mp3artist%/%mp3album%", "song.mp3", 2, "AC_DC/Why_"},
        {"X/%mp3title%", "song.mp3", 2, "X/song"},
        {"%mp3track%-%mp3genre%-%mp3year%", "song.mp3", 2, "7-Rock-1999"},
        {"%mp3track%-%mp3genre%-%mp3title%", "untagged.mp3", 2, "0-{empty_mp3_genre}-{empty_mp3_title}"},
        {"%mp3track%", "a.tar.gz", 2, "{empty_mp3_track}"},
        {"%jpgcameramake%/%jpgcameramodel%/%jpgwidth%x%jpgheight%", "photo.jpg", 2, "Canon/EOS 5D/40x30"},
        {"%jpgcameramake%/%jpgwidth%", "noext", 2, "{empty_jpeg_cameramake}/{empty_jpeg_width}"},
        {"Photos/%jpgdate%", "photo.jpg", 2, "Photos/2008-05-12"},
        {"Photos/%jpgdate%", "photo.jpg", 0, "Photos/12-05-2008"},
        {"Photos/%jpgdate%", "winter.jpg", 1, "Photos/01-15-2008"},
        {"Photos/%jpgdate%", "iso.jpg", 2, "Photos/2008-05-12"},
        {"Photos/%jpgdate%", "zero.JPG", 2, "Photos/{empty_jpeg_date}"},
        {"Photos/%jpgdate%", "feb30.jpeg", 2, "Photos/{empty_jpeg_date}"},
        {"Photos/%jpgdate%", "y1969.jpg", 2, "Photos/{empty_jpeg_date}"},
        {"Photos/%jpgdate%", "short.jpg", 2, "Photos/{empty_jpeg_date}"},
        {"Photos/%jpgdate%", "photo.jpg", 7, "Photos/{empty_jpeg_date}"},
        {"%date% %time% %yyyy%-%mm%-%dd%", "a.tar.gz", 0, "24-12-2015 09-05 2015-12-24"},
        {"a%date%b%time%c%yyyy%", "old.txt", 2, "abc"},
        {"%curdate%_%curtime%_%cyyyy%%cmm%%cdd%", "noext", 1, "02-29-2020_13-07_20200229"},
        {"d%date%", "a.tar.gz", 7, "d"},
        {"Out/", "noext", 2, "Out"},
        {"a*b?c/%path%", "noext", 2, "a_b_c/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " for " + c.file);
        // Relative templates resolve under the processed folder. %path% expands to the source
        // folder without its leading slash, so for a source folder /tmp/x the last case expects
        // In() followed by /a_b_c/tmp/x.
        std::string expected = In() + "/" + c.expected;
        if (std::string(c.target).ends_with("%path%")) {
            expected += In().substr(1);
        }
        EXPECT_EQ(Build(c.target, c.file, c.dateFormat), expected);
    }
}

// Song tags of every audio format, camera values of every photo format, and
// the photo date with its fallbacks, on files the independent tools wrote.
TEST_F(TargetFolderTest, ReadsTheTagsOfTodaysFormats) {
    // MediaFiles is empty when the tools that make the format samples are missing.
    const std::string media = test::MediaFiles();
    if (media.empty()) {
        GTEST_SKIP() << "the audio and image tools of make-media.sh are needed";
    }
    // Copies with a known last-write time for the date fallback.
    for (const char* name : {"plain.jpg", "untagged.heic"}) {
        test::WriteFile(In() + "/" + name, test::ReadFile(media + "/" + name));
        // The copies live in In() so touch can set their time without changing the shared samples.
        ASSERT_TRUE(test::RunTool({"touch", "-d", "2015-12-24 09:05", In() + "/" + name}));
    }
    // An ID3v2 tag that claims more bytes than the file holds.
    std::string cut = test::ReadFile(media + "/v23-utf16.mp3");
    // Only the first 40 bytes stay, so the header's size points past the end; the case expects
    // every text tag as a placeholder and track 0.
    test::WriteFile(In() + "/cut.mp3", cut.substr(0, 40));

    struct Case {
        const char* target;
        const char* file;
        int dateFormat;
        const char* expected;
    };
    // A missing photo date falls back to the file's last-write time, even for a file that is no
    // photo at all (a.tar.gz). %photodate% may find a date where %jpgdate% gives the placeholder,
    // as for the TIFF.
    const Case cases[] = {
        {"%mp3artist%/%mp3album%/%mp3track% %mp3title%", "v23-utf16.mp3", 2, "AC_DC/Why_/3 Молоко"},
        {"%mp3genre%/%mp3year%", "v23-utf16.mp3", 2, "Rock/1999"},
        {"%mp3artist%/%mp3album%/%mp3genre%-%mp3track%", "tagged.flac", 2, "AC_DC/Gretel/Rock-3"},
        {"%mp3artist%/%mp3album%/%mp3track%", "untagged.flac", 2,
         "{empty_mp3_artist}/{empty_mp3_album}/{empty_mp3_track}"},
        {"%mp3artist%-%mp3year%-%mp3track%", "tagged.opus", 2, "Opus Band-2001-4"},
        {"%mp3artist%-%mp3title%-%mp3track%", "cut.mp3", 2, "{empty_mp3_artist}-{empty_mp3_title}-0"},
        {"%jpgcameramake%/%jpgcameramodel%/%jpgwidth%x%jpgheight%/%jpgdate%", "tagged.heic", 2,
         "Apple/iPhone 12/64x48/2023-07-08"},
        {"%photoyyyy%-%photomm%", "tagged.heic", 2, "2023-07"},
        {"%photodate%", "tagged.webp", 0, "12-05-2008"},
        // DateTimeDigitized before the file-change date; that one alone.
        {"%photoyyyy%/%photomm%/%photodd%", "digitized.jpg", 2, "2010/11/12"},
        {"%photodate% %jpgdate%", "tagged-mm.tif", 2, "2011-06-07 {empty_jpeg_date}"},
        // No date in the file: the day it was last written.
        {"%photodate%/%photoyyyy%%photomm%%photodd%", "plain.jpg", 1, "12-24-2015/20151224"},
        {"%photoyyyy%-%photomm%", "untagged.heic", 2, "2015-12"},
        {"%photoyyyy%-%photomm%", "a.tar.gz", 2, "2015-12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " for " + c.file);
        CCategory category;
        category.m_strTargetFolder = c.target;
        COptions options;
        options.m_nDateFormat = c.dateFormat;
        const std::string local = In() + "/" + c.file;
        // The path used for naming is always under In(), while the tags are read from the sixth
        // argument: the local copy when one exists, else the sample in the media folder.
        const std::string content = std::filesystem::exists(local) ? local : media + "/" + c.file;
        EXPECT_EQ(BuildTargetFolder(category, local, options, In(), Now(), content), In() + "/" + c.expected);
    }
}

// Absolute templates are not put under the processed folder and lose a trailing slash, yet the
// root / stays. A template that expands to nothing yields an empty string, with or without
// keepStructure. With keepStructure the source folder is appended whole, leading slash included,
// so Sorted gives In()/Sorted followed by In().
TEST_F(TargetFolderTest, AbsoluteTemplatesAndStructure) {
    const std::string root = *s_dir / "abs";
    EXPECT_EQ(Build(root + "/%ext%/", "a.tar.gz"), root + "/gz");
    EXPECT_EQ(Build("/", "a.tar.gz"), "/");
    EXPECT_EQ(Build("%ext%", "noext"), "");
    // The whole source folder is appended, not the part below the processed folder.
    EXPECT_EQ(Build(root + "/%ext%", "a.tar.gz", 2, true), root + "/gz" + In());
    EXPECT_EQ(Build(root + "/%ext%/", "a.tar.gz", 2, true), root + "/gz" + In());
    EXPECT_EQ(Build("Sorted", "a.tar.gz", 2, true), In() + "/Sorted" + In());
    EXPECT_EQ(Build("%ext%", "noext", 2, true), "");
}

// Values of ".." or "." (an artist, an album, the name of the file "...")
// must never climb out of the folder the template names.
TEST_F(TargetFolderTest, TagValuesNeverLeaveTheTemplatesFolder) {
    struct Case {
        const char* target;
        const char* file;
        const char* expected;
    };
    // A path component that comes out as exactly . or .. and holds tag text has each dot turned
    // into an underscore; longer runs such as ... or .... cannot climb and stay. By the last-dot
    // split, %name% of ... is .., and %name% of ..mp3 is a single dot.
    const Case cases[] = {
        {"%mp3artist%", "dots.mp3", "__"},
        {"x/%mp3artist%/y", "dots.mp3", "x/__/y"},
        {"%mp3album%", "dots.mp3", "_"},
        {"%mp3album%%mp3album%", "dots.mp3", "__"},
        {".%mp3album%/%mp3title%", "dots.mp3", "__/__"},
        {"%mp3artist%%mp3album%", "dots.mp3", "..."},
        {"a/%name%", "...", "a/__"},
        {"a/%name%", "..mp3", "a/_"},
        {"%name%%name%", "..mp3", "__"},
        {"x/%mp3title%..", "dots.mp3", "x/...."},
    };
    // lexically_normal resolves .. without touching the disk, so a result that climbed would no
    // longer start with the processed folder followed by a slash.
    const fs::path base = fs::path(In()).lexically_normal();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " for " + c.file);
        const std::string target = Build(c.target, c.file);
        EXPECT_EQ(target, In() + "/" + c.expected);
        const fs::path normal = fs::path(target).lexically_normal();
        EXPECT_TRUE(normal.string().starts_with(base.string() + "/")) << normal;
    }
    // Dots the template itself holds are the user's choice.
    EXPECT_EQ(Build("../Sorted/%ext%", "a.tar.gz"), In() + "/../Sorted/gz");
}

// ExpandTargetFolder creates the expanded folder, parents included, and returns true. It returns
// false when a file stands at that path, when the parent may not be written, or when the template
// expands to nothing. The expanded path is still stored in target each time, and is empty in the
// last case.
TEST_F(TargetFolderTest, CreatesTheFolderAndReportsIt) {
    TempDir out("created");
    CCategory category;
    COptions options;
    options.m_nDateFormat = 2;
    std::string target;

    category.m_strTargetFolder = out / "Music/%mp3artist%/%mp3album%";
    EXPECT_TRUE(ExpandTargetFolder(category, In() + "/song.mp3", options, In(), target));
    EXPECT_EQ(target, out / "Music/AC_DC/Why_");
    EXPECT_TRUE(fs::is_directory(target));

    // A file where the folder should be.
    test::WriteFile(out / "file", "x");
    category.m_strTargetFolder = out / "file";
    EXPECT_FALSE(ExpandTargetFolder(category, In() + "/song.mp3", options, In(), target));
    EXPECT_EQ(target, out / "file");

    // A parent that may not be written.
    fs::create_directory(out / "locked");
    // Owner read and execute only: the folder can be listed and entered, but nothing can be
    // created in it.
    fs::permissions(out / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    category.m_strTargetFolder = out / "locked/%ext%";
    EXPECT_FALSE(ExpandTargetFolder(category, In() + "/a.tar.gz", options, In(), target));
    EXPECT_EQ(target, out / "locked/gz");

    category.m_strTargetFolder = "%ext%";
    EXPECT_FALSE(ExpandTargetFolder(category, In() + "/noext", options, In(), target));
    EXPECT_EQ(target, "");
}

} // namespace
} // namespace svo
