/*
 * Tests the file copy with progress: the bytes, mode and modification time arrive, and a copy that
 * is cancelled, runs out of space, fails to write or is killed leaves either the old target or
 * nothing under the real name. Without overwrite, an existing name is never replaced and the copy
 * takes the next free name instead. Fakes replace single system calls in a SysCalls table built
 * from RealSysCalls and installed by ScopedSysCalls for a scope. Globals carry each case's
 * settings into those plain function pointers and are set again at the start of every case. A
 * RecordingUi records the progress and cancel calls as text lines, which the tests parse and
 * compare.
 */
#include "platform/Copy.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "engine/FileOps.h"
#include "platform/File.h"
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
    // Each byte is the low 8 bits of a 32-bit xorshift state that steps once per byte, so the data
    // is the same on every run and can be compared byte for byte.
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

// The entries are sorted so a test can compare them with a fixed list whatever order the directory
// yields them in; an empty folder gives an empty vector.
std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Takes the number after '(' in each recorded call: "SetFileBarPosition(42)" gives 42, because
// std::stoi stops at the ')'.
std::vector<int> FileBarPositions(const test::RecordingUi& ui) {
    std::vector<int> positions;
    for (const std::string& call : ui.Calls("SetFileBarPosition")) {
        positions.push_back(std::stoi(call.substr(call.find('(') + 1)));
    }
    return positions;
}

// Each test gets new source and target folders, and data points at this test's ui so that progress
// reports and cancel polls are recorded there.
struct CopyFixture : testing::Test {
    test::TempDir src{"src"};
    test::TempDir dst{"dst"};
    test::RecordingUi ui;
    CopyProgressData data{&ui};
};

TEST_F(CopyFixture, CopiesBytesPermissionsAndLastWriteTime) {
    // The extra 123 bytes make the size odd, so it is a multiple of no power-of-two chunk and a
    // copy in chunks ends on a short one.
    const std::string content = Pattern(20 * 1024 * 1024 + 123);
    test::WriteFile(src / "a.bin", content);
    fs::permissions(src / "a.bin", fs::perms(0640));
    // The first entry is the access time and the second the modification time; only the
    // modification time is checked, down to the nanosecond, so whole seconds alone would fail.
    const struct timespec times[2] = {{1000000000, 5}, {1000000001, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, (src / "a.bin").c_str(), times, 0), 0);

    ASSERT_TRUE(CopyWithProgress(src / "a.bin", dst / "a.bin", data));
    EXPECT_FALSE(data.aborted);
    EXPECT_TRUE(test::ReadFile(dst / "a.bin") == content);
    struct stat st {};
    ASSERT_EQ(stat((dst / "a.bin").c_str(), &st), 0);
    // The mask keeps the permission and special bits and drops the file type bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000001);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(Entries(dst.path()), std::vector<std::string>{"a.bin"}) << "no temporary file is left";

    // The bar starts at 0, climbs and ends at 100; every report is followed by a poll.
    const std::vector<int> positions = FileBarPositions(ui);
    // At least three reports: the first 0, at least one in between, and the final 100.
    ASSERT_GE(positions.size(), 3u);
    EXPECT_EQ(positions.front(), 0);
    EXPECT_EQ(positions.back(), 100);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_EQ(ui.Calls("TakeCancelRequest").size(), positions.size());
}

TEST_F(CopyFixture, ReplacesAnExistingTargetAndCopiesEmptyFiles) {
    test::WriteFile(src / "new.txt", "new content");
    test::WriteFile(dst / "t.txt", "old content that is longer");
    // The target is read-only and longer than the new content; the copy still succeeds, and the
    // result has no leftover tail of the old bytes.
    fs::permissions(dst / "t.txt", fs::perms(0444));
    ASSERT_TRUE(CopyWithProgress(src / "new.txt", dst / "t.txt", data));
    EXPECT_EQ(test::ReadFile(dst / "t.txt"), "new content");

    // data and ui are reused, so the ui still holds the first copy's calls; back() is the empty
    // copy's last report.
    test::WriteFile(src / "empty", "");
    ASSERT_TRUE(CopyWithProgress(src / "empty", dst / "empty", data));
    EXPECT_EQ(fs::file_size(dst / "empty"), 0u);
    EXPECT_EQ(FileBarPositions(ui).back(), 0) << "an empty file reports 0 %";
}

TEST_F(CopyFixture, CancelInTheMiddleLeavesNoPartialTarget) {
    const std::string content = Pattern(64 * 1024 * 1024);
    test::WriteFile(src / "big.bin", content);
    // The first pass runs into an empty target folder, which the cancelled copy must leave empty;
    // the second pass puts a short old file there, which must survive unchanged.
    for (const bool oldTarget : {false, true}) {
        SCOPED_TRACE(oldTarget ? "over an old target" : "new target");
        if (oldTarget) {
            test::WriteFile(dst / "big.bin", "old");
        }
        test::RecordingUi cancelling;
        CopyProgressData progress{&cancelling};
        bool partialSeen = false;
        // The callback runs at each cancel poll with that poll's number; at poll 4 it sees the
        // folder before the cancelled copy removes its temporary.
        cancelling.OnPoll([&](int poll) {
            // Half way the data sits under a temporary name, never the real one.
            if (poll == 4) {
                const std::vector<std::string> names = Entries(dst.path());
                // Expects one entry for a new target and two over an old one (the old file plus
                // the temporary), one of which carries ".part".
                partialSeen = names.size() == (oldTarget ? 2u : 1u) &&
                              std::any_of(names.begin(), names.end(), [](const std::string& n) {
                                  return n.find(".part") != std::string::npos;
                              });
            }
        });
        // The fourth poll answers cancel, with the 64 MiB source still far from copied, so the
        // last reported position lies strictly between 0 and 100.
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
        // With an empty argument the text is just the system message of the error the failed copy
        // left, here the cancel error.
        EXPECT_EQ(GetSystemErrorText(""), "Operation canceled");
    }
}

TEST_F(CopyFixture, RefusesToCopyAFileOntoItself) {
    test::WriteFile(src / "self.txt", "keep me");
    // A hard link and a symbolic link give the same file two more names, so the check has to
    // recognise the file itself, not compare paths.
    fs::create_hard_link(src / "self.txt", src / "hard.txt");
    fs::create_symlink(src / "self.txt", src / "soft.txt");
    // Without overwrite the copy finds the name taken only when it is done.
    for (const NameConflict conflict : {NameConflict::Replace, NameConflict::NextFreeName}) {
        for (const char* target : {"self.txt", "hard.txt", "soft.txt"}) {
            SCOPED_TRACE(std::string(target) +
                         (conflict == NameConflict::Replace ? " replacing" : " not replacing"));
            EXPECT_FALSE(CopyWithProgress(src / "self.txt", src / target, data, conflict));
            EXPECT_EQ(GetSystemErrorText(""), "Invalid argument");
            EXPECT_EQ(test::ReadFile(src / "self.txt"), "keep me");
        }
    }
    // The symbolic link is still a link, so no failed attempt wrote a regular file over it.
    EXPECT_TRUE(fs::is_symlink(src / "soft.txt"));
    EXPECT_EQ(Entries(src.path()), (std::vector<std::string>{"hard.txt", "self.txt", "soft.txt"}));
}

// Without overwrite any entry holds its name, also a folder or a dangling
// link: the copy takes the next free name and leaves the entry alone.
TEST_F(CopyFixture, WithoutOverwriteEveryEntryKeepsItsName) {
    test::WriteFile(src / "a.txt", "copied");
    // Each case builds a different kind of entry under the target name before the copy runs.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"a file", [](const fs::path& at) { test::WriteFile(at, "there"); }},
        {"a folder", [](const fs::path& at) { fs::create_directory(at); }},
        {"a dangling link", [](const fs::path& at) { fs::create_symlink("nowhere", at); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is rebuilt for each case so the a[1].txt from the previous case does not push
        // the name on to a[2].txt.
        fs::remove_all(dst.path());
        fs::create_directory(dst.path());
        c.make(dst / "a.txt");
        // symlink_status looks at the entry itself, so a dangling link is reported as a symlink
        // and not as missing.
        const fs::file_type before = fs::symlink_status(dst / "a.txt").type();
        const std::optional<std::string> taken =
            CopyWithProgress(src / "a.txt", dst / "a.txt", data, NameConflict::NextFreeName);
        ASSERT_TRUE(taken);
        // The returned string is the path the copy used: with "a.txt" taken, the counter goes in
        // before the extension, giving "a[1].txt".
        EXPECT_EQ(*taken, dst / "a[1].txt");
        EXPECT_EQ(test::ReadFile(dst / "a[1].txt"), "copied");
        EXPECT_EQ(fs::symlink_status(dst / "a.txt").type(), before);
        EXPECT_EQ(Entries(dst.path()), (std::vector<std::string>{"a.txt", "a[1].txt"}));
    }
}

TEST_F(CopyFixture, SourcesThatCannotBeCopied) {
    fs::create_directory(src / "folder");
    ASSERT_EQ(mkfifo((src / "pipe").c_str(), 0600), 0);
    // A file named folder sits in the target folder from the start.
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
    // The parent folder "none" does not exist, and the copy does not create it.
    EXPECT_FALSE(CopyWithProgress(src / "file", dst / "none/out", data));
    // Only the file made at the start remains, so no failed case left an out file or a temporary
    // behind.
    EXPECT_EQ(Entries(dst.path()), std::vector<std::string>{"folder"});
}

TEST(CopyFullDiskTest, FullTmpfsKeepsTheOldTarget) {
    // A 1 MiB tmpfs, so the 2 MiB source runs out of space partway through.
    test::Tmpfs tmpfs("size=1m,mode=0755");
    if (!tmpfs.mounted()) {
        // Mounting can fail, for example without the needed rights; the test then reports why and
        // skips.
        GTEST_SKIP() << tmpfs.reason();
    }
    test::TempDir src;
    const std::string content = Pattern(2 * 1024 * 1024);
    test::WriteFile(src / "big.bin", content);
    test::WriteFile(tmpfs / "big.bin", "old target");
    test::RecordingUi ui;
    CopyProgressData data{&ui};
    EXPECT_FALSE(CopyWithProgress(src / "big.bin", tmpfs / "big.bin", data));
    // Running out of space is a failure, not a cancel, so aborted stays false.
    EXPECT_FALSE(data.aborted);
    EXPECT_EQ(GetSystemErrorText(""), "No space left on device");
    EXPECT_EQ(test::ReadFile(tmpfs / "big.bin"), "old target");
    EXPECT_EQ(Entries(tmpfs.path()), std::vector<std::string>{"big.bin"});
    // With the space back the same copy goes through.
    fs::remove(tmpfs / "big.bin");
    // 512 KiB fits in the 1 MiB limit now that the old target is gone and the failed copy left
    // nothing behind.
    test::WriteFile(src / "small.bin", content.substr(0, 512 * 1024));
    EXPECT_TRUE(CopyWithProgress(src / "small.bin", tmpfs / "small.bin", data));
}

// Kernel copy unavailable, then the fallback's writes failing after a while.
ssize_t NoKernelCopy(int, off_t*, int, off_t*, size_t, unsigned) {
    // ENOSYS from copy_file_range makes the copy move the data by read and write.
    errno = ENOSYS;
    return -1;
}

// Bytes the fake write still accepts; the write that would exceed them fails.
std::size_t g_writeBudget = 0;

ssize_t WriteWithBudget(int fd, const void* buffer, size_t count) {
    // The whole write fails instead of writing part, so the copy sees an error and not a short
    // write.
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
    // The fakes stay installed until the end of the test body.
    ScopedSysCalls fake(calls);

    // An unlimited budget tests the read/write route on its own; it must still give identical
    // bytes and end at 100.
    g_writeBudget = SIZE_MAX;
    ASSERT_TRUE(CopyWithProgress(src / "f.bin", dst / "f.bin", data));
    EXPECT_TRUE(test::ReadFile(dst / "f.bin") == content);
    EXPECT_EQ(FileBarPositions(ui).back(), 100);

    test::WriteFile(dst / "g.bin", "old");
    // With a 3 MiB budget, the write that would pass 3 MiB of the 10 MiB file fails with EIO.
    g_writeBudget = 3 * 1024 * 1024;
    EXPECT_FALSE(CopyWithProgress(src / "f.bin", dst / "g.bin", data));
    // A non-empty argument is appended after a space.
    EXPECT_EQ(GetSystemErrorText("x"), "Input/output error x");
    EXPECT_EQ(test::ReadFile(dst / "g.bin"), "old");
    // Only the first copy's f.bin and the untouched g.bin remain, with no temporary left behind.
    EXPECT_EQ(Entries(dst.path()), (std::vector<std::string>{"f.bin", "g.bin"}));
}

// Another program writes a file under the target's name just before the
// finished copy takes it. Without overwrite that file is never replaced,
// however the copy takes its name: an unnamed file linked in (by its
// descriptor, or through /proc where that is refused), or, where unnamed
// files cannot be made, a named temporary renamed without replacing, or
// linked and unlinked where the file system has no such rename.
struct PublishWay {
    const char* name;
    bool unnamed;          // O_TMPFILE works
    bool emptyPathRefused; // linkat(AT_EMPTY_PATH) is refused, as before Linux 6.10
    bool noRenameFlags;    // renameat2 knows no flags
    const char* call;      // the call that gives the name
};
// Read by the fakes only while a test's ScopedSysCalls is in place.
PublishWay g_way{};
std::string g_intruder;                // the name to occupy at the next publishing call
std::vector<std::string> g_publishing; // the publishing calls made

// Records every publishing call; when the call targets the awaited name, writes a file there once
// just before the real call runs, so that call finds the name taken.
void Intrude(const char* call, const char* to) {
    g_publishing.emplace_back(call);
    if (!g_intruder.empty() && g_intruder == to) {
        test::WriteFile(to, "intruder");
        // Clearing it means the retry under the next free name is not intruded on.
        g_intruder.clear();
    }
}

int WayOpen(const char* path, int flags, mode_t mode) {
    // O_TMPFILE includes the O_DIRECTORY bit, so the full mask has to match; a plain bit test
    // would also refuse ordinary directory opens.
    if (!g_way.unnamed && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return RealSysCalls().open(path, flags, mode);
}

int IntrudingRename(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    // EINVAL stands for a kernel that rejects renameat2 flags, so the copy has to fall back to
    // link and unlink; such a call is not recorded.
    if (g_way.noRenameFlags) {
        errno = EINVAL;
        return -1;
    }
    Intrude("renameat2", to);
    return RealSysCalls().renameat2(fromDir, from, toDir, to, flags);
}

int IntrudingLink(const char* from, const char* to) {
    Intrude("link", to);
    return RealSysCalls().link(from, to);
}

int IntrudingLinkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    // Refusing a descriptor link with ENOENT makes the copy try again through a /proc path.
    if ((flags & AT_EMPTY_PATH) != 0 && g_way.emptyPathRefused) {
        errno = ENOENT;
        return -1;
    }
    // A linkat call without AT_EMPTY_PATH is counted as the /proc route.
    Intrude((flags & AT_EMPTY_PATH) != 0 ? "linkat descriptor" : "linkat /proc", to);
    return RealSysCalls().linkat(fromDir, from, toDir, to, flags);
}

TEST_F(CopyFixture, WithoutOverwriteANameTakenAtTheLastMomentIsNeverReplaced) {
    test::WriteFile(src / "a.txt", "copied");
    SysCalls calls = RealSysCalls();
    calls.open = WayOpen;
    calls.renameat2 = IntrudingRename;
    calls.link = IntrudingLink;
    calls.linkat = IntrudingLinkat;
    // Each row sets what the fakes allow and which call should publish the copy.
    const PublishWay ways[] = {
        {"unnamed file linked by its descriptor", true, false, false, "linkat descriptor"},
        {"unnamed file linked through /proc", true, true, false, "linkat /proc"},
        {"named temporary renamed without replacing", false, false, false, "renameat2"},
        {"named temporary linked and unlinked", false, false, true, "link"},
    };
    for (const PublishWay& way : ways) {
        SCOPED_TRACE(way.name);
        // Installed anew for each row, so every way starts from the same real table.
        const ScopedSysCalls fake(calls);
        g_way = way;
        fs::remove_all(dst.path());
        fs::create_directory(dst.path());

        g_publishing.clear();
        // The intruder takes a.txt at the first publishing call; that call then fails, and the
        // copy publishes under a[1].txt.
        g_intruder = dst / "a.txt";
        const std::optional<std::string> taken =
            CopyWithProgress(src / "a.txt", dst / "a.txt", data, NameConflict::NextFreeName);
        ASSERT_TRUE(taken);
        EXPECT_EQ(*taken, dst / "a[1].txt");
        EXPECT_EQ(test::ReadFile(dst / "a.txt"), "intruder");
        EXPECT_EQ(test::ReadFile(dst / "a[1].txt"), "copied");
        // Two calls of the expected kind: one refused at a.txt, then the successful one at
        // a[1].txt.
        EXPECT_EQ(g_publishing, (std::vector<std::string>{way.call, way.call}));

        // Without another name to take the copy fails and leaves nothing.
        platform::CopyOptions options;
        options.replaceExisting = false;
        g_intruder = dst / "b.txt";
        const platform::CopyResult refused =
            platform::CopyFileWithProgress(src / "a.txt", dst / "b.txt", {}, options);
        EXPECT_EQ(refused.error, EEXIST);
        EXPECT_EQ(test::ReadFile(dst / "b.txt"), "intruder");
        // No temporary from the refused copy remains.
        EXPECT_EQ(Entries(dst.path()), (std::vector<std::string>{"a.txt", "a[1].txt", "b.txt"}));
    }
    // Reset so no later code sees this test's way.
    g_way = {};
}

// Where unnamed files cannot be made (an older kernel, a file system
// without them) the copy goes the named way; other failures are the copy's.
// Where they can be made but not named (linkat refused and no /proc), the
// copy starts again under a named temporary, and the next copies go there
// at once.
int g_tmpfileError = 0;
// Makes every linkat fail and hides /proc from lstat, so an unnamed file can be made but never
// given a name.
bool g_noProc = false;
// Opens counted over both copies of a case.
int g_tmpfileOpens = 0;
int g_namedOpens = 0;

TEST_F(CopyFixture, UnnamedCopiesFallBackToNamedTemporaries) {
    const std::string content = Pattern(3 * 1024 * 1024 + 7);
    test::WriteFile(src / "f.bin", content);
    fs::permissions(src / "f.bin", fs::perms(0640));
    SysCalls calls = RealSysCalls();
    // Counts unnamed opens, and creating opens of names the platform treats as its own
    // temporaries.
    calls.open = [](const char* path, int flags, mode_t mode) {
        if ((flags & O_TMPFILE) == O_TMPFILE) {
            ++g_tmpfileOpens;
            if (g_tmpfileError != 0) {
                errno = g_tmpfileError;
                return -1;
            }
        } else if ((flags & O_CREAT) != 0 &&
                   platform::IsCopyTemporaryName(fs::path(path).filename().string())) {
            ++g_namedOpens;
        }
        return RealSysCalls().open(path, flags, mode);
    };
    calls.linkat = [](int fromDir, const char* from, int toDir, const char* to, int flags) {
        if (g_noProc) {
            errno = ENOENT;
            return -1;
        }
        return RealSysCalls().linkat(fromDir, from, toDir, to, flags);
    };
    calls.lstat = [](const char* path, struct stat* st) {
        if (g_noProc && std::string_view(path).starts_with("/proc/")) {
            errno = ENOENT;
            return -1;
        }
        return RealSysCalls().lstat(path, st);
    };
    // For the case with no way to name them: the first copy opens one unnamed file, cannot link
    // it, and starts over under a named temporary, while the second goes named at once, giving 1
    // and 2. The three fallback errors give 2 and 2 because each copy tries an unnamed file again
    // first.
    const struct {
        const char* name;
        int tmpfileError;
        bool noProc;
        const char* failure;          // empty: the copy succeeds
        int tmpfileOpens, namedOpens; // over two copies
    } cases[] = {
        {"unnamed files work", 0, false, "", 2, 0},
        {"file system without them", EOPNOTSUPP, false, "", 2, 2},
        {"kernel without O_TMPFILE", EISDIR, false, "", 2, 2},
        {"flags refused", EINVAL, false, "", 2, 2},
        {"no write permission", EACCES, false, "Permission denied", 2, 0},
        {"no way to name them", 0, true, "", 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedSysCalls fake(calls);
        g_tmpfileError = c.tmpfileError;
        g_noProc = c.noProc;
        g_tmpfileOpens = 0;
        g_namedOpens = 0;
        fs::remove_all(dst.path());
        fs::create_directory(dst.path());
        platform::CopyOptions options;
        options.replaceExisting = false;
        // 1 MiB chunks split the 3 MiB + 7 byte file into four pieces.
        options.chunkSize = 1 << 20;
        for (const char* name : {"f.bin", "g.bin"}) {
            const platform::CopyResult result =
                platform::CopyFileWithProgress(src / "f.bin", dst / name, {}, options);
            // A non-empty failure text marks a case where both copies must fail with that message.
            if (*c.failure != '\0') {
                EXPECT_FALSE(result.ok());
                EXPECT_EQ(GetSystemErrorText(""), c.failure);
                continue;
            }
            ASSERT_TRUE(result.ok()) << platform::ErrorText(result.error);
            EXPECT_TRUE(test::ReadFile(dst / name) == content) << name;
            // The source's 0640 survives whichever way the copy took.
            EXPECT_EQ(fs::status(dst / name).permissions(), fs::perms(0640));
        }
        EXPECT_EQ(g_tmpfileOpens, c.tmpfileOpens);
        EXPECT_EQ(g_namedOpens, c.namedOpens);
        const std::vector<std::string> expected =
            *c.failure != '\0' ? std::vector<std::string>{} : std::vector<std::string>{"f.bin", "g.bin"};
        EXPECT_EQ(Entries(dst.path()), expected);
    }
    g_tmpfileError = 0;
    g_noProc = false;
}

// A copy killed half way: without overwrite its data was in an unnamed file,
// which goes with the process; a replacing copy leaves its hidden named
// temporary, which a later run sweeps.
TEST_F(CopyFixture, AKilledCopyLeavesNoNameBehindWithoutOverwrite) {
    {
        // The copy without overwrite is expected to use an unnamed file, so the test skips where
        // this folder cannot hold one.
        const int probe = open(dst.path().c_str(), O_TMPFILE | O_WRONLY, 0600);
        if (probe < 0) {
            GTEST_SKIP() << "no unnamed files in " << dst.path() << ": " << platform::ErrorText(errno);
        }
        close(probe);
    }
    test::WriteFile(src / "big.bin", Pattern(8 * 1024 * 1024));
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replacing" : "not replacing");
        fs::remove_all(dst.path());
        fs::create_directory(dst.path());
        // The child runs the copy and kills itself at the third progress report, so none of the
        // copy's cleanup runs.
        const pid_t pid = fork();
        if (pid == 0) {
            platform::CopyOptions options;
            options.replaceExisting = replace;
            options.chunkSize = 1 << 20;
            int reports = 0;
            (void)platform::CopyFileWithProgress(
                src / "big.bin", dst / "big.bin",
                [&reports](std::uint64_t, std::uint64_t) {
                    if (++reports == 3) {
                        raise(SIGKILL);
                    }
                    return true;
                },
                options);
            // Reached only if the copy finished before three reports; _exit skips the test
            // framework's exit handling in the child.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        const std::vector<std::string> left = Entries(dst.path());
        if (replace) {
            ASSERT_EQ(left.size(), 1u);
            // The replacing copy leaves its named temporary, under a name the platform recognises
            // as its own.
            EXPECT_TRUE(platform::IsCopyTemporaryName(left[0])) << left[0];
        } else {
            EXPECT_EQ(left, std::vector<std::string>{});
        }
    }
}

// A copy keeps the special bits only when it keeps the owner and the group
// too: a run as root must not turn another user's setuid program into one
// of root's.
TEST(CopyModeTest, SpecialBitsOnlyWithTheOwner) {
    // With another owner every special bit is dropped, the sticky bit included (01777 becomes
    // 0777); a file of our own keeps 06755 and 01755 as they are.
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
        // Giving the file to another user and group id succeeds only as root; otherwise the case
        // is skipped.
        if (c.otherOwner && chown(from.c_str(), 65534, 65534) != 0) {
            continue; // only root can give a file away
        }
        ASSERT_EQ(chmod(from.c_str(), c.mode), 0);
        ASSERT_TRUE(platform::CopyFileWithProgress(from, to, {}).ok());
        struct stat st {};
        ASSERT_EQ(stat(to.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected);
        // The copy is always owned by the running user, which is why the special bits cannot stay
        // on another user's file.
        EXPECT_EQ(st.st_uid, geteuid());
    }
}

// The percent is copied * 100 / total, rounded down: 199 of 200 gives 99. A total of 0 gives 0,
// and more copied than the total is capped at 100.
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
        // The bar exists before the call, so the expected list starts with this setup call and
        // then shows exactly one bytes report, one position and one poll.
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
    // Data built without a ui has nobody to ask, and the routine answers Continue.
    CopyProgressData silent;
    EXPECT_EQ(CopyProgressRoutine(10, 5, silent), CopyProgressAnswer::Continue);
}

} // namespace
} // namespace svo
