// Every system call that changes the disk during a run fails in turn: the
// first on the first run, the second on the next, and so on until a run no
// longer reaches the failing call. After each run the invariant holds and no
// temporary copy is left behind.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "FaultFixture.h"
#include "platform/posix/Sys.h"
#include "support/Tmpfs.h"

namespace fs = std::filesystem;
using svo::platform::posix::RealSysCalls;

namespace svo {
namespace {

// The calls counted so far and the one that fails (plain functions can only
// reach globals).
int g_calls = 0;
int g_failAt = 0;
int g_failures = 0;

bool Strike(int error) {
    if (++g_calls != g_failAt) {
        return false;
    }
    ++g_failures;
    errno = error;
    return true;
}

platform::posix::SysCalls FailingCalls() {
    platform::posix::SysCalls calls = RealSysCalls();
    calls.open = [](const char* path, int flags, mode_t mode) {
        return (flags & (O_CREAT | O_WRONLY | O_RDWR)) && Strike(EACCES)
                   ? -1
                   : RealSysCalls().open(path, flags, mode);
    };
    calls.write = [](int fd, const void* buffer, size_t count) -> ssize_t {
        return Strike(ENOSPC) ? -1 : RealSysCalls().write(fd, buffer, count);
    };
    calls.copy_file_range = [](int in, off_t* inOffset, int out, off_t* outOffset, size_t count,
                               unsigned flags) -> ssize_t {
        return Strike(EIO) ? -1 : RealSysCalls().copy_file_range(in, inOffset, out, outOffset, count, flags);
    };
    calls.fsync = [](int fd) { return Strike(EIO) ? -1 : RealSysCalls().fsync(fd); };
    // A failing close still releases the descriptor.
    calls.close = [](int fd) {
        const int rc = RealSysCalls().close(fd);
        return Strike(EIO) ? -1 : rc;
    };
    calls.rename = [](const char* from, const char* to) {
        return Strike(EXDEV) ? -1 : RealSysCalls().rename(from, to);
    };
    calls.renameat2 = [](int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
        return Strike(EIO) ? -1 : RealSysCalls().renameat2(fromDir, from, toDir, to, flags);
    };
    calls.unlink = [](const char* path) { return Strike(EROFS) ? -1 : RealSysCalls().unlink(path); };
    // Only a folder that is still missing can fail to be made.
    calls.mkdir = [](const char* path, mode_t mode) {
        struct stat st {};
        return RealSysCalls().lstat(path, &st) != 0 && Strike(ENOSPC) ? -1 : RealSysCalls().mkdir(path, mode);
    };
    calls.fchmod = [](int fd, mode_t mode) { return Strike(EPERM) ? -1 : RealSysCalls().fchmod(fd, mode); };
    calls.futimens = [](int fd, const struct timespec times[2]) {
        return Strike(EPERM) ? -1 : RealSysCalls().futimens(fd, times);
    };
    return calls;
}

struct Case {
    const char* name;
    int action;
    bool otherVolume;
    int recycleBin;
};

class SyscallFaultTest : public test::FaultTest, public testing::WithParamInterface<Case> {};

TEST_P(SyscallFaultTest, EveryCallFailsOnce) {
    const Case& c = GetParam();
    test::Tmpfs volume("size=64m");
    if (c.otherVolume && !volume.mounted()) {
        GTEST_SKIP() << volume.reason();
    }
    const std::string base = c.otherVolume ? volume.path() : out;
    const std::string target = c.action == ActionDelete ? std::string() : base + "/%ext%";
    const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
    options.m_bRecycleBin = c.recycleBin;
    int runs = 0;
    for (g_failAt = 1;; ++g_failAt) {
        fs::remove_all(in);
        test::EmptyFolder(base);
        test::EmptyFolder(trash / "files");
        test::EmptyFolder(trash / "info");
        files = {};
        files.Make(in, 4, 4096, 9u << 20);
        log.clear();
        g_calls = 0;
        g_failures = 0;
        {
            const platform::posix::ScopedSysCalls faults(FailingCalls());
            Run(c.action, target);
        }
        ++runs;
        SCOPED_TRACE("failing call " + std::to_string(g_failAt));
        ExpectNothingLost({base, trash / "files"});
        if (g_failures == 0) {
            break; // the run made fewer calls than that
        }
        if (HasFailure()) {
            break;
        }
    }
    RecordProperty("faults", runs - 1);
    std::printf("%s: %d runs, each with one failing call\n", c.name, runs - 1);
    EXPECT_GT(runs, 5);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SyscallFaultTest,
    testing::Values(Case{"Copy", ActionCopy, false, 0}, Case{"Move", ActionMove, false, 0},
                    Case{"MoveToTrash", ActionMove, false, 1}, Case{"MoveToOtherVolume", ActionMove, true, 0},
                    Case{"DeleteToTrash", ActionDelete, false, 1}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

} // namespace
} // namespace svo
