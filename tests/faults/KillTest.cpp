// sortivo-cli killed at random moments of a move category, then started
// again: after every kill each file exists at least once, complete, at its
// source or its target, and where copies are written to unnamed files no
// temporary copy is left; the last run, left to finish, moves everything.
// The same for the undo of such a run: the last undo, left to finish, puts
// every file back at its place exactly once.
// The kill moments come from a seed, printed with every failure; the
// environment variable SORTIVO_KILL_SEED sets it to replay a failed run.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Invariant.h"
#include "config/Options.h"
#include "engine/Category.h"
#include "engine/Journal.h"
#include "support/TempDir.h"
#include "support/Tmpfs.h"

namespace fs = std::filesystem;

namespace svo {
namespace {

const std::string kProgram = std::string(SORTIVO_BIN_DIR) + "/sortivo-cli";

pid_t StartWith(const std::vector<std::string>& arguments) {
    std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int none = open("/dev/null", O_RDWR);
        dup2(none, 0);
        dup2(none, 1);
        dup2(none, 2);
        execv(kProgram.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

pid_t Start(const std::string& folder) {
    return StartWith({"/pdq", folder});
}

// The seed of the kill moments: SORTIVO_KILL_SEED when set, else a fresh one;
// nothing when the variable holds no number.
std::optional<unsigned> KillSeed() {
    const char* text = std::getenv("SORTIVO_KILL_SEED");
    if (text == nullptr || *text == '\0') {
        return std::random_device{}();
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || *text == '-' || value > std::numeric_limits<unsigned>::max()) {
        return std::nullopt;
    }
    return static_cast<unsigned>(value);
}

// Whether the folder's file system makes unnamed files (O_TMPFILE), which
// copies that do not replace are written to.
bool UnnamedFilesIn(const std::string& folder) {
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Case {
    const char* name;
    bool otherVolume; // the move copies to a tmpfs and deletes the source
    int recycleBin;   // the move copies and sends the source to the trash
};

class KillTest : public testing::TestWithParam<Case> {};

TEST_P(KillTest, EveryFileSurvivesAKillAtAnyMoment) {
    const Case& c = GetParam();
    const std::optional<unsigned> seed = KillSeed();
    ASSERT_TRUE(seed) << "SORTIVO_KILL_SEED must be a number, not " << std::getenv("SORTIVO_KILL_SEED");
    SCOPED_TRACE("seed " + std::to_string(*seed) + " (SORTIVO_KILL_SEED=" + std::to_string(*seed) +
                 " replays it)");
    std::printf("seed %u\n", *seed);
    std::fflush(stdout); // also there when the test is killed for taking too long
    test::Tmpfs volume("size=256m");
    if (c.otherVolume && !volume.mounted()) {
        GTEST_SKIP() << volume.reason();
    }
    test::TempDir dir;
    const std::string in = dir / "In";
    const std::string target = c.otherVolume ? volume.path() + "/Sorted" : dir / "Sorted";
    const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
    test::EmptyFolder(trash);

    COptions options;
    fs::create_directories(GetUserDataFolder(false));
    options.m_strConfigPath = GetUserDataFolder(true) + "sortivo.cfg";
    options.m_bLogging = 1;
    options.m_bRecycleBin = c.recycleBin;
    CCategory move;
    move.m_strName = "Move";
    move.m_nAction = ActionMove;
    move.m_strTargetFolder = target + "/%ext%";
    move.m_strMasks = "*.bin";
    options.m_aCategories = {move};
    ASSERT_EQ(options.Save(), SaveStatus::Saved);

    // A measured run on a copy of the files gives the span to kill in.
    test::FileSet files;
    files.Make(dir / "Timing", 40, 256 * 1024, 6u << 20);
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(Wait(Start(dir / "Timing")), 0);
    const auto span =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    fs::remove_all(dir / "Timing");
    fs::remove_all(target);
    test::EmptyFolder(trash);

    files = {};
    files.Make(in, 40, 256 * 1024, 6u << 20);
    const std::vector<fs::path> roots{in, fs::path(target), trash / "files"};
    // Copies into unnamed files leave no temporary behind, killed or not.
    const bool unnamed = UnnamedFilesIn(fs::path(target).parent_path());
    SCOPED_TRACE("run of " + std::to_string(span.count()) + " us");
    // Moments as parts of the measured run, so that a replay on a faster or
    // slower machine kills at the same points of the run.
    std::mt19937 random(*seed);
    std::uniform_real_distribution<double> part(0.0, 0.5);
    constexpr int kKills = 15;
    int killed = 0;
    for (int i = 0; i < kKills; ++i) {
        const pid_t pid = Start(in);
        std::this_thread::sleep_for(
            std::chrono::microseconds(static_cast<long>(part(random) * static_cast<double>(span.count()))));
        kill(pid, SIGKILL);
        killed += Wait(pid) == 128 + SIGKILL ? 1 : 0;
        const std::vector<std::string> problems = files.Check(roots, !unnamed);
        ASSERT_TRUE(problems.empty()) << "after kill " << i << ": " << testing::PrintToString(problems);
    }
    EXPECT_EQ(Wait(Start(in)), 0);
    const std::vector<std::string> problems = files.Check(roots, !unnamed);
    EXPECT_TRUE(problems.empty()) << testing::PrintToString(problems);
    // Everything has left the source folder.
    for (const auto& [name, content] : files.Files()) {
        EXPECT_FALSE(fs::exists(fs::path(in) / name)) << name;
    }
    int temporaries = 0;
    for (const auto& entry : fs::recursive_directory_iterator(target)) {
        temporaries += entry.path().extension() == ".part" ? 1 : 0;
    }
    std::printf("%d of %d runs killed before their end; %d files twice below the target; %d temporary copies "
                "left; whole run %lld us\n",
                killed, kKills, files.Duplicates({in, fs::path(target)}), temporaries,
                static_cast<long long>(span.count()));
}

TEST_P(KillTest, AnUndoKilledAtAnyMomentFinishesWhenStartedAgain) {
    const Case& c = GetParam();
    const std::optional<unsigned> seed = KillSeed();
    ASSERT_TRUE(seed) << "SORTIVO_KILL_SEED must be a number, not " << std::getenv("SORTIVO_KILL_SEED");
    SCOPED_TRACE("seed " + std::to_string(*seed) + " (SORTIVO_KILL_SEED=" + std::to_string(*seed) +
                 " replays it)");
    std::printf("seed %u\n", *seed);
    std::fflush(stdout);
    test::Tmpfs volume("size=256m");
    if (c.otherVolume && !volume.mounted()) {
        GTEST_SKIP() << volume.reason();
    }
    test::TempDir dir;
    const std::string in = dir / "In";
    const std::string target = c.otherVolume ? volume.path() + "/Sorted" : dir / "Sorted";
    const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
    test::EmptyFolder(trash);
    fs::remove(CJournal::DefaultPath());

    COptions options;
    fs::create_directories(GetUserDataFolder(false));
    options.m_strConfigPath = GetUserDataFolder(true) + "sortivo.cfg";
    options.m_bRecycleBin = c.recycleBin;
    CCategory move;
    move.m_strName = "Move";
    move.m_nAction = ActionMove;
    move.m_strTargetFolder = target + "/%ext%";
    move.m_strMasks = "*.bin";
    options.m_aCategories = {move};
    ASSERT_EQ(options.Save(), SaveStatus::Saved);

    // Run 1 is the one undone under kills; run 2, on other files, times an
    // undo.
    test::FileSet files;
    files.Make(in, 40, 256 * 1024, 6u << 20);
    ASSERT_EQ(Wait(Start(in)), 0);
    test::FileSet timing;
    timing.Make(dir / "Timing", 40, 256 * 1024, 6u << 20);
    ASSERT_EQ(Wait(Start(dir / "Timing")), 0);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(Wait(StartWith({"--undo", "2"})), 0);
    const auto span =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    fs::remove_all(dir / "Timing");
    SCOPED_TRACE("undo of " + std::to_string(span.count()) + " us");

    const std::vector<fs::path> roots{in, fs::path(target), trash / "files"};
    std::mt19937 random(*seed);
    std::uniform_real_distribution<double> part(0.0, 0.3);
    constexpr int kKills = 15;
    int killed = 0;
    for (int i = 0; i < kKills; ++i) {
        const pid_t pid = StartWith({"--undo", "1"});
        std::this_thread::sleep_for(
            std::chrono::microseconds(static_cast<long>(part(random) * static_cast<double>(span.count()))));
        kill(pid, SIGKILL);
        killed += Wait(pid) == 128 + SIGKILL ? 1 : 0;
        const std::vector<std::string> problems = files.Check(roots, true);
        ASSERT_TRUE(problems.empty()) << "after kill " << i << ": " << testing::PrintToString(problems);
    }
    EXPECT_EQ(Wait(StartWith({"--undo", "1"})), 0);
    const std::vector<std::string> problems = files.Check(roots, true);
    EXPECT_TRUE(problems.empty()) << testing::PrintToString(problems);
    // Every file is back at its place, and only there.
    for (const auto& [name, content] : files.Files()) {
        EXPECT_TRUE(fs::exists(fs::path(in) / name)) << name;
    }
    EXPECT_EQ(files.Duplicates(roots), 0);
    EXPECT_FALSE(fs::exists(target));
    std::printf("%d of %d undos killed before their end; whole undo %lld us\n", killed, kKills,
                static_cast<long long>(span.count()));
}

INSTANTIATE_TEST_SUITE_P(Moves, KillTest,
                         testing::Values(Case{"ToOtherVolume", true, 0}, Case{"WithTrash", false, 1},
                                         Case{"Rename", false, 0}),
                         [](const testing::TestParamInfo<Case>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
} // namespace svo
