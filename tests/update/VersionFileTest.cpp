/*
 * Tests the parsing of update version files, reading them from disk, and the newer-than check
 * against the program's own version. Each table case pairs file content with the UpdateInfo
 * expected. Version, WithUrl and WithComment build expectations from a default UpdateInfo, so any
 * field they do not set must stay at its default.
 */
#include "update/VersionFile.h"

#include <climits>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace svo {
namespace {

struct VersionFileCase {
    const char* name;
    std::string_view content;
    UpdateInfo expected;
};

UpdateInfo Version(std::uint16_t major, std::uint16_t minor) {
    UpdateInfo info;
    info.m_nMajor = major;
    info.m_nMinor = minor;
    return info;
}

UpdateInfo WithUrl(UpdateInfo info, std::string url) {
    info.m_strUrlToOpen = std::move(url);
    return info;
}

UpdateInfo WithComment(UpdateInfo info, std::string comment) {
    info.m_strComment = std::move(comment);
    return info;
}

// Keys ignore letter case and surrounding spaces but not tabs. A value ends at its next '=', and a
// later line replaces an earlier one even with an empty value. Numbers are read as strtol reads
// them, clamped to its range, then cut to 16 bits: 70000 - 65536 = 4464, -1 becomes 65535, and a
// clamped huge value also keeps 65535. Text that is not UTF-8 is converted as Windows-1252, and
// valid UTF-8 is kept as it is.
const VersionFileCase kVersionFileCases[] = {
    {"plain", "@version=2.4\n", Version(2, 4)},
    {"case, spaces and comma", "@VERSION = 2,4\n", Version(2, 4)},
    {"build number ignored", "@version=2.3.9\n", Version(2, 3)},
    {"missing minor", "@version=3", Version(3, 0)},
    {"runs of separators", "@version=..2,,.5.\n", Version(2, 5)},
    {"blanks and sign as strtol reads them", "@version= +7, 8x\n", Version(7, 8)},
    {"no digits give 0", "@version=beta.5\n", Version(0, 5)},
    {"low 16 bits", "@version=70000.-1\n", Version(4464, 65535)},
    {"overflow clamps before the cut", "@version=99999999999999999999999.1\n", Version(65535, 1)},
    {"empty value", "@version=5.1\n@version=\n", Version(0, 0)},
    {"later line wins", "@version=1.0\n@version=1.2\n", Version(1, 2)},
    {"tab is not trimmed", "@version\t=2.4\n", Version(0, 0)},
    {"no version line", "@comment=hello\n", WithComment(Version(0, 0), "hello")},
    {"query cut at its =", "@urltoopen=http://example.org/get?a=b\n",
     WithUrl(Version(0, 0), "http://example.org/get?a")},
    {"CR LF lines", "@version=2.4\r\n@urltoopen=http://example.org/\r\n",
     WithUrl(Version(2, 4), "http://example.org/")},
    {"leading = skipped", "==@comment = first=second\n", WithComment(Version(0, 0), "first")},
    {"no = gives an empty value", "@comment=one\n@comment\n", Version(0, 0)},
    {"Windows-1252 text", "@comment=Caf\xe9\n", WithComment(Version(0, 0), "Caf\xc3\xa9")},
    {"UTF-8 text kept", "@comment=Caf\xc3\xa9\n", WithComment(Version(0, 0), "Caf\xc3\xa9")},
    {"unknown keys and blank lines", "\n=\nfoo=bar\n @version = 1.1 \n", Version(1, 1)},
};

// Each case is parsed on its own, so no state from one case reaches the next.
TEST(VersionFileTest, ParsesLines) {
    for (const VersionFileCase& c : kVersionFileCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseVersionFile(c.content), c.expected);
    }
}

TEST(VersionFileTest, AllFieldsFromOneFile) {
    const UpdateInfo info =
        ParseVersionFile("@appname=Sortivo\n@comment= bug fixes \n@urltoopen = http://example.org/dl\n"
                         "@version=1.7.0.12\n");
    EXPECT_EQ(info.m_strAppName, "Sortivo");
    EXPECT_EQ(info.m_strComment, "bug fixes");
    EXPECT_EQ(info.m_strUrlToOpen, "http://example.org/dl");
    EXPECT_EQ(info.m_nMajor, 1);
    EXPECT_EQ(info.m_nMinor, 7);
}

// When the path cannot be opened as a file, whether missing or a folder, the result is false and
// info stays untouched. An empty file returns true and resets info to the defaults, so a read
// replaces every field rather than merging into the old ones.
TEST(VersionFileTest, ReadsFileOnlyWhenItOpens) {
    test::TempDir dir;
    UpdateInfo info = Version(9, 9);
    EXPECT_FALSE(ReadVersionFile(dir / "missing.ver", info));
    EXPECT_FALSE(ReadVersionFile(dir.path().string(), info)); // a folder
    EXPECT_EQ(info, Version(9, 9));

    test::WriteFile(dir / "empty.ver", "");
    EXPECT_TRUE(ReadVersionFile(dir / "empty.ver", info));
    EXPECT_EQ(info, UpdateInfo{});

    test::WriteFile(dir / "svo.ver", "@version=3.1\n");
    EXPECT_TRUE(ReadVersionFile(dir / "svo.ver", info));
    EXPECT_EQ(info, Version(3, 1));
}

// Major is compared first and minor only on a tie, so 1.65535 is older than 2.3. A build number is
// ignored, so 2.3.9 equals 2.3. A file without a version line reads as 0.0 and is never newer.
TEST(VersionFileTest, NewerOnlyByMajorThenMinor) {
    const ProgramVersion own{2, 3};
    const struct {
        std::string_view file;
        bool newer;
    } cases[] = {
        {"@version=2.4", true},      {"@version=3.0", true},         {"@version=65535.0", true},
        {"@version=2.3.9", false},   {"@version=2.3", false},        {"@version=1.9", false},
        {"@version=1.65535", false}, {"@comment=no version", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(IsNewerVersion(ParseVersionFile(c.file), own), c.newer);
    }
}

} // namespace
} // namespace svo
