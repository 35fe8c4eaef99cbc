#include "platform/Copy.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "engine/FileOps.h"
#include "platform/posix/Sys.h"
#include "support/RecordingUi.h"
#include "support/TempDir.h"
#include "support/Tmpfs.h"

namespace fs = std::filesystem;

namespace svo {
namespace {

using platform::posix::RealSysCalls;
using platform::posix::ScopedSysCalls;
using platform::posix::SysCalls;

// Bytes that differ from block to block, so a shifted or repeated chunk shows.
std::string Pattern(std::size_t size) {
    std::string data(size, '\0');
    std::uint32_t x = 2463534242u;
    for (char& c : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return data;
}

std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<int> FileBarPositions(const test::RecordingUi& ui) {
    std::vector<int> positions;
    for (const std::string& call : ui.Calls("SetFileBarPosition")) {
        positions.push_back(std::stoi(call.substr(call.find('(') + 1)));
    }
    return positions;
}

struct CopyFixture : testing::Test {
    test::TempDir src{"src"};
    test::TempDir dst{"dst"};
    test::RecordingUi ui;
    CopyProgressData data{&ui};
};

TEST_F(CopyFixture, CopiesBytesPermissionsAndLastWriteTime) {
    const std::string content = Pattern(20 * 1024 * 1024 + 123);
    test::WriteFile(src / "a.bin", content);
    fs::permissions(src / "a.bin", fs::perms(0640));
    const struct timespec times[2] = {{1000000000, 5}, {1000000001, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, (src / "a.bin").c_str(), times, 0), 0);

    ASSERT_TRUE(CopyWithProgress(src / "a.bin", dst / "a.bin", data));
    EXPECT_FALSE(data.aborted);
    EXPECT_TRUE(test::ReadFile(dst / "a.bin") == content);
    struct stat st {};
    ASSERT_EQ(stat((dst / "a.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000001);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(Entries(dst.path()), std::vector<std::string>{"a.bin"}) << "no temporary file is left";

    // The bar starts at 0, climbs and ends at 100; every report is followed by a poll.
    const std::vector<int> positions = FileBarPositions(ui);
    ASSERT_GE(positions.size(), 3u);
    EXPECT_EQ(positions.front(), 0);
    EXPECT_EQ(positions.back(), 100);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_EQ(ui.Calls("TakeCancelRequest").size(), positions.size());
}

TEST_F(CopyFixture, ReplacesAnExistingTargetAndCopiesEmptyFiles) {
    test::WriteFile(src / "new.txt", "new content");
    test::WriteFile(dst / "t.txt", "old content that is longer");
    fs::permissions(dst / "t.txt", fs::perms(0444));
    ASSERT_TRUE(CopyWithProgress(src / "new.txt", dst / "t.txt", data));
    EXPECT_EQ(test::ReadFile(dst / "t.txt"), "new content");

    test::WriteFile(src / "empty", "");
    ASSERT_TRUE(CopyWithProgress(src / "empty", dst / "empty", data));
    EXPECT_EQ(fs::file_size(dst / "empty"), 0u);
    EXPECT_EQ(FileBarPositions(ui).back(), 0) << "an empty file reports 0 %";
}

TEST_F(CopyFixture, CancelInTheMiddleLeavesNoPartialTarget) {
    const std::string content = Pattern(64 * 1024 * 1024);
    test::WriteFile(src / "big.bin", content);
    for (const bool oldTarget : {false, true}) {
        SCOPED_TRACE(oldTarget ? "over an old target" : "new target");
        if (oldTarget) {
            test::WriteFile(dst / "big.bin", "old");
        }
        test::RecordingUi cancelling;
        CopyProgressData progress{&cancelling};
        bool partialSeen = false;
        cancelling.OnPoll([&](int poll) {
            // Half way the data sits under a temporary name, never the real one.
            if (poll == 4) {
                const std::vector<std::string> names = Entries(dst.path());
                partialSeen = names.size() == (oldTarget ? 2u : 1u) &&
                              std::any_of(names.begin(), names.end(), [](const std::string& n) {
                                  return n.find(".part") != std::string::npos;
                              });
            }
        });
        cancelling.CancelAtPoll(4);
        EXPECT_FALSE(CopyWithProgress(src / "big.bin", dst / "big.bin", progress));
        EXPECT_TRUE(progress.aborted);
        EXPECT_TRUE(partialSeen);
        EXPECT_EQ(cancelling.Polls(), 4) << "the copy stops at the cancelling poll";
        const int last = FileBarPositions(cancelling).back();
        EXPECT_GT(last, 0);
        EXPECT_LT(last, 100);
        EXPECT_EQ(Entries(dst.path()),
                  oldTarget ? std::vector<std::string>{"big.bin"} : std::vector<std::string>{});
        if (oldTarget) {
            EXPECT_EQ(test::ReadFile(dst / "big.bin"), "old");
        }
        EXPECT_TRUE(test::ReadFile(src / "big.bin") == content) << "the source is untouched";
        EXPECT_EQ(GetSystemErrorText(""), "Operation canceled");
    }
}

TEST_F(CopyFixture, RefusesToCopyAFileOntoItself) {
    test::WriteFile(src / "self.txt", "keep me");
    fs::create_hard_link(src / "self.txt", src / "hard.txt");
    fs::create_symlink(src / "self.txt", src / "soft.txt");
    for (const char* target : {"self.txt", "hard.txt", "soft.txt"}) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(CopyWithProgress(src / "self.txt", src / target, data));
        EXPECT_EQ(GetSystemErrorText(""), "Invalid argument");
        EXPECT_EQ(test::ReadFile(src / "self.txt"), "keep me");
    }
    EXPECT_TRUE(fs::is_symlink(src / "soft.txt"));
    EXPECT_EQ(Entries(src.path()), (std::vector<std::string>{"hard.txt", "self.txt", "soft.txt"}));
}

TEST_F(CopyFixture, SourcesThatCannotBeCopied) {
    fs::create_directory(src / "folder");
    ASSERT_EQ(mkfifo((src / "pipe").c_str(), 0600), 0);
    test::WriteFile(dst / "folder", "x");
    const struct {
        const char* source;
        const char* reason;
    } cases[] = {
        {"missing", "No such file or directory"},
        {"folder", "Is a directory"},
        {"pipe", "Operation not supported"}, // and does not wait for a writer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_FALSE(CopyWithProgress(src / c.source, dst / "out", data));
        EXPECT_EQ(GetSystemErrorText(""), c.reason);
    }
    test::WriteFile(src / "file", "data");
    EXPECT_FALSE(CopyWithProgress(src / "file", dst.path().string(), data)) << "a folder is no target";
    EXPECT_FALSE(CopyWithProgress(src / "file", dst / "none/out", data));
    EXPECT_EQ(Entries(dst.path()), std::vector<std::string>{"folder"});
}

TEST(CopyFullDiskTest, FullTmpfsKeepsTheOldTarget) {
    test::Tmpfs tmpfs("size=1m,mode=0755");
    if (!tmpfs.mounted()) {
        GTEST_SKIP() << tmpfs.reason();
    }
    test::TempDir src;
    const std::string content = Pattern(2 * 1024 * 1024);
    test::WriteFile(src / "big.bin", content);
    test::WriteFile(tmpfs / "big.bin", "old target");
    test::RecordingUi ui;
    CopyProgressData data{&ui};
    EXPECT_FALSE(CopyWithProgress(src / "big.bin", tmpfs / "big.bin", data));
    EXPECT_FALSE(data.aborted);
    EXPECT_EQ(GetSystemErrorText(""), "No space left on device");
    EXPECT_EQ(test::ReadFile(tmpfs / "big.bin"), "old target");
    EXPECT_EQ(Entries(tmpfs.path()), std::vector<std::string>{"big.bin"});
    // With the space back the same copy goes through.
    fs::remove(tmpfs / "big.bin");
    test::WriteFile(src / "small.bin", content.substr(0, 512 * 1024));
    EXPECT_TRUE(CopyWithProgress(src / "small.bin", tmpfs / "small.bin", data));
}

// Kernel copy unavailable, then the fallback's writes failing after a while.
ssize_t NoKernelCopy(int, off_t*, int, off_t*, size_t, unsigned) {
    errno = ENOSYS;
    return -1;
}

std::size_t g_writeBudget = 0;

ssize_t WriteWithBudget(int fd, const void* buffer, size_t count) {
    if (count > g_writeBudget) {
        errno = EIO;
        return -1;
    }
    g_writeBudget -= count;
    return RealSysCalls().write(fd, buffer, count);
}

TEST_F(CopyFixture, ReadWriteFallbackAndItsFailures) {
    const std::string content = Pattern(10 * 1024 * 1024 + 7);
    test::WriteFile(src / "f.bin", content);
    SysCalls calls = RealSysCalls();
    calls.copy_file_range = NoKernelCopy;
    calls.write = WriteWithBudget;
    ScopedSysCalls fake(calls);

    g_writeBudget = SIZE_MAX;
    ASSERT_TRUE(CopyWithProgress(src / "f.bin", dst / "f.bin", data));
    EXPECT_TRUE(test::ReadFile(dst / "f.bin") == content);
    EXPECT_EQ(FileBarPositions(ui).back(), 100);

    test::WriteFile(dst / "g.bin", "old");
    g_writeBudget = 3 * 1024 * 1024;
    EXPECT_FALSE(CopyWithProgress(src / "f.bin", dst / "g.bin", data));
    EXPECT_EQ(GetSystemErrorText("x"), "Input/output error x");
    EXPECT_EQ(test::ReadFile(dst / "g.bin"), "old");
    EXPECT_EQ(Entries(dst.path()), (std::vector<std::string>{"f.bin", "g.bin"}));
}

// Another program writes a file under the target's name just before the
// finished copy takes it. Without overwrite that file is never replaced,
// whether the file system renames without replacing or only hard links can
// take a name atomically.
std::string g_intruder; // the name to occupy at the next publishing call
bool g_noRenameFlags = false;

void Intrude(const char* to) {
    if (!g_intruder.empty() && g_intruder == to) {
        test::WriteFile(to, "intruder");
        g_intruder.clear();
    }
}

int IntrudingRename(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    if (g_noRenameFlags) {
        errno = EINVAL;
        return -1;
    }
    Intrude(to);
    return RealSysCalls().renameat2(fromDir, from, toDir, to, flags);
}

int IntrudingLink(const char* from, const char* to) {
    Intrude(to);
    return RealSysCalls().link(from, to);
}

TEST_F(CopyFixture, WithoutOverwriteANameTakenAtTheLastMomentIsNeverReplaced) {
    test::WriteFile(src / "a.txt", "copied");
    SysCalls calls = RealSysCalls();
    calls.renameat2 = IntrudingRename;
    calls.link = IntrudingLink;
    const ScopedSysCalls fake(calls);
    for (const bool noRenameFlags : {false, true}) {
        SCOPED_TRACE(noRenameFlags ? "file system without no-replace rename" : "no-replace rename");
        g_noRenameFlags = noRenameFlags;
        fs::remove_all(dst.path());
        fs::create_directory(dst.path());

        g_intruder = dst / "a.txt";
        const std::optional<std::string> taken =
            CopyWithProgress(src / "a.txt", dst / "a.txt", data, NameConflict::NextFreeName);
        ASSERT_TRUE(taken);
        EXPECT_EQ(*taken, dst / "a[1].txt");
        EXPECT_EQ(test::ReadFile(dst / "a.txt"), "intruder");
        EXPECT_EQ(test::ReadFile(dst / "a[1].txt"), "copied");

        // Without another name to take the copy fails and leaves nothing.
        platform::CopyOptions options;
        options.replaceExisting = false;
        g_intruder = dst / "b.txt";
        const platform::CopyResult refused =
            platform::CopyFileWithProgress(src / "a.txt", dst / "b.txt", {}, options);
        EXPECT_EQ(refused.error, EEXIST);
        EXPECT_EQ(test::ReadFile(dst / "b.txt"), "intruder");
        EXPECT_EQ(Entries(dst.path()), (std::vector<std::string>{"a.txt", "a[1].txt", "b.txt"}));
    }
    g_noRenameFlags = false;
}

// A copy keeps the special bits only when it keeps the owner and the group
// too: a run as root must not turn another user's setuid program into one
// of root's.
TEST(CopyModeTest, SpecialBitsOnlyWithTheOwner) {
    const struct {
        unsigned mode;
        bool otherOwner;
        unsigned expected;
    } cases[] = {
        {0640, false, 0640}, {0755, true, 0755},  {06755, false, 06755}, {06755, true, 0755},
        {04755, true, 0755}, {02755, true, 0755}, {01777, true, 0777},   {01755, false, 01755},
    };
    test::TempDir src{"src"};
    test::TempDir dst{"dst"};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.otherOwner ? " of another user" : " of our own"));
        const std::string from = src / "prog";
        const std::string to = dst / "prog";
        fs::remove(from);
        fs::remove(to);
        test::WriteFile(from, "#!/bin/sh\n");
        if (c.otherOwner && chown(from.c_str(), 65534, 65534) != 0) {
            continue; // only root can give a file away
        }
        ASSERT_EQ(chmod(from.c_str(), c.mode), 0);
        ASSERT_TRUE(platform::CopyFileWithProgress(from, to, {}).ok());
        struct stat st {};
        ASSERT_EQ(stat(to.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected);
        EXPECT_EQ(st.st_uid, geteuid());
    }
}

TEST(CopyProgressRoutineTest, BytesAndPercentIn64BitsThenPoll) {
    const struct {
        std::uint64_t total, copied;
        int percent;
    } cases[] = {
        {0, 0, 0},
        {200, 1, 0},
        {200, 199, 99},
        {200, 200, 100},
        {5'000'000'000'000ull, 4'000'000'000'000ull, 80}, // copied * 100 needs 64 bits
        {100, 150, 100},                                  // the file grew meanwhile
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copied);
        test::RecordingUi ui;
        ui.ShowFileBar(0, 100);
        CopyProgressData data{&ui};
        EXPECT_EQ(CopyProgressRoutine(c.total, c.copied, data), CopyProgressAnswer::Continue);
        EXPECT_EQ(
            ui.Calls(),
            (std::vector<std::string>{
                "ShowFileBar(0, 100)",
                "SetFileBytes(" + std::to_string(c.copied) + ", " + std::to_string(c.total) + ")",
                "SetFileBarPosition(" + std::to_string(c.percent) + ")", "TakeCancelRequest() -> false"}));
        EXPECT_FALSE(data.aborted);
    }
}

TEST(CopyProgressRoutineTest, CancelSetsAborted) {
    test::RecordingUi ui;
    CopyProgressData data{&ui};
    ui.RequestCancel();
    EXPECT_EQ(CopyProgressRoutine(10, 5, data), CopyProgressAnswer::Cancel);
    EXPECT_TRUE(data.aborted);
    CopyProgressData silent;
    EXPECT_EQ(CopyProgressRoutine(10, 5, silent), CopyProgressAnswer::Continue);
}

} // namespace
} // namespace svo
