// Faults from the file system during a run, on real folders: a target that
// fills up, refuses writes or sits on another volume, sources that vanish or
// cannot be read or deleted, a trash that cannot be written. After each, no
// file is lost and none is left half-written.
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "FaultFixture.h"
#include "support/Tmpfs.h"

namespace fs = std::filesystem;

namespace svo {
namespace {

constexpr std::size_t kSmall = 64 * 1024;
constexpr std::size_t kLarge = 20u << 20; // three copy chunks

using test::FaultTest;

// Where the target is: the same file system (a move renames) or a tmpfs (a
// move copies and deletes).
struct Place {
    const char* name;
    bool otherVolume;
    int recycleBin;
};
constexpr Place kPlaces[] = {
    {"same volume", false, 0}, {"same volume, trash", false, 1}, {"other volume", true, 0}};

TEST_F(FaultTest, TargetFillsUpInTheMiddleOfACopy) {
    for (int action : {ActionCopy, ActionMove}) {
        SCOPED_TRACE(action == ActionCopy ? "copy" : "move");
        test::Tmpfs target("size=48m");
        if (!target.mounted()) {
            GTEST_SKIP() << target.reason();
        }
        Prepare(target.path(), 8, kSmall, kLarge);
        // Once the first large file is partly copied, something else takes
        // the rest of the volume.
        bool filled = false;
        ui.onCopyProgress = [&](int percent) {
            if (percent > 0 && percent < 100 && !filled) {
                test::FillFileSystem(target.path());
                filled = true;
            }
        };
        Run(action, target.path());
        ui.onCopyProgress = nullptr;
        EXPECT_TRUE(filled);
        EXPECT_TRUE(LogHas("No space left on device")) << testing::PrintToString(log);
        fs::remove(target / ".filler");
        ExpectNothingLost({target.path()});
    }
}

TEST_F(FaultTest, TargetFolderWithoutWritePermission) {
    for (int action : {ActionCopy, ActionMove}) {
        SCOPED_TRACE(action == ActionCopy ? "copy" : "move");
        Prepare(out, 4, kSmall, kSmall);
        fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec);
        Run(action, out);
        fs::permissions(out, fs::perms::owner_all);
        EXPECT_TRUE(LogHas("Permission denied")) << testing::PrintToString(log);
        ExpectNothingLost({out});
        EXPECT_TRUE(fs::is_empty(out));
    }
}

// Between the listing and the copy, another program deletes the file or
// takes away its read permission.
TEST_F(FaultTest, SourceVanishesOrTurnsUnreadableAfterTheListing) {
    for (const Place& place : kPlaces) {
        for (int action : {ActionCopy, ActionMove}) {
            for (bool vanish : {true, false}) {
                SCOPED_TRACE(std::string(place.name) + (action == ActionCopy ? ", copy" : ", move") +
                             (vanish ? ", vanishes" : ", unreadable"));
                test::Tmpfs volume("size=8m");
                if (place.otherVolume && !volume.mounted()) {
                    GTEST_SKIP() << volume.reason();
                }
                const std::string target = place.otherVolume ? volume.path() : out;
                Prepare(target, 6, kSmall, kSmall);
                options.m_bRecycleBin = place.recycleBin;
                int hit = 0;
                ui.onFile = [&](const std::string& source) {
                    if (++hit % 2 == 0) {
                        if (vanish) {
                            files.Forget(fs::path(source).filename());
                            fs::remove(source);
                        } else {
                            fs::permissions(source, fs::perms::none);
                        }
                    }
                };
                Run(action, target);
                ui.onFile = nullptr;
                for (const std::string& root : {in, target}) {
                    for (const auto& entry : fs::recursive_directory_iterator(root)) {
                        fs::permissions(entry.path(), fs::perms::owner_read, fs::perm_options::add);
                    }
                }
                ExpectNothingLost({target});
            }
        }
    }
}

// The copy succeeds, the source cannot be deleted: the log says so and both
// files stay.
TEST_F(FaultTest, ReadOnlySourceFolderForAMove) {
    for (const Place& place : kPlaces) {
        SCOPED_TRACE(place.name);
        test::Tmpfs volume("size=8m");
        if (place.otherVolume && !volume.mounted()) {
            GTEST_SKIP() << volume.reason();
        }
        const std::string target = place.otherVolume ? volume.path() : out;
        Prepare(target, 3, kSmall, kSmall);
        options.m_bRecycleBin = place.recycleBin;
        fs::permissions(in, fs::perms::owner_read | fs::perms::owner_exec);
        Run(ActionMove, target);
        fs::permissions(in, fs::perms::owner_all);
        ExpectNothingLost({target});
        EXPECT_EQ(fs::directory_iterator(in) == fs::directory_iterator(), false);
        for (const auto& [name, content] : files.Files()) {
            EXPECT_EQ(test::ReadFile(fs::path(in) / name), content) << name;
        }
        if (place.otherVolume || place.recycleBin) {
            // Copied, then not deleted: every file is in both places.
            EXPECT_EQ(files.Duplicates({in, target}), 3);
            EXPECT_TRUE(LogHas("Permission denied")) << testing::PrintToString(log);
            EXPECT_TRUE(LogHas(in + "/f00.bin")) << testing::PrintToString(log);
        } else {
            // A rename in a folder that refuses it moves nothing.
            EXPECT_TRUE(LogHas("Permission denied")) << testing::PrintToString(log);
        }
    }
}

// The trash refuses the file: a move keeps its source, a delete keeps the
// file; neither falls back to deleting it for good.
TEST_F(FaultTest, TrashThatCannotBeWritten) {
    const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
    fs::create_directories(trash / "files");
    fs::create_directories(trash / "info");
    for (const char* sub : {"files", "info"}) {
        fs::permissions(trash / sub, fs::perms::owner_read | fs::perms::owner_exec);
    }
    files.Make(in, 4, kSmall, kSmall);
    options.m_bRecycleBin = 1;
    Run(ActionMove, out, "f00.bin f01.bin");
    Run(ActionDelete, "", "f02.bin f03.bin");
    for (const char* sub : {"files", "info"}) {
        fs::permissions(trash / sub, fs::perms::owner_all);
    }
    ExpectNothingLost({out});
    for (const auto& [name, content] : files.Files()) {
        EXPECT_EQ(test::ReadFile(fs::path(in) / name), content) << name;
    }
    EXPECT_TRUE(LogHas("DELETE, FAILED " + in + "/f02.bin")) << testing::PrintToString(log);
    EXPECT_TRUE(LogHas(in + "/f00.bin")) << testing::PrintToString(log);
}

} // namespace
} // namespace svo
