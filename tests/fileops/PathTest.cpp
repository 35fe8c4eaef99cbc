/*
 * Tests the path helpers: SplitFilePath's four parts always join back into the input, and the
 * trailing separator helpers add or remove one separator. CreateFolderTree makes every missing
 * level, accepts existing and trivial paths, and fails without leaving anything behind where a
 * file or missing rights stand in the way.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/FileOps.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace svo {
namespace {

// The extension starts at the last dot of the name only, so a dot in a folder does not count, and
// a name that starts with a dot is all extension. These paths never have a drive.
TEST(SplitFilePathTest, CutsFolderNameAndExtension) {
    const struct {
        const char* path;
        SplitPath parts;
    } cases[] = {
        {"/In/Music/Song.MP3", {"", "/In/Music/", "Song", ".MP3"}},
        {"/In/a.tar.gz", {"", "/In/", "a.tar", ".gz"}},
        {"/In/README", {"", "/In/", "README", ""}},
        {"/a.txt", {"", "/", "a", ".txt"}},
        {"a.txt", {"", "", "a", ".txt"}},
        {"/In/.bashrc", {"", "/In/", "", ".bashrc"}},
        {"/In/name.", {"", "/In/", "name", "."}},
        {"/my.folder/file", {"", "/my.folder/", "file", ""}},
        {"/In/", {"", "/In/", "", ""}},
        {"", {"", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const SplitPath parts = SplitFilePath(c.path);
        EXPECT_EQ(parts, c.parts);
        // Joining the parts gives back the input, so no character is lost or added.
        EXPECT_EQ(parts.drive + parts.folder + parts.name + parts.extension, c.path);
    }
}

// Only one separator is removed ("/a//" gives "/a/"); the KeepRoot form leaves "/" alone, and
// adding does nothing when one is already there. An empty path stays empty.
TEST(TrailingSeparatorTest, AddAndRemove) {
    const struct {
        const char* in;
        const char* removed;
        const char* removedKeepRoot;
        const char* added;
    } cases[] = {
        {"", "", "", ""},
        {"/", "", "/", "/"},
        {"/a", "/a", "/a", "/a/"},
        {"/a/", "/a", "/a", "/a/"},
        {"/a//", "/a/", "/a/", "/a//"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        std::string removed = c.in, keepRoot = c.in, added = c.in;
        RemoveTrailingBackslash(removed);
        RemoveTrailingBackslashKeepRoot(keepRoot);
        AddTrailingBackslash(added);
        EXPECT_EQ(removed, c.removed);
        EXPECT_EQ(keepRoot, c.removedKeepRoot);
        EXPECT_EQ(added, c.added);
    }
}

TEST(CreateFolderTreeTest, CreatesEveryMissingLevel) {
    test::TempDir dir;
    const std::string deep = dir / "New/Deep/Tree";
    EXPECT_TRUE(CreateFolderTree(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    // Existing folders, a trailing separator and the trivial paths succeed.
    EXPECT_TRUE(CreateFolderTree(deep));
    EXPECT_TRUE(CreateFolderTree(dir / "Other/Sub/"));
    EXPECT_TRUE(fs::is_directory(dir / "Other/Sub"));
    EXPECT_TRUE(CreateFolderTree(""));
    EXPECT_TRUE(CreateFolderTree("/"));
}

TEST(CreateFolderTreeTest, RelativePathBelowWorkingFolder) {
    test::TempDir dir;
    const fs::path saved = fs::current_path();
    // The working folder belongs to the whole process, so it is restored right after the call and
    // before any check.
    fs::current_path(dir.path());
    const bool created = CreateFolderTree("rel/a/b");
    fs::current_path(saved);
    EXPECT_TRUE(created);
    EXPECT_TRUE(fs::is_directory(dir / "rel/a/b"));
}

TEST(CreateFolderTreeTest, FailsWhereNoFolderCanBe) {
    test::TempDir dir;
    test::WriteFile(dir / "file", "x");
    // A file in the way fails both as the folder itself and as a parent, and the file is left
    // unchanged.
    EXPECT_FALSE(CreateFolderTree(dir / "file"));
    EXPECT_FALSE(CreateFolderTree(dir / "file/below"));
    EXPECT_EQ(test::ReadFile(dir / "file"), "x");

    fs::create_directory(dir / "locked");
    // The folder allows reading and entering but not writing, so its first missing level cannot be
    // created.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(CreateFolderTree(dir / "locked/a/b/c"));
    EXPECT_EQ(GetSystemErrorText(""), "Permission denied");
    // The failure creates no partial levels.
    EXPECT_FALSE(fs::exists(dir / "locked/a"));
}

} // namespace
} // namespace svo
