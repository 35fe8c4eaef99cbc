/*
 * Tests DeleteToRecycleBin against the freedesktop trash layout. The checks look at the files/ and
 * info/ folders and the .trashinfo record directly, and then go through the trash-list and
 * trash-restore tools run in a shell. Items on the home file system go to the home trash. Items on
 * a separately mounted tmpfs go to a trash at the top of that mount, or are copied into the home
 * trash when no trash can be made there. A fake renameat2 shows that the info record is written
 * before the move and removed when the move fails. Failures are checked for the returned errno,
 * the recorded error text and the file staying in place.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "engine/FileOps.h"
#include "platform/Environment.h"
#include "platform/posix/Sys.h"
#include "support/TempDir.h"
#include "support/Tmpfs.h"

namespace fs = std::filesystem;

namespace svo {
namespace {

using platform::posix::RealSysCalls;
using platform::posix::ScopedSysCalls;
using platform::posix::SysCalls;

// Runs a shell command with the test's HOME and XDG folders; its output.
std::string RunShell(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    char buffer[4096];
    // fread returns 0 at the end of the output, which ends the loop. Appending with the byte count
    // keeps any zero bytes the tool prints.
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, n);
    }
    // pclose gives the command's exit status, so a failing tool fails the test and shows the
    // command and its output.
    EXPECT_EQ(pclose(pipe), 0) << command << "\n" << output;
    return output;
}

// Wraps text in single quotes for the shell, writing each quote inside as '\'' (close, escaped
// quote, reopen). For example, it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Restores the one trashed file of that folder the way a user does: the tool
// lists what was trashed from there and asks for the number.
void RestoreWithTrashCli(const std::string& folder) {
    // cd makes the folder current for the tool. The 0 fed on stdin answers its prompt with the
    // first listed entry, and 2>&1 brings its messages into the output shown when the command
    // fails.
    RunShell("cd " + Quote(folder) + " && echo 0 | trash-restore 2>&1");
}

std::string HomeTrash() {
    return platform::DataHome() + "/Trash";
}

std::string Uid() {
    // The numeric user id, used in the per-user trash names .Trash-<uid> and .Trash/<uid>.
    return std::to_string(getuid());
}

TEST(TrashTest, TrashCliListsAndRestoresWhatWeTrashed) {
    test::TempDir dir;
    // Spaces, a percent sign and a non-ASCII letter must survive the encoding.
    const std::string folder = dir / "My Files";
    const std::string file = folder + "/Report 100% \xC3\xBC.txt";
    // The explicit length keeps the embedded zero byte and the bytes after it, which a C string
    // would stop at.
    const std::string content = std::string("line one\n\0binary\xFF", 18);
    test::WriteFile(file, content);

    ASSERT_EQ(DeleteToRecycleBin(file), 0);
    EXPECT_FALSE(fs::exists(file));
    // The info record takes the trashed name with .trashinfo appended.
    const std::string info = test::ReadFile(HomeTrash() + "/info/Report 100% \xC3\xBC.txt.trashinfo");
    // Path holds the absolute original path percent-encoded: a space becomes %20 and the percent
    // sign %25, while slashes stay as they are.
    EXPECT_NE(
        info.find("[Trash Info]\nPath=" + dir.path().string() + "/My%20Files/Report%20100%25%20%C3%BC.txt\n"),
        std::string::npos)
        << info;
    // Only the start of DeletionDate is matched, so the exact time does not matter.
    EXPECT_NE(info.find("\nDeletionDate=20"), std::string::npos) << info;

    // trash-list prints each entry's decoded original path after a space, one per line. Finding it
    // shows that the encoding reads back correctly.
    EXPECT_NE(RunShell("trash-list").find(" " + file + "\n"), std::string::npos);
    RestoreWithTrashCli(folder);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_TRUE(test::ReadFile(file) == content);
    EXPECT_FALSE(fs::exists(HomeTrash() + "/files/Report 100% \xC3\xBC.txt"));
}

TEST(TrashTest, SameNameTwiceGetsTwoEntries) {
    test::TempDir dir;
    const std::string file = dir / "a.txt";
    test::WriteFile(file, "first");
    ASSERT_EQ(DeleteToRecycleBin(file), 0);
    test::WriteFile(file, "second");
    // The caller learns where each went, so that it can bring it back.
    platform::TrashedFile where;
    ASSERT_EQ(DeleteToRecycleBin(file, &where), 0);
    // The second a.txt cannot reuse the first's name, so .2 goes before the extension, the same in
    // files/ and in info/.
    EXPECT_EQ(where, (platform::TrashedFile{HomeTrash() + "/files/a.2.txt",
                                            HomeTrash() + "/info/a.2.txt.trashinfo"}));
    // A folder and a link go the same way, the link as a link.
    fs::create_directories(dir / "sub/deeper");
    fs::create_symlink("a.txt", dir / "link");
    // The trailing slash must not keep the folder from being trashed under its own name.
    ASSERT_EQ(DeleteToRecycleBin(dir / "sub/"), 0);
    ASSERT_EQ(DeleteToRecycleBin(dir / "link"), 0);

    const std::string trash = HomeTrash();
    EXPECT_EQ(test::ReadFile(trash + "/files/a.txt"), "first");
    EXPECT_EQ(test::ReadFile(trash + "/files/a.2.txt"), "second");
    // The folder moves with its contents, and the link is moved as a link, not as the file it
    // points to.
    EXPECT_TRUE(fs::is_directory(trash + "/files/sub/deeper"));
    EXPECT_TRUE(fs::is_symlink(trash + "/files/link"));
    const std::string listed = RunShell("trash-list");
    for (const char* name : {"a.txt", "sub", "link"}) {
        EXPECT_NE(listed.find(" " + (dir / name) + "\n"), std::string::npos) << name << "\n" << listed;
    }
    // After four moves the temporary folder is empty, so nothing was copied and left behind.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(TrashTest, LongNamesAreCutInTheTrashOnly) {
    test::TempDir dir;
    // 125 two-byte letters: the name fits, the name plus ".trashinfo" would not.
    std::string name;
    for (int i = 0; i < 125; ++i) {
        name += "\xC3\xA9";
    }
    name += ".txt";
    test::WriteFile(dir / name, "long");
    ASSERT_EQ(DeleteToRecycleBin(dir / name), 0);
    bool found = false;
    for (const auto& entry : fs::directory_iterator(HomeTrash() + "/files")) {
        const std::string trashed = entry.path().filename().string();
        // rfind at position 0 tests whether the name starts with the letter, which picks out the
        // trashed long name among other entries.
        if (trashed.rfind("\xC3\xA9", 0) == 0) {
            found = true;
            EXPECT_LT(trashed.size(), name.size());
            // Each letter takes two bytes and the extension four, so a cut inside a letter would
            // leave an odd length.
            EXPECT_EQ(trashed.size() % 2, 0u) << "cut between two bytes of a letter";
        }
    }
    EXPECT_TRUE(found);
    // The tools still list and restore the full original name, which the info record keeps.
    EXPECT_NE(RunShell("trash-list").find(" " + (dir / name) + "\n"), std::string::npos);
    RestoreWithTrashCli(dir.path().string());
    EXPECT_EQ(test::ReadFile(dir / name), "long");
}

// The record exists when the file moves; a failed move takes it back.
bool g_infoSeenAtMove = false;

// Takes the place of renameat2. It records whether the info file for the target name already
// exists at the moment of the move, then fails with EIO.
int FailingRename(int, const char*, int, const char* to, unsigned) {
    const std::string target = to;
    // The text after the last slash is the name in files/, which the info record shares with
    // .trashinfo added.
    const std::string name = target.substr(target.rfind('/') + 1);
    g_infoSeenAtMove = fs::exists(HomeTrash() + "/info/" + name + ".trashinfo");
    errno = EIO;
    return -1;
}

TEST(TrashTest, RecordComesFirstAndAFailedMoveLeavesNothing) {
    test::TempDir dir;
    test::WriteFile(dir / "keep.txt", "data");
    {
        // Starting from the real calls means only renameat2 is replaced.
        SysCalls calls = RealSysCalls();
        calls.renameat2 = FailingRename;
        ScopedSysCalls fake(calls);
        // The errno of the failed move is what DeleteToRecycleBin returns.
        EXPECT_EQ(DeleteToRecycleBin(dir / "keep.txt"), EIO);
    }
    EXPECT_TRUE(g_infoSeenAtMove);
    EXPECT_EQ(GetSystemErrorText(""), "Input/output error");
    EXPECT_EQ(test::ReadFile(dir / "keep.txt"), "data");
    // The info record written before the move is removed again after the failure.
    EXPECT_FALSE(fs::exists(HomeTrash() + "/info/keep.txt.trashinfo"));
}

TEST(TrashTest, FailuresLeaveTheFileInPlace) {
    test::TempDir dir;
    EXPECT_EQ(DeleteToRecycleBin(dir / "missing"), ENOENT);
    // An empty path and the root cannot be trashed; for them only a non-zero result is required.
    EXPECT_NE(DeleteToRecycleBin(""), 0);
    EXPECT_NE(DeleteToRecycleBin("/"), 0);

    test::WriteFile(dir / "locked/f.txt", "data");
    // 0555 on the folder forbids removing entries from it, so the move fails with EACCES while the
    // file stays readable.
    fs::permissions(dir / "locked", fs::perms(0555));
    EXPECT_EQ(DeleteToRecycleBin(dir / "locked/f.txt"), EACCES);
    EXPECT_EQ(GetSystemErrorText(""), "Permission denied");
    EXPECT_EQ(test::ReadFile(dir / "locked/f.txt"), "data");
    // The failed move leaves no record behind.
    EXPECT_FALSE(fs::exists(HomeTrash() + "/info/f.txt.trashinfo"));
}

// A file on the home file system belongs in the home trash. When that one
// cannot be used, the deletion fails with the reason and the file stays: a
// trash at the top of the home file system (often the root folder) is no
// place for it.
TEST(TrashTest, UnusableHomeTrashKeepsTheFile) {
    test::TempDir dir;
    test::WriteFile(dir / "f.txt", "data");
    fs::remove_all(HomeTrash());
    // A plain file where the home trash folder belongs makes the home trash unusable.
    test::WriteFile(HomeTrash(), "not a folder");
    // The top folder of the file system that holds the file.
    struct stat here {};
    ASSERT_EQ(stat(dir.path().c_str(), &here), 0);
    fs::path top = dir.path();
    // Climbs one parent at a time while the parent is on the same device as the temporary folder,
    // stopping at the root. top ends as the highest folder of that file system.
    for (struct stat up{};
         top != "/" && stat(top.parent_path().c_str(), &up) == 0 && up.st_dev == here.st_dev;) {
        top = top.parent_path();
    }
    const std::string topTrash = (top / (".Trash-" + Uid()) / "files" / "f.txt").string();
    // An item that was already in the top trash is not blamed on this test.
    const bool hadTopTrash = fs::exists(topTrash);

    // The reason returned is ENOTDIR, caused by the file standing where the trash folder should
    // be.
    EXPECT_EQ(DeleteToRecycleBin(dir / "f.txt"), ENOTDIR);
    EXPECT_EQ(test::ReadFile(dir / "f.txt"), "data");
    // If the file was trashed to the top folder anyway, it is removed so no trace remains, and the
    // test fails.
    if (!hadTopTrash && fs::exists(topTrash)) {
        fs::remove(topTrash);
        ADD_FAILURE() << "trashed to " << topTrash;
    }
    // Removing the blocking file lets the home trash folder be made again.
    fs::remove(HomeTrash());
}

TEST(TrashOtherMountTest, GoesToTheTopDirectoryTrash) {
    const struct {
        const char* setup;
        const char* trash; // below the mount, %u for the user id
    } cases[] = {
        {"none", ".Trash-%u"},
        {"sticky .Trash", ".Trash/%u"},
        {".Trash without sticky bit", ".Trash-%u"},
        {".Trash as a link", ".Trash-%u"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup);
        // Each case mounts its own tmpfs, so one case's setup cannot affect the next. Without the
        // right to mount, the test is skipped.
        test::Tmpfs tmpfs("size=4m,mode=0755");
        if (!tmpfs.mounted()) {
            GTEST_SKIP() << tmpfs.reason();
        }
        const std::string setup = c.setup;
        // A shared .Trash is used only when it is a real folder with the sticky bit (01777).
        // Without that bit, or when .Trash is a symlink, the per-user .Trash-<uid> is used.
        if (setup == "sticky .Trash" || setup == ".Trash without sticky bit") {
            fs::create_directory(tmpfs / ".Trash");
            fs::permissions(tmpfs / ".Trash", fs::perms(setup == "sticky .Trash" ? 01777 : 0777));
        } else if (setup == ".Trash as a link") {
            fs::create_directory(tmpfs / "elsewhere");
            fs::permissions(tmpfs / "elsewhere", fs::perms(01777));
            fs::create_symlink("elsewhere", tmpfs / ".Trash");
        }
        std::string trash = c.trash;
        // %u becomes the user id; for uid 1000, .Trash-%u becomes .Trash-1000.
        trash.replace(trash.find("%u"), 2, Uid());
        const std::string file = tmpfs / "in/photo.jpg";
        test::WriteFile(file, "jpeg bytes");

        platform::TrashedFile where;
        ASSERT_EQ(DeleteToRecycleBin(file, &where), 0);
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(where, (platform::TrashedFile{tmpfs / (trash + "/files/photo.jpg"),
                                                tmpfs / (trash + "/info/photo.jpg.trashinfo")}));
        EXPECT_EQ(test::ReadFile(tmpfs / (trash + "/files/photo.jpg")), "jpeg bytes");
        const std::string info = test::ReadFile(tmpfs / (trash + "/info/photo.jpg.trashinfo"));
        // In a top-folder trash, Path is relative to the mount, unlike the absolute Path used in
        // the home trash.
        EXPECT_NE(info.find("\nPath=in/photo.jpg\n"), std::string::npos) << "relative to the mount: " << info;
        // The per-user trash folder is created with mode 0700.
        EXPECT_EQ(fs::status(tmpfs / trash).permissions(), fs::perms(0700));
        EXPECT_FALSE(fs::exists(HomeTrash() + "/files/photo.jpg"));

        EXPECT_NE(RunShell("trash-list").find(" " + file + "\n"), std::string::npos);
        RestoreWithTrashCli(tmpfs / "in");
        EXPECT_EQ(test::ReadFile(file), "jpeg bytes");
    }
}

TEST(TrashOtherMountTest, WithoutATrashThereTheHomeTrashTakesACopy) {
    // A mount whose top folder the user may not write: no trash can be made there.
    test::Tmpfs tmpfs("size=4m,mode=0755");
    if (!tmpfs.mounted()) {
        GTEST_SKIP() << tmpfs.reason();
    }
    const std::string file = tmpfs / "in/song.mp3";
    test::WriteFile(file, "mp3 bytes");
    // 0555 on the mount's top folder stops a trash from being made there, which forces the
    // fallback to the home trash.
    fs::permissions(tmpfs.path(), fs::perms(0555));

    platform::TrashedFile where;
    ASSERT_EQ(DeleteToRecycleBin(file, &where), 0);
    // The copy lands in the home trash's files/, and its record holds the absolute original path.
    EXPECT_EQ(where.file, HomeTrash() + "/files/song.mp3");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(tmpfs / (".Trash-" + Uid())));
    EXPECT_EQ(test::ReadFile(HomeTrash() + "/files/song.mp3"), "mp3 bytes");
    const std::string info = test::ReadFile(HomeTrash() + "/info/song.mp3.trashinfo");
    EXPECT_NE(info.find("\nPath=" + file + "\n"), std::string::npos) << info;
    EXPECT_NE(RunShell("trash-list").find(" " + file + "\n"), std::string::npos);

    // Where the original cannot be deleted, the copy goes again.
    test::WriteFile(tmpfs / "in/fixed.txt", "stays");
    fs::permissions(tmpfs / "in", fs::perms(0555));
    // The original cannot be removed from the read-only folder, so EACCES is returned. Both the
    // copy and its record are taken out of the home trash again.
    EXPECT_EQ(DeleteToRecycleBin(tmpfs / "in/fixed.txt"), EACCES);
    EXPECT_EQ(test::ReadFile(tmpfs / "in/fixed.txt"), "stays");
    EXPECT_FALSE(fs::exists(HomeTrash() + "/files/fixed.txt"));
    EXPECT_FALSE(fs::exists(HomeTrash() + "/info/fixed.txt.trashinfo"));
    // Gives write access back to the folder and to the top of the mount.
    fs::permissions(tmpfs / "in", fs::perms(0755));
    fs::permissions(tmpfs.path(), fs::perms(0755));
}

} // namespace
} // namespace svo
