// Real runs through the driver, recorded in the journal, then undone: the
// tree must come back byte for byte (names, contents, modification times)
// and the trash must end as it was; what undo may not touch is reported and
// left alone.
#include "engine/Undo.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "config/Options.h"
#include "engine/Category.h"
#include "engine/Driver.h"
#include "engine/Journal.h"
#include "engine/Plan.h"
#include "platform/Environment.h"
#include "support/FileTree.h"
#include "support/MakeCategory.h"
#include "support/RecordingUi.h"
#include "support/TempDir.h"
#include "support/Tmpfs.h"

namespace fs = std::filesystem;

namespace svo {
namespace {

using test::MakeCategory;

// Every entry below the root: its kind, bytes and modification time.
using Snapshot = std::map<std::string, std::string>;

Snapshot Snap(const fs::path& root) {
    Snapshot snapshot;
    if (!fs::exists(root)) {
        return snapshot;
    }
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        if (lstat(entry.path().c_str(), &st) != 0) {
            ADD_FAILURE() << entry.path();
            continue;
        }
        const std::string name = fs::relative(entry.path(), root).string();
        if (S_ISDIR(st.st_mode)) {
            snapshot[name] = "dir";
        } else {
            snapshot[name] = test::ReadFile(entry.path()) + " @" + std::to_string(st.st_mtim.tv_sec) + "." +
                             std::to_string(st.st_mtim.tv_nsec);
        }
    }
    return snapshot;
}

// The files in the home trash (the folders themselves may stay).
std::vector<std::string> TrashContent() {
    std::vector<std::string> names;
    const fs::path trash = platform::DataHome() + "/Trash";
    for (const char* sub : {"files", "info"}) {
        if (fs::exists(trash / sub)) {
            for (const auto& entry : fs::directory_iterator(trash / sub)) {
                names.push_back(entry.path().string());
            }
        }
    }
    return names;
}

std::unique_ptr<CJournal> OpenJournal() {
    std::string error;
    auto journal = CJournal::Open(CJournal::DefaultPath(), error);
    EXPECT_TRUE(journal) << error;
    return journal;
}

class UndoTest : public testing::Test {
protected:
    UndoTest() {
        fs::create_directories(in);
        for (const char* suffix : {"", "-wal", "-shm"}) {
            fs::remove(CJournal::DefaultPath() + suffix);
        }
        fs::remove_all(platform::DataHome() + "/Trash");
        options.m_strSourceFolder = in;
        options.m_bRecycleBin = 0;
    }

    ProceedResult Proceed(bool dryRun = false) { return Proceed(ui, dryRun); }
    ProceedResult Proceed(test::RecordingUi& with, bool dryRun = false) {
        ProceedHooks hooks;
        hooks.quietMessage = [this](const Message& message) { quiet.push_back(message.text); };
        hooks.dryRun = dryRun;
        hooks.planned = [](const PlanEntry&) {};
        CRunDriver driver(with, with, StartProcessAndExit, std::move(hooks));
        return driver.OnProceed(options);
    }

    UndoReport Undo(std::optional<std::int64_t> run = std::nullopt, bool dryRun = false,
                    UndoResult expected = UndoResult::Done) {
        UndoReport report;
        auto journal = OpenJournal();
        EXPECT_EQ(UndoRun(*journal, run, dryRun, report), expected);
        return report;
    }

    static std::vector<std::string> Lines(const UndoReport& report) {
        std::vector<std::string> lines;
        for (const UndoStep& step : report.steps) {
            lines.push_back(DescribeUndoStep(step, false));
        }
        return lines;
    }

    // Sets the files' times apart from now, so that a copy that lost its
    // time shows.
    void Age(const std::map<std::string, std::string>& files, const fs::path& root) {
        for (const auto& [name, content] : files) {
            const timespec times[2] = {{1000000000, 123456789}, {1000000000, 123456789}};
            ASSERT_EQ(utimensat(AT_FDCWD, (root / name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        }
    }

    test::TempDir dir;
    const std::string in = dir / "In";
    COptions options;
    test::RecordingUi ui;
    std::vector<std::string> quiet;
};

struct RoundTrip {
    const char* name;
    std::map<std::string, std::string> files; // below the temporary folder
    std::vector<CCategory> categories;        // targets relative to the folder In
    bool trash = false;
    bool overwrite = false;
    bool subfolders = false;
};

TEST_F(UndoTest, EveryRunComesBackByteForByteAndTheTrashAsItWas) {
    const std::vector<RoundTrip> cases = {
        {"copy into new folders",
         {{"In/a.txt", "A"}, {"In/b.txt", "B"}},
         {MakeCategory("c", ActionCopy, "Out/%ext%", "*.txt")}},
        {"move in one file system",
         {{"In/a.jpg", "A"}, {"In/sub/b.jpg", "B"}},
         {MakeCategory("m", ActionMove, "Pics", "*.jpg")},
         false,
         false,
         true},
        {"delete to the trash",
         {{"In/a.tmp", "A"}, {"In/b.tmp", "B"}},
         {MakeCategory("d", ActionDelete, "", "*.tmp")},
         true},
        {"move with the trash on",
         {{"In/a.doc", "A"}},
         {MakeCategory("m", ActionMove, "Docs", "*.doc")},
         true},
        {"overwrite with the trash on",
         {{"In/a.txt", "new"}, {"In/Out/a.txt", "old"}, {"In/b.txt", "newer"}, {"In/Moved/b.txt", "older"}},
         {MakeCategory("c", ActionCopy, "Out", "a.txt"), MakeCategory("m", ActionMove, "Moved", "b.txt")},
         true,
         true},
        {"numbered names",
         {{"In/a.txt", "A"},
          {"In/Out/a.txt", "there"},
          {"In/Out/a[1].txt", "there too"},
          {"In/b.txt", "B"},
          {"In/Out/b.txt", "x"}},
         {MakeCategory("c", ActionCopy, "Out", "a.txt"), MakeCategory("m", ActionMove, "Out", "b.txt")}},
        {"several categories",
         {{"In/a.txt", "A"}, {"In/b.jpg", "B"}, {"In/c.tmp", "C"}, {"In/d.txt", "D"}},
         {MakeCategory("c", ActionCopy, "Copies/%ext%", "*.txt"),
          MakeCategory("m", ActionMove, "Pictures/x/y", "*.jpg;*.txt"),
          MakeCategory("d", ActionDelete, "", "*.tmp")},
         true},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(in);
        fs::create_directories(in);
        test::MakeTree(dir.path(), c.files);
        Age(c.files, dir.path());
        options.m_aCategories = c.categories;
        options.m_bRecycleBin = c.trash;
        options.m_bOverwrite = c.overwrite;
        options.m_bSubfolders = c.subfolders;
        const Snapshot before = Snap(in);
        const std::vector<std::string> trash = TrashContent();

        const ProceedResult result = Proceed();
        ASSERT_EQ(result.failures, 0);
        ASSERT_NE(Snap(in), before);
        const UndoReport report = Undo();
        EXPECT_TRUE(report.Complete()) << testing::PrintToString(Lines(report));
        EXPECT_EQ(Snap(in), before);
        EXPECT_EQ(TrashContent(), trash);
        EXPECT_TRUE(quiet.empty() || quiet.back().find("journal") == std::string::npos);
    }
}

TEST_F(UndoTest, AMoveToAnotherFileSystemComesBack) {
    test::Tmpfs volume("size=1m");
    if (!volume.mounted()) {
        GTEST_SKIP() << volume.reason();
    }
    const std::map<std::string, std::string> files = {{"a.txt", "A"}, {"b.txt", std::string(70000, 'b')}};
    test::MakeTree(in, files);
    Age(files, in);
    options.m_aCategories = {MakeCategory("m", ActionMove, volume / "Sorted", "*.txt")};
    const Snapshot before = Snap(in);
    ASSERT_EQ(Proceed().stats.moved, 2);
    ASSERT_TRUE(fs::exists(volume / "Sorted/b.txt"));
    const UndoReport report = Undo();
    EXPECT_TRUE(report.Complete()) << testing::PrintToString(Lines(report));
    EXPECT_EQ(Snap(in), before);
    EXPECT_EQ(Snap(volume.path()), Snapshot{});
}

TEST_F(UndoTest, WhatChangedSinceTheRunIsReportedAndLeftAlone) {
    test::MakeTree(in, {{"copy.txt", "C"}, {"moved.jpg", "M"}, {"gone.tmp", "G"}, {"kept.tmp", "K"}});
    options.m_bRecycleBin = 1;
    options.m_aCategories = {MakeCategory("c", ActionCopy, "Out", "*.txt"),
                             MakeCategory("m", ActionMove, "Out", "*.jpg"),
                             MakeCategory("d", ActionDelete, "", "*.tmp")};
    ASSERT_EQ(Proceed().failures, 0);
    // The copy is edited, the moved file's place is taken again, and one
    // trashed file is emptied from the trash by hand.
    test::WriteFile(in + "/Out/copy.txt", "edited");
    test::WriteFile(in + "/moved.jpg", "another");
    std::string trashed;
    for (const std::string& path : TrashContent()) {
        if (path.ends_with("/files/gone.tmp")) {
            trashed = path;
        }
    }
    ASSERT_FALSE(trashed.empty());
    fs::remove(trashed);

    const UndoReport report = Undo();
    EXPECT_FALSE(report.Complete());
    int left = 0;
    for (const UndoStep& step : report.steps) {
        left += step.outcome == UndoOutcome::Left;
    }
    EXPECT_EQ(left, 4) << testing::PrintToString(Lines(report)); // the three files and the folder Out
    EXPECT_EQ(test::ListTree(in),
              (std::vector<std::string>{"Out/copy.txt=edited", "Out/moved.jpg=M", "copy.txt=C", "kept.tmp=K",
                                        "moved.jpg=another"}));
}

TEST_F(UndoTest, UndoingTwiceChangesNothingTheSecondTime) {
    test::MakeTree(in, {{"a.txt", "A"}});
    options.m_aCategories = {MakeCategory("m", ActionMove, "Out", "*.txt")};
    Proceed();
    const UndoReport first = Undo();
    ASSERT_TRUE(first.Complete());
    const Snapshot after = Snap(in);
    const UndoReport second = Undo(first.run);
    EXPECT_EQ(second.steps, std::vector<UndoStep>{});
    EXPECT_EQ(Snap(in), after);
    // Without a run named there is nothing left to undo.
    Undo(std::nullopt, false, UndoResult::NothingToUndo);
    Undo(first.run + 100, false, UndoResult::UnknownRun);
}

TEST_F(UndoTest, ADryUndoTellsAndChangesNothing) {
    test::MakeTree(in, {{"a.txt", "A"}, {"b.tmp", "B"}});
    options.m_bRecycleBin = 1;
    options.m_aCategories = {MakeCategory("m", ActionMove, "Out", "*.txt"),
                             MakeCategory("d", ActionDelete, "", "*.tmp")};
    Proceed();
    const Snapshot after = Snap(in);
    const std::vector<std::string> trash = TrashContent();
    const UndoReport dry = Undo(std::nullopt, true);
    EXPECT_EQ(dry.steps.size(), 3U); // the move, the delete and the folder
    EXPECT_TRUE(dry.Complete());
    EXPECT_EQ(Snap(in), after);
    EXPECT_EQ(TrashContent(), trash);
    // The run is still there to undo.
    EXPECT_TRUE(Undo().Complete());
    EXPECT_EQ(test::ListTree(in), (std::vector<std::string>{"a.txt=A", "b.tmp=B"}));
}

TEST_F(UndoTest, WhatTheRunDestroyedWithoutTheTrashIsReportedAsNotUndoable) {
    // Deleted for good, and overwritten for good by a copy and by a move:
    // the copy stays (without it the name would be empty), the move goes back.
    test::MakeTree(in, {{"a.tmp", "A"},
                        {"c.txt", "new"},
                        {"Out/c.txt", "old"},
                        {"m.doc", "moved"},
                        {"Out/m.doc", "old too"}});
    options.m_bOverwrite = 1;
    options.m_aCategories = {MakeCategory("d", ActionDelete, "", "*.tmp"),
                             MakeCategory("c", ActionCopy, "Out", "*.txt"),
                             MakeCategory("m", ActionMove, "Out", "*.doc")};
    Proceed();
    const UndoReport report = Undo();
    EXPECT_EQ(
        Lines(report),
        (std::vector<std::string>{
            "UNDO MOVE, OK " + in + "/Out/m.doc => " + in + "/m.doc",
            "UNDO MOVE, NOT UNDOABLE " + in + "/Out/m.doc (the file the move replaced is gone for good)",
            "UNDO COPY, NOT UNDOABLE " + in + "/Out/c.txt (it replaced a file for good; the copy stays)",
            "UNDO DELETE, NOT UNDOABLE " + in + "/a.tmp (deleted for good)"}));
    EXPECT_FALSE(report.Complete());
    EXPECT_EQ(test::ListTree(in), (std::vector<std::string>{"Out/c.txt=new", "c.txt=new", "m.doc=moved"}));
}

TEST_F(UndoTest, ARunStoppedBetweenIntentAndResultIsHandled) {
    test::MakeTree(in, {{"done.txt", "D"},
                        {"untouched.txt", "U"},
                        {"halfway.txt", "H"},
                        {"numbered.txt", "N"},
                        {"Out/numbered.txt", "someone else's"},
                        {"replaced.txt", "R"},
                        {"copied.txt", "C"}});
    auto journal = OpenJournal();
    const std::int64_t run = journal->BeginRun(options, platform::Now());
    const auto op = [&](const std::string& name, int action = ActionMove) {
        PlannedOperation planned;
        planned.action = action;
        planned.source = in + "/" + name;
        planned.target = in + "/Out/" + name;
        return planned;
    };
    // One batch of intents, committed together; the run was killed after the
    // first result was written. Of the rest, one move never began; one
    // happened; one took the next numbered name at the rename; one left its
    // source, and what stands at its target is another file; one copy
    // happened.
    const std::int64_t first =
        journal->Intents(run, {op("done.txt"), op("untouched.txt"), op("halfway.txt"), op("numbered.txt"),
                               op("replaced.txt"), op("copied.txt", ActionCopy)});
    ASSERT_GT(first, 0);
    fs::rename(in + "/done.txt", in + "/Out/done.txt");
    journal->Finish(run, first, true, in + "/Out/done.txt", true);
    journal->Settle(run);
    fs::rename(in + "/halfway.txt", in + "/Out/halfway.txt");
    fs::rename(in + "/numbered.txt", in + "/Out/numbered[1].txt");
    fs::remove(in + "/replaced.txt");
    test::WriteFile(in + "/Out/replaced.txt", "R");
    fs::copy_file(in + "/copied.txt", in + "/Out/copied.txt");
    journal.reset();

    const UndoReport report = Undo(run);
    // The moves whose file is found by its identity come back; what may have
    // happened otherwise is left for the user, never guessed at.
    EXPECT_EQ(Lines(report),
              (std::vector<std::string>{
                  "UNDO COPY, LEFT " + in + "/Out/copied.txt (the run stopped during this operation)",
                  "UNDO MOVE, LEFT " + in + "/Out/replaced.txt => " + in +
                      "/replaced.txt (the run stopped during this operation)",
                  "UNDO MOVE, OK " + in + "/Out/numbered[1].txt => " + in + "/numbered.txt",
                  "UNDO MOVE, OK " + in + "/Out/halfway.txt => " + in + "/halfway.txt",
                  "UNDO MOVE, OK " + in + "/Out/done.txt => " + in + "/done.txt"}));
    EXPECT_EQ(test::ListTree(in),
              (std::vector<std::string>{"Out/copied.txt=C", "Out/numbered.txt=someone else's",
                                        "Out/replaced.txt=R", "copied.txt=C", "done.txt=D", "halfway.txt=H",
                                        "numbered.txt=N", "untouched.txt=U"}));
}

// The states of the last run's file operations, in order, as another
// program (a history) would read them at that moment.
std::vector<OpState> States() {
    auto journal = OpenJournal();
    const std::vector<JournalRun> runs = journal->Runs(1);
    std::vector<OpState> states;
    for (const JournalOperation& op :
         runs.empty() ? std::vector<JournalOperation>{} : journal->Operations(runs.front().id)) {
        if (op.action != kJournalFolder) {
            states.push_back(op.state);
        }
    }
    return states;
}

// A run journals its operations a few at a time; a cancel in the middle of
// them leaves no intent behind for what was never started, and undo takes
// back everything that was done.
TEST_F(UndoTest, ACancelInTheMiddleOfTheJournaledOperationsLeavesOnlyWhatHappened) {
    std::map<std::string, std::string> files;
    for (char c = 'a'; c <= 'j'; ++c) {
        files[std::string(1, c) + ".txt"] = std::string(3, c);
    }
    test::MakeTree(in, files);
    options.m_aCategories = {MakeCategory("m", ActionMove, "Out", "*.txt")};
    const Snapshot before = Snap(in);
    test::RecordingUi cancelling;
    cancelling.OnPoll([&](int) {
        if (fs::exists(in + "/Out") && std::distance(fs::directory_iterator(in + "/Out"), {}) >= 4) {
            cancelling.RequestCancel();
        }
    });
    Proceed(cancelling);
    const std::vector<OpState> states = States();
    EXPECT_EQ(states, std::vector<OpState>(4, OpState::Done));
    EXPECT_EQ(std::distance(fs::directory_iterator(in + "/Out"), {}), 4);
    const UndoReport report = Undo();
    EXPECT_TRUE(report.Complete()) << testing::PrintToString(Lines(report));
    EXPECT_EQ(Snap(in), before);
}

// Before a question is asked, the results so far are in the journal: the
// user may close the program instead of answering.
TEST_F(UndoTest, TheResultsSoFarAreJournaledBeforeAQuestion) {
    test::MakeTree(in,
                   {{"a.txt", "A"}, {"b.txt", "B"}, {"c.txt", "C"}, {"d.txt", "D"}, {"Out/c.txt", "old"}});
    fs::permissions(in + "/Out/c.txt",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    options.m_bOverwrite = 1;
    options.m_aCategories = {MakeCategory("c", ActionCopy, "Out", "*.txt")};
    struct Asking : test::RecordingUi {
        Answer Ask(const Message& message) override {
            asked = States();
            return RecordingUi::Ask(message);
        }
        std::vector<OpState> asked;
    } asking;
    asking.QueueAnswer(Answer::No);
    Proceed(asking);
    ASSERT_EQ(asking.MessageTexts().size(), 1u);
    // Asked about c.txt: whatever came before it is done, it and the rest
    // are intents.
    ASSERT_EQ(asking.asked.size(), 4u);
    const auto c = std::find(asking.asked.begin(), asking.asked.end(), OpState::Intent);
    EXPECT_TRUE(std::all_of(asking.asked.begin(), c, [](OpState state) { return state == OpState::Done; }));
    EXPECT_TRUE(std::all_of(c, asking.asked.end(), [](OpState state) { return state == OpState::Intent; }));
    // Skipped, it did nothing lasting.
    std::vector<OpState> after = States();
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, (std::vector<OpState>{OpState::Done, OpState::Done, OpState::Done, OpState::Failed}));
    EXPECT_EQ(test::ReadFile(in + "/Out/c.txt"), "old");
}

TEST_F(UndoTest, AnUndoStoppedHalfwayFinishesWhenStartedAgain) {
    test::MakeTree(in, {{"a.txt", "A"}, {"b.txt", "B"}, {"c.tmp", "C"}});
    options.m_bRecycleBin = 1;
    options.m_aCategories = {MakeCategory("m", ActionMove, "Out", "*.txt"),
                             MakeCategory("d", ActionDelete, "", "*.tmp")};
    const Snapshot before = Snap(in);
    Proceed();
    // What the first undo did before it was killed: two files back from the
    // trash (their records still there), one of them a moved file whose copy
    // is still at the target; nothing marked.
    for (const std::string& path : TrashContent()) {
        for (const char* name : {"c.tmp", "a.txt"}) {
            if (path.ends_with(std::string("/files/") + name)) {
                fs::rename(path, in + "/" + name);
            }
        }
    }
    ASSERT_TRUE(fs::exists(in + "/c.tmp"));
    ASSERT_TRUE(fs::exists(in + "/a.txt"));
    ASSERT_TRUE(fs::exists(in + "/Out/a.txt"));

    const UndoReport report = Undo();
    EXPECT_TRUE(report.Complete()) << testing::PrintToString(Lines(report));
    EXPECT_EQ(Snap(in), before);
    EXPECT_EQ(TrashContent(), std::vector<std::string>{});
}

// Cancel between two steps stops the undo with the journal saying what came
// back; the next undo takes back the rest. The window shows each file.
TEST_F(UndoTest, ACancelledUndoStopsBetweenStepsAndFinishesLater) {
    test::MakeTree(in, {{"a.txt", "A"}, {"b.txt", "B"}, {"c.txt", "C"}});
    options.m_aCategories = {MakeCategory("m", ActionMove, "Out", "*.txt")};
    const Snapshot before = Snap(in);
    Proceed();
    const Snapshot after = Snap(in);
    struct Case {
        const char* name;
        int cancelAtPoll; // 0: never
        bool dryRun;
        std::size_t steps;
        int position; // steps looked at, those undone before included
    };
    // Three moves and the folder: four steps, a poll before each.
    const Case cases[] = {
        {"before the first step", 1, false, 0, 0},
        {"a dry run", 2, true, 1, 1},
        {"after two steps", 3, false, 2, 2},
        {"never: the rest", 0, false, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RecordingUi progress;
        if (c.cancelAtPoll != 0) {
            progress.CancelAtPoll(c.cancelAtPoll);
        }
        UndoReport report;
        auto journal = OpenJournal();
        ASSERT_EQ(UndoRun(*journal, std::nullopt, c.dryRun, report, &progress), UndoResult::Done);
        EXPECT_EQ(report.cancelled, c.cancelAtPoll != 0);
        EXPECT_EQ(report.Complete(), c.cancelAtPoll == 0);
        EXPECT_EQ(report.steps.size(), c.steps) << testing::PrintToString(Lines(report));
        EXPECT_EQ(progress.Shown().barUpper, 4);
        EXPECT_EQ(progress.Shown().barPosition, c.position);
        if (!report.steps.empty()) {
            EXPECT_EQ(progress.Shown().status, report.steps.back().what);
        }
        if (c.cancelAtPoll == 1 || c.dryRun) {
            EXPECT_EQ(Snap(in), after);
        }
    }
    EXPECT_EQ(Snap(in), before);
    Undo(std::nullopt, false, UndoResult::NothingToUndo);
}

TEST(UndoResultTest, TheMessageGivesTheCountsAndWhatWasLeft) {
    const UndoStep back{ActionMove, "/in/Out/a.txt", "/in/a.txt", UndoOutcome::Restored, {}};
    const UndoStep left{ActionMove, "/in/Out/b.txt", "/in/b.txt", UndoOutcome::Left,
                        "the path is taken: /in/b.txt"};
    const struct {
        const char* name;
        UndoReport report;
        std::string text;
    } cases[] = {
        {"complete", {7, {back, back}, false}, "Everything of run 7 was taken back (2 operations)."},
        {"left",
         {7, {back, left}, false},
         "1 operations of run 7 were taken back, 1 left:\nUNDO MOVE, LEFT /in/Out/b.txt => /in/b.txt (the "
         "path is "
         "taken: /in/b.txt)"},
        {"cancelled",
         {7, {back}, true},
         "The undo of run 7 was cancelled after 1 operations were taken back. Undo it again to finish it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DescribeUndoResult(c.report), c.text);
    }
    UndoReport many{3, std::vector<UndoStep>(25, left), false};
    const std::string text = DescribeUndoResult(many);
    EXPECT_TRUE(text.ends_with("\n... and 5 more")) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 21);
}

TEST_F(UndoTest, ADryRunLeavesNoJournalAndABrokenJournalDoesNotStopARun) {
    test::MakeTree(in, {{"a.txt", "A"}});
    options.m_aCategories = {MakeCategory("c", ActionCopy, "Out", "*.txt")};
    Proceed(true);
    EXPECT_EQ(OpenJournal()->Runs(10).size(), 0U);

    // A damaged database: the run goes on and says so once.
    fs::remove(CJournal::DefaultPath() + "-wal");
    fs::remove(CJournal::DefaultPath() + "-shm");
    test::WriteFile(CJournal::DefaultPath(), std::string(4096, 'x'));
    const ProceedResult result = Proceed();
    EXPECT_EQ(result.stats.copied, 1);
    ASSERT_EQ(quiet.size(), 2U);
    EXPECT_NE(quiet[0].find("journal"), std::string::npos);
}

// A journal a later release wrote is neither read nor changed: this release
// cannot know what its records mean. The run goes on without it.
TEST_F(UndoTest, AJournalOfANewerVersionIsLeftAsItIs) {
    test::MakeTree(in, {{"a.txt", "A"}});
    options.m_aCategories = {MakeCategory("c", ActionCopy, "Out", "*.txt")};
    Proceed();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(CJournal::DefaultPath().c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "PRAGMA user_version=99; PRAGMA wal_checkpoint(TRUNCATE);", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    const std::string stored = test::ReadFile(CJournal::DefaultPath());

    std::string error;
    EXPECT_EQ(CJournal::Open(CJournal::DefaultPath(), error), nullptr);
    EXPECT_NE(error.find("written by a newer version"), std::string::npos) << error;

    quiet.clear();
    fs::remove_all(fs::path(in) / "Out");
    const ProceedResult result = Proceed();
    EXPECT_EQ(result.stats.copied, 1);
    EXPECT_EQ(result.journalRun, 0);
    ASSERT_FALSE(quiet.empty());
    EXPECT_NE(quiet[0].find("written by a newer version"), std::string::npos) << quiet[0];
    EXPECT_EQ(test::ReadFile(CJournal::DefaultPath()), stored);
}

TEST_F(UndoTest, TheJournalKeepsTheNewestHundredRuns) {
    auto journal = OpenJournal();
    for (int i = 0; i < CJournal::kKeepRuns + 5; ++i) {
        journal->BeginRun(options, i);
    }
    journal->Prune();
    const std::vector<JournalRun> runs = journal->Runs(1000);
    ASSERT_EQ(runs.size(), static_cast<std::size_t>(CJournal::kKeepRuns));
    EXPECT_EQ(runs.front().started, CJournal::kKeepRuns + 4);
    EXPECT_EQ(runs.back().started, 5);
}

} // namespace
} // namespace svo
