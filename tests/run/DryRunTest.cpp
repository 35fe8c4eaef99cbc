// The dry run against the real run: over generated trees and
// configurations, the plan holds exactly the operations the real run then
// logs, and planning changes nothing on the disk.
#include "engine/DryRun.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/Options.h"
#include "engine/ActivityLog.h"
#include "engine/Driver.h"
#include "support/FileTree.h"
#include "support/MakeCategory.h"
#include "support/RecordingUi.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace svo {
namespace {

using Lines = std::vector<std::string>;

// The activity log's entries of one run in the plan's words: "COPY, OK a =>
// b" becomes "COPY a => b"; a copy that failed keeps its paths (the plan
// marks it as failing). A category's failure message may span lines.
Lines LoggedOperations(const std::string& log, bool toTrash) {
    static const char* const kMessageStarts[] = {
        "Failed to create ", "Not enough space",     "Process aborted", "Regular expression",
        "System error",      "General system error", "Unknown action"};
    static const std::pair<const char*, const char*> kOperations[] = {
        {"COPY, OK ", "COPY"}, {"COPY, FAILED ", "COPY"}, {"MOVE, OK ", "MOVE"}, {"DELETE, OK ", "DELETE"}};
    Lines lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.ends_with('\r')) {
            line.pop_back();
        }
        if (line.empty() || line.starts_with("*** Session")) {
            continue;
        }
        bool taken = false;
        for (const auto& [prefix, word] : kOperations) {
            if (line.starts_with(prefix)) {
                std::string rest = line.substr(std::strlen(prefix));
                if (const std::size_t reason = rest.find(", reason: "); reason != std::string::npos) {
                    rest.resize(reason);
                }
                const bool trashed = toTrash && std::string_view(word) == "DELETE";
                lines.push_back(std::string(word) + " " + rest + (trashed ? " (to trash)" : ""));
                taken = true;
            }
        }
        const bool starts = std::any_of(std::begin(kMessageStarts), std::end(kMessageStarts),
                                        [&line](const char* start) { return line.starts_with(start); });
        if (!taken && (starts || lines.empty())) {
            lines.push_back(line);
        } else if (!taken) {
            lines.back() += "\n" + line;
        }
    }
    return lines;
}

struct World {
    COptions options;
    std::map<std::string, std::string> files;
};

// A random tree of uniquely named files and a random configuration: masks
// that overlap, targets inside and outside the tree, every action. A run's
// operations do not depend on the order in which a folder lists the entries
// that earlier categories put there as long as names are unique and no
// category stops half way (PlanOfOneTree shows a stop), which rules out
// names without an extension for "%ext%" and moves with overwrite into the
// tree.
World Generate(std::mt19937& random, const std::string& in, const std::string& out) {
    const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    static const char* const kFolders[] = {"", "", "a/", "b/", "a/deep/", "b/c/"};
    // Every name has an extension: "%ext%" of a name without one stops its
    // category, and where a category stops depends on the listing order.
    static const char* const kExtensions[] = {".txt", ".jpg", ".md", ".tmp", ".a.b"};
    World world;
    const int count = 4 + pick(10);
    for (int i = 0; i < count; ++i) {
        world.files[std::string(kFolders[pick(6)]) + "f" + std::to_string(i) + kExtensions[pick(5)]] =
            "content " + std::to_string(i);
    }
    static const char* const kMasks[] = {"*.txt", "*.jpg *.txt", "f1*", "*", "*.md *.*", "f?.t*"};
    static const char* const kTargets[] = {"Sorted/%ext%", "Sorted",          "%ext%", "",
                                           "/Flat",        "/By/%ext%/%name%"};
    COptions& options = world.options;
    options.m_strSourceFolder = in;
    options.m_bSubfolders = pick(2);
    options.m_bKeepStructure = pick(3) == 0;
    options.m_bOverwrite = pick(2);
    options.m_bRecycleBin = pick(4) == 0;
    options.m_bLogging = 1;
    const int categories = 1 + pick(4);
    for (int c = 0; c < categories; ++c) {
        const int action = pick(5) == 0 ? ActionDelete : pick(2) == 0 ? ActionCopy : ActionMove;
        std::string target = kTargets[pick(6)];
        // With overwrite a move meets files it already put in place and
        // stops at the first of them, which the listing order decides.
        if (options.m_bOverwrite && action == ActionMove && !target.starts_with('/')) {
            target = "/Flat";
        }
        if (target.starts_with('/')) {
            target = out + target;
        }
        if (target.empty()) {
            target = in; // the folder itself
        }
        options.m_aCategories.push_back(test::MakeCategory(
            "C" + std::to_string(c), action, action == ActionDelete ? "" : target, kMasks[pick(6)]));
    }
    return world;
}

class DryRunTest : public testing::Test {
protected:
    DryRunTest() { CreateUserDataFolder(); }

    ProceedResult Proceed(COptions& options, bool dryRun, Lines* planned = nullptr) {
        ProceedHooks hooks;
        hooks.dryRun = dryRun;
        hooks.planned = [planned](const PlanEntry& entry) {
            std::string line = FormatPlanLine(entry);
            // The log cannot tell a message's empty last line from a blank one.
            while (line.ends_with('\n')) {
                line.pop_back();
            }
            planned->push_back(line);
        };
        test::RecordingUi ui;
        CRunDriver driver(ui, ui, StartProcessAndExit, std::move(hooks));
        return driver.OnProceed(options);
    }

    test::TempDir dir;
    const std::string in = dir / "In";
    const std::string out = dir / "Out";
};

TEST_F(DryRunTest, PlanEqualsWhatTheRealRunLogs) {
    std::mt19937 random(20261213);
    int operations = 0;
    for (int round = 0; round < 300; ++round) {
        fs::remove_all(in);
        fs::remove_all(out);
        fs::remove(GetLogPath());
        World world = Generate(random, in, out);
        test::MakeTree(in, world.files);
        SCOPED_TRACE("round " + std::to_string(round));

        const Lines before = test::ListTree(dir.path());
        COptions dryOptions = world.options;
        Lines planned;
        const ProceedResult plan = Proceed(dryOptions, true, &planned);
        ASSERT_EQ(test::ListTree(dir.path()), before) << "the dry run changed the tree";
        ASSERT_FALSE(fs::exists(GetLogPath())) << "the dry run wrote a log";

        const ProceedResult real = Proceed(world.options, false);
        Lines logged = LoggedOperations(test::ReadFile(GetLogPath()), world.options.m_bRecycleBin != 0);
        // A folder lists the files that earlier categories put there in an
        // order the disk chooses: the two are compared as sets, and where two
        // such files meet at one name, which of them gets which number
        // depends on that order too.
        for (Lines* lines : {&planned, &logged}) {
            for (std::string& line : *lines) {
                line = std::regex_replace(line, std::regex(R"(\[[0-9]+\])"), "[n]");
            }
            std::sort(lines->begin(), lines->end());
        }
        Lines onlyPlanned, onlyLogged;
        std::set_difference(planned.begin(), planned.end(), logged.begin(), logged.end(),
                            std::back_inserter(onlyPlanned));
        std::set_difference(logged.begin(), logged.end(), planned.begin(), planned.end(),
                            std::back_inserter(onlyLogged));
        ASSERT_EQ(onlyPlanned, onlyLogged) << "left: planned only, right: logged only";
        EXPECT_EQ(plan.stats, real.stats);
        EXPECT_EQ(plan.failures, real.failures);
        operations += static_cast<int>(planned.size());
    }
    RecordProperty("operations", operations);
    EXPECT_GT(operations, 500);
}

// A pass does not sort again what it has just put in a folder of the tree:
// one it walks later skips the file, one it has walked already does not
// list it again. A copy over itself would otherwise be planned and fail.
TEST_F(DryRunTest, APassLeavesAloneWhatItSorted) {
    for (const char* name : {"0Sorted", "Sorted"}) { // walked before and after "A"
        SCOPED_TRACE(name);
        fs::remove_all(in);
        test::MakeTree(in, {{"A/x.txt", "X"}});
        fs::create_directories(in + "/" + name);
        COptions options;
        options.m_strSourceFolder = in;
        options.m_bSubfolders = 1;
        options.m_bOverwrite = 1;
        options.m_aCategories = {test::MakeCategory("Copy", ActionCopy, name, "*.txt")};
        Lines planned;
        Proceed(options, true, &planned);
        EXPECT_EQ(planned, Lines{"COPY " + in + "/A/x.txt => " + in + "/" + name + "/x.txt"});
    }
}

// The plan of one tree in detail: later categories see earlier results, two
// masks copy a file twice, two files meet at one name, deletions, failures.
TEST_F(DryRunTest, PlanOfOneTree) {
    test::MakeTree(in, {{"a.txt", "A"}, {"sub/a.txt", "B"}, {"x.tmp", "X"}, {"blocker", "F"}});
    COptions options;
    options.m_strSourceFolder = in;
    options.m_bSubfolders = 1;
    options.m_aCategories = {
        test::MakeCategory("Twice", ActionCopy, out, "a.* *.txt"),
        test::MakeCategory("Move", ActionMove, "Moved", "*.txt"),
        test::MakeCategory("Again", ActionCopy, out + "/Again", "*.txt"),
        test::MakeCategory("Junk", ActionDelete, "", "*.tmp"),
        test::MakeCategory("Blocked", ActionCopy, "blocker/sub", "*.txt"),
    };
    Lines planned;
    Proceed(options, true, &planned);
    const std::string moved = in + "/Moved";
    EXPECT_EQ(planned, (Lines{
                           "COPY " + in + "/sub/a.txt => " + out + "/a.txt",
                           "COPY " + in + "/a.txt => " + out + "/a[1].txt",
                           "COPY " + in + "/sub/a.txt => " + out + "/a[2].txt",
                           "COPY " + in + "/a.txt => " + out + "/a[3].txt",
                           "MOVE " + in + "/sub/a.txt => " + moved + "/a.txt",
                           "MOVE " + in + "/a.txt => " + moved + "/a[1].txt",
                           "COPY " + moved + "/a.txt => " + out + "/Again/a.txt",
                           "COPY " + moved + "/a[1].txt => " + out + "/Again/a[1].txt",
                           "DELETE " + in + "/x.tmp (to trash)",
                           "Failed to create \n" + in + "/blocker/sub",
                       }));
    EXPECT_EQ(test::ListTree(in), (Lines{"a.txt=A", "blocker=F", "sub/a.txt=B", "x.tmp=X"}));
}

} // namespace
} // namespace svo
