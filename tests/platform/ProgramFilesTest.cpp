#include "platform/ProgramFiles.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "InstallLayout.h"
#include "support/TempDir.h"

namespace svo::platform {
namespace {

namespace fs = std::filesystem;

std::string Normal(const fs::path& path) {
    return path.lexically_normal().string();
}

// An installed tree, a build tree, and an installed tree that only has some
// of its folders: each folder is taken from the installed layout when it is
// there and from beside the executable otherwise.
TEST(ProgramFilesTest, FoldersFollowTheLayoutAroundTheExecutable) {
    const test::TempDir root("prefix");
    const fs::path prefix = root.path() / "usr";
    const fs::path bin = prefix / "bin";
    const fs::path data = bin / kDataFolderFromBin;
    const fs::path modules = bin / kModuleFolderFromBin;
    fs::create_directories(bin);

    ProgramFolders beside = ProgramFoldersFor(bin.string());
    EXPECT_EQ(beside.data, bin.string());
    EXPECT_EQ(beside.modules, bin.string());

    fs::create_directories(data);
    ProgramFolders dataOnly = ProgramFoldersFor(bin.string());
    EXPECT_EQ(dataOnly.data, Normal(data));
    EXPECT_EQ(dataOnly.modules, bin.string());

    fs::create_directories(modules);
    ProgramFolders installed = ProgramFoldersFor(bin.string());
    EXPECT_EQ(installed.data, Normal(data));
    EXPECT_EQ(installed.modules, Normal(modules));
    // Below the prefix, without ".." or a trailing separator.
    for (const std::string& folder : {installed.data, installed.modules}) {
        EXPECT_TRUE(folder.starts_with(prefix.string() + "/")) << folder;
        EXPECT_EQ(folder.find(".."), std::string::npos) << folder;
        EXPECT_NE(folder.back(), '/') << folder;
    }

    // The same tree moved elsewhere resolves to its new place.
    const fs::path moved = root.path() / "opt";
    fs::rename(prefix, moved);
    const ProgramFolders relocated = ProgramFoldersFor((moved / "bin").string());
    EXPECT_EQ(relocated.data, Normal(moved / "bin" / kDataFolderFromBin));
    EXPECT_EQ(relocated.modules, Normal(moved / "bin" / kModuleFolderFromBin));
}

// The test programs run in the build tree: their files are beside them, and
// a module is told from a data file by its name.
TEST(ProgramFilesTest, FilesOfTheRunningProgramInTheBuildTree) {
    const ProgramFolders& folders = RunningProgramFolders();
    EXPECT_EQ(folders.data, folders.modules);
    EXPECT_EQ(ProgramFile("sortivo.cfg"), folders.data + "/sortivo.cfg");
    EXPECT_EQ(ProgramFile("SVOExt.so"), folders.modules + "/SVOExt.so");
}

} // namespace
} // namespace svo::platform
