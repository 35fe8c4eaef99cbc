#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/FileOps.h"
#include "support/TempDir.h"

namespace svo {
namespace {

// A conflicting target and the files around it -> the name chosen.
struct UniqueCase {
    const char* target;
    std::vector<const char*> existing;
    const char* expected;
};

TEST(MakeUniqueFileNameTest, NumbersAndDecorations) {
    const UniqueCase cases[] = {
        {"song.mp3", {"song.mp3"}, "song[1].mp3"},
        {"song.mp3", {"song.mp3", "song[1].mp3"}, "song[2].mp3"},
        {"song.mp3", {"song.mp3", "song[1].mp3", "song[2].mp3", "song[4].mp3"}, "song[3].mp3"},
        // Numbering goes on after the number the name holds.
        {"song[4].mp3", {"song[4].mp3"}, "song[5].mp3"},
        {"photo[0].jpg", {"photo[0].jpg"}, "photo[1].jpg"},
        // A decoration inside the name stays; the smallest "[n]" counts.
        {"a[2]b.txt", {"a[2]b.txt"}, "a[2]b[3].txt"},
        {"x[9]y[3]z.txt", {}, "x[9]y[3]z[4].txt"},
        // Leading zeros are no number, but the decoration is still replaced.
        {"v[07].txt", {}, "v[1].txt"},
        // Before the name's own last dot, and at its very end.
        {"photo[3].old.jpg", {}, "photo.old[4].jpg"},
        {"x.y[2].txt", {}, "x.y[3].txt"},
        // A name that starts with the bracket keeps it.
        {"[3].txt", {}, "[3][4].txt"},
        {"[]x.txt", {}, "[]x[1].txt"},
        // Each new round removes one more decoration from the end.
        {"a[1][2].txt", {"a[1][2].txt"}, "a[3].txt"},
        {"README", {"README"}, "README[1]"},
        {".bashrc", {".bashrc"}, "[1].bashrc"},
        // Folders and dangling links take names too.
        {"d.txt", {"d[1].txt/"}, "d[2].txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        test::TempDir dir;
        for (const char* name : c.existing) {
            const std::string entry = name;
            if (entry.back() == '/') {
                std::filesystem::create_directory(dir / entry);
            } else {
                test::WriteFile(dir / entry, "x");
            }
        }
        const SplitPath parts = SplitFilePath(dir / c.target);
        std::string output;
        EXPECT_TRUE(MakeUniqueFileName(parts.drive, parts.folder, parts.name, parts.extension, output));
        EXPECT_EQ(output, dir / c.expected);
    }
}

TEST(MakeUniqueFileNameTest, DanglingLinkCountsAsTaken) {
    test::TempDir dir;
    std::filesystem::create_symlink(dir / "nowhere", dir / "s[1].txt");
    std::string output;
    EXPECT_TRUE(MakeUniqueFileName("", dir.path().string() + "/", "s", ".txt", output));
    EXPECT_EQ(output, dir / "s[2].txt");
}

TEST(MakeUniqueFileNameTest, GivesUpAfter65534) {
    test::TempDir dir;
    // Starting near the end keeps the fixture small: n[65533] asks for 65534
    // first; with that taken, 65535 is formed but never tried.
    test::WriteFile(dir / "n[65534]", "x");
    std::string output;
    EXPECT_FALSE(MakeUniqueFileName("", dir.path().string() + "/", "n[65533]", "", output));
    EXPECT_EQ(output, dir / "n[65535]");
    // A number above the range does not count as the name's number.
    EXPECT_TRUE(MakeUniqueFileName("", dir.path().string() + "/", "m[65535]", "", output));
    EXPECT_EQ(output, dir / "m[1]");
}

} // namespace
} // namespace svo
