// Every system call that changes the disk during a run fails in turn: the
// first on the first run, the second on the next, and so on until a run no
// longer reaches the failing call. After each run the invariant holds, no
// temporary copy is left behind and the file that was at a target before
// the run is still there. Likewise every call that gives a file its final
// name meets, in turn, a file that another program put there a moment
// before; with overwrite off that file always survives.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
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
// A file system without unnamed files: copies take the named way.
bool g_noUnnamedFiles = false;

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
        if (g_noUnnamedFiles && (flags & O_TMPFILE) == O_TMPFILE) {
            errno = EOPNOTSUPP;
            return -1;
        }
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
    calls.linkat = [](int fromDir, const char* from, int toDir, const char* to, int flags) {
        return Strike(EIO) ? -1 : RealSysCalls().linkat(fromDir, from, toDir, to, flags);
    };
    calls.dup = [](int fd) { return Strike(EMFILE) ? -1 : RealSysCalls().dup(fd); };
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
    bool noUnnamedFiles = false;
};

class SyscallFaultTest : public test::FaultTest, public testing::WithParamInterface<Case> {
protected:
    // Where the case's targets go (the other volume or the target folder),
    // with the case's trash and unnamed-file options set.
    std::string Base(const test::Tmpfs& volume) {
        options.m_bRecycleBin = GetParam().recycleBin;
        g_noUnnamedFiles = GetParam().noUnnamedFiles;
        return GetParam().otherVolume ? volume.path() : out;
    }

    const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";

    // Fresh sources, an empty target and trash; with a target, a file of
    // someone else's already at the name the first source would take.
    void Prepare(const fs::path& base, bool withTarget) {
        fs::remove_all(in);
        test::EmptyFolder(base);
        test::EmptyFolder(trash / "files");
        test::EmptyFolder(trash / "info");
        files = {};
        files.Make(in, 4, 4096, 9u << 20);
        if (withTarget) {
            const fs::path existing = base / "bin" / "f00" / "f00.bin";
            test::WriteFile(existing, "there before the run");
            files.Keep(existing, "there before the run");
        }
    }
};

TEST_P(SyscallFaultTest, EveryCallFailsOnce) {
    const Case& c = GetParam();
    test::Tmpfs volume("size=64m");
    if (c.otherVolume && !volume.mounted()) {
        GTEST_SKIP() << volume.reason();
    }
    const std::string base = Base(volume);
    const std::string target = c.action == ActionDelete ? std::string() : base + "/%ext%/%name%";
    int runs = 0;
    for (g_failAt = 1;; ++g_failAt) {
        Prepare(base, c.action != ActionDelete);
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
    g_noUnnamedFiles = false;
    RecordProperty("faults", runs - 1);
    std::printf("%s: %d runs, each with one failing call\n", c.name, runs - 1);
    EXPECT_GT(runs, 5);
}

// The calls that give a file its final name, counted; the one at which
// another program's file appears under that name just before.
int g_publishes = 0;
int g_intrudeAt = 0;
std::string g_intruder; // where it appeared, empty while none did

void IntrudeBefore(const char* to) {
    struct stat st {};
    if (++g_publishes == g_intrudeAt && RealSysCalls().lstat(to, &st) != 0) {
        test::WriteFile(to, "intruder");
        g_intruder = to;
    }
}

platform::posix::SysCalls IntrudingCalls() {
    platform::posix::SysCalls calls = RealSysCalls();
    calls.open = [](const char* path, int flags, mode_t mode) {
        if (g_noUnnamedFiles && (flags & O_TMPFILE) == O_TMPFILE) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return RealSysCalls().open(path, flags, mode);
    };
    calls.renameat2 = [](int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
        IntrudeBefore(to);
        return RealSysCalls().renameat2(fromDir, from, toDir, to, flags);
    };
    calls.link = [](const char* from, const char* to) {
        IntrudeBefore(to);
        return RealSysCalls().link(from, to);
    };
    calls.linkat = [](int fromDir, const char* from, int toDir, const char* to, int flags) {
        IntrudeBefore(to);
        return RealSysCalls().linkat(fromDir, from, toDir, to, flags);
    };
    calls.rename = [](const char* from, const char* to) {
        IntrudeBefore(to);
        return RealSysCalls().rename(from, to);
    };
    return calls;
}

TEST_P(SyscallFaultTest, ANameTakenJustBeforeItIsGivenSurvives) {
    const Case& c = GetParam();
    test::Tmpfs volume("size=64m");
    if (c.otherVolume && !volume.mounted()) {
        GTEST_SKIP() << volume.reason();
    }
    const std::string base = Base(volume);
    const std::string target = c.action == ActionDelete ? std::string() : base + "/%ext%";
    int runs = 0;
    for (g_intrudeAt = 1;; ++g_intrudeAt) {
        Prepare(base, false);
        log.clear();
        g_publishes = 0;
        g_intruder.clear();
        {
            const platform::posix::ScopedSysCalls intruding(IntrudingCalls());
            EXPECT_EQ(Run(c.action, target), 0);
        }
        if (g_publishes < g_intrudeAt) {
            break; // the run gave fewer names than that
        }
        ++runs;
        SCOPED_TRACE("intruder at call " + std::to_string(g_intrudeAt) + ": " + g_intruder);
        if (!g_intruder.empty()) {
            files.Keep(g_intruder, "intruder");
        }
        ExpectNothingLost({base, trash / "files"});
        if (HasFailure()) {
            break;
        }
    }
    g_noUnnamedFiles = false;
    std::printf("%s: %d runs, each with a name taken at the last moment\n", c.name, runs);
    EXPECT_GE(runs, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SyscallFaultTest,
    testing::Values(Case{"Copy", ActionCopy, false, 0}, Case{"Move", ActionMove, false, 0},
                    Case{"MoveToTrash", ActionMove, false, 1}, Case{"MoveToOtherVolume", ActionMove, true, 0},
                    Case{"DeleteToTrash", ActionDelete, false, 1},
                    Case{"CopyWithoutUnnamedFiles", ActionCopy, false, 0, true},
                    Case{"MoveToOtherVolumeWithoutUnnamedFiles", ActionMove, true, 0, true}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

} // namespace
} // namespace svo
