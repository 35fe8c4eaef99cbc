// CCategory::Process on real folders, watched through the recording
// progress/prompt double: the tree afterwards, the log lines and the calls.
#include "engine/Run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "config/Options.h"
#include "engine/ActivityLog.h"
#include "engine/Category.h"
#include "platform/posix/Sys.h"
#include "support/FileTree.h"
#include "support/MakeCategory.h"
#include "support/RecordingUi.h"
#include "support/TempDir.h"
#include "support/Tmpfs.h"

namespace fs = std::filesystem;

namespace svo {
namespace {

using Tree = std::vector<std::string>;

CCategory MakeCategory(int action, std::string target, std::string masks) {
    return test::MakeCategory("Test", action, std::move(target), std::move(masks));
}

class RunTest : public testing::Test {
protected:
    RunTest() {
        fs::create_directories(in);
        options.m_bRecycleBin = 0;
    }

    RunContext Context(int startMode = StartNone) {
        RunContext context;
        context.options = &options;
        context.progress = &ui;
        context.prompter = &ui;
        context.writeLog = [this](std::string_view line) { log.emplace_back(line); };
        context.quietMessage = [this](const Message& message) { quiet.push_back(message.text); };
        context.startMode = startMode;
        context.rootFolder = in;
        return context;
    }

    std::int32_t Run(const CCategory& category, int startMode = StartNone) {
        return category.Process(in, Context(startMode));
    }

    test::TempDir dir;
    const std::string in = dir / "In";
    const std::string out = dir / "Out";
    COptions options;
    test::RecordingUi ui;
    std::vector<std::string> log;
    std::vector<std::string> quiet;
};

TEST_F(RunTest, CopyMoveAndDeleteWithTheirLogLines) {
    test::MakeTree(in, {{"a.txt", "A"}, {"b.jpg", "B"}, {"c.tmp", "C"}, {"d.doc", "D"}});
    EXPECT_EQ(Run(MakeCategory(ActionCopy, out + "/Copies", "*.txt")), 0);
    EXPECT_EQ(ui.Calls("SetStatusText"), Tree{"SetStatusText(" + in + "/a.txt)"});
    EXPECT_EQ(ui.Calls("ShowFileBar"), (Tree{"ShowFileBar(0, 100)", "ShowFileBar(0, 0)"}));
    EXPECT_EQ(Run(MakeCategory(ActionMove, out + "/Pictures/%ext%", "*.jpg")), 0);
    EXPECT_EQ(Run(MakeCategory(ActionDelete, "", "*.tmp")), 0);

    EXPECT_EQ(test::ListTree(dir.path()),
              (Tree{"In/a.txt=A", "In/d.doc=D", "Out/Copies/a.txt=A", "Out/Pictures/jpg/b.jpg=B"}));
    EXPECT_EQ(log, (Tree{"COPY, OK " + in + "/a.txt => " + out + "/Copies/a.txt",
                         "MOVE, OK " + in + "/b.jpg => " + out + "/Pictures/jpg/b.jpg",
                         "DELETE, OK " + in + "/c.tmp"}));
    EXPECT_FALSE(ui.Shown().fileBarVisible);
    EXPECT_TRUE(ui.Messages().empty());
}

// A moved file is gone for the categories after it; a copied one is offered
// to each of them again.
TEST_F(RunTest, CategoriesSeeEachOthersResults) {
    test::MakeTree(in, {{"a.txt", "A"}, {"b.jpg", "B"}});
    const RunContext context = Context();
    EXPECT_EQ(MakeCategory(ActionCopy, out + "/Copies", "*.txt").Process(in, context), 0);
    EXPECT_EQ(MakeCategory(ActionMove, out + "/Moved", "*").Process(in, context), 0);
    EXPECT_EQ(MakeCategory(ActionDelete, "", "*").Process(in, context), 0);
    EXPECT_EQ(test::ListTree(dir.path()),
              (Tree{"In/", "Out/Copies/a.txt=A", "Out/Moved/a.txt=A", "Out/Moved/b.jpg=B"}));
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(RunTest, NameConflictsGetNumberedNames) {
    test::MakeTree(in, {{"a.txt", "NEW"}, {"b.txt", "B"}});
    test::MakeTree(out, {{"b.txt", "OLD"}});
    // Two masks that both match a.txt copy it twice.
    EXPECT_EQ(Run(MakeCategory(ActionCopy, out, "a.* *.txt")), 0);
    EXPECT_EQ(test::ListTree(out), (Tree{"a.txt=NEW", "a[1].txt=NEW", "b.txt=OLD", "b[1].txt=B"}));
    log.clear();
    // A move onto an existing name leaves the existing file alone.
    EXPECT_EQ(Run(MakeCategory(ActionMove, out, "b.txt")), 0);
    EXPECT_EQ(test::ListTree(out),
              (Tree{"a.txt=NEW", "a[1].txt=NEW", "b.txt=OLD", "b[1].txt=B", "b[2].txt=B"}));
    EXPECT_EQ(log, Tree{"MOVE, OK " + in + "/b.txt => " + out + "/b[2].txt"});
}

TEST_F(RunTest, ReadOnlyTargetIsOverwrittenOnlyAfterYes) {
    options.m_bOverwrite = 1;
    for (const int action : {ActionCopy, ActionMove}) {
        for (const Answer answer : {Answer::No, Answer::Yes}) {
            SCOPED_TRACE(std::to_string(action) + (answer == Answer::Yes ? " yes" : " no"));
            test::MakeTree(in, {{"a.txt", "NEW"}});
            test::MakeTree(out, {{"a.txt", "OLD"}});
            fs::permissions(out + "/a.txt", fs::perms::owner_read);
            log.clear();
            ui.ClearCalls();
            ui.QueueAnswer(answer);
            // The question comes in every start mode.
            EXPECT_EQ(Run(MakeCategory(action, out, "*.txt"), StartProcessAndExit), 0);
            ASSERT_FALSE(ui.Messages().empty());
            EXPECT_EQ(ui.Messages().back().text, "File\n " + out + "/a.txt\nis read-only.\nOverwrite?");
            EXPECT_EQ(ui.Messages().back().buttons, Buttons::YesNo);
            EXPECT_EQ(ui.Messages().back().icon, Icon::Question);
            if (answer == Answer::No) {
                EXPECT_TRUE(log.empty());
                EXPECT_TRUE(ui.Calls("ShowFileBar").empty());
                EXPECT_EQ(test::ReadFile(out + "/a.txt"), "OLD");
                EXPECT_EQ(test::ReadFile(in + "/a.txt"), "NEW");
            } else {
                EXPECT_EQ(log.size(), 1u);
                EXPECT_EQ(test::ReadFile(out + "/a.txt"), "NEW");
                EXPECT_EQ(fs::exists(in + "/a.txt"), action == ActionCopy);
            }
            fs::remove_all(out);
            fs::remove_all(in);
        }
    }
}

TEST_F(RunTest, FailedCopyAsksWhetherToGoOn) {
    test::MakeTree(in, {{"a.txt", "A"}});
    fs::permissions(in + "/a.txt", fs::perms::none);
    ui.QueueAnswer(Answer::Yes);
    EXPECT_EQ(Run(MakeCategory(ActionCopy, out, "*.txt")), 0);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].text, "Error while copying " + in + "/a.txt\nContinue?");
    EXPECT_EQ(ui.Messages()[0].icon, Icon::Warning);
    EXPECT_EQ(log, Tree{"COPY, FAILED " + in + "/a.txt => " + out + "/a.txt, reason: Permission denied"});
    EXPECT_FALSE(fs::exists(out + "/a.txt"));

    log.clear();
    ui.QueueAnswer(Answer::No);
    const std::string stop = "System error occurred while copying file \n" + out + "/a.txt";
    EXPECT_EQ(Run(MakeCategory(ActionCopy, out, "*.txt")), RunErrorCopyFailed);
    EXPECT_EQ(ui.Messages().back().text, stop);
    EXPECT_EQ(ui.Messages().back().icon, Icon::Error);
    EXPECT_EQ(log, Tree{stop}); // the failed line itself is not logged
}

// Each failure stops its category with its code and composed message, shown
// (in an interactive start) and logged. The free-space, cancel and no-text
// failures have tests of their own.
TEST_F(RunTest, FailuresStopTheCategory) {
    struct Case {
        const char* name;
        CCategory category;
        std::map<std::string, std::string> inFiles, outFiles;
        std::int32_t code;
        std::string message;
    };
    CCategory regExp = MakeCategory(ActionCopy, out, "");
    regExp.m_nFilterType = FilterRegExp;
    regExp.m_strRegExpMasks = "(";
    const Case cases[] = {
        {"folder not made",
         MakeCategory(ActionCopy, out + "/file.txt/sub", "a.txt"),
         {{"a.txt", "A"}},
         {{"file.txt", "F"}},
         RunErrorCreateFailed,
         "Failed to create \n" + out + "/file.txt/sub"},
        {"no free name",
         MakeCategory(ActionCopy, out, "*"),
         {{"a[65534].txt", "A"}},
         {{"a[65534].txt", "O"}},
         RunErrorCreateFailed,
         "Failed to create \n" + out + "/a[65535].txt"},
        {"bad expression",
         regExp,
         {{"a.txt", "A"}},
         {},
         RunErrorBadRegExp,
         "Regular expression ( is incorrect"},
        {"unknown action",
         MakeCategory(5, out + "/Made", "*"),
         {{"a.txt", "A"}},
         {},
         RunErrorUnknownAction,
         "Unknown action for category \n" + out + "/Made/a.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(in);
        fs::remove_all(out);
        fs::create_directories(in);
        test::MakeTree(in, c.inFiles);
        test::MakeTree(out, c.outFiles);
        log.clear();
        const std::size_t before = ui.Messages().size();
        EXPECT_EQ(Run(c.category), c.code);
        ASSERT_EQ(ui.Messages().size(), before + 1);
        EXPECT_EQ(ui.Messages().back().text, c.message);
        EXPECT_EQ(ui.Messages().back().icon, Icon::Error);
        EXPECT_EQ(log, Tree{c.message});
        // Process and exit: not shown, but still logged.
        log.clear();
        fs::remove_all(out + "/Made");
        EXPECT_EQ(Run(c.category, StartProcessAndExit), c.code);
        EXPECT_EQ(ui.Messages().size(), before + 1);
        EXPECT_EQ(quiet.back(), c.message);
        EXPECT_EQ(log, Tree{c.message});
    }
    // The unknown action has made its target folder before it stops.
    EXPECT_TRUE(fs::is_directory(out + "/Made"));
}

TEST_F(RunTest, FailedMoveKeepsItsSource) {
    test::MakeTree(in, {{"a.txt", "A"}});
    fs::permissions(in + "/a.txt", fs::perms::none);
    options.m_bRecycleBin = 1; // the copy path
    EXPECT_EQ(Run(MakeCategory(ActionMove, out, "*")), RunErrorMoveCopyFailed);
    EXPECT_EQ(log, Tree{"System error occurred while moving the file. File will not be moved \n"
                        "Permission denied " +
                        out + "/a.txt"});
    EXPECT_TRUE(fs::exists(in + "/a.txt"));
    EXPECT_FALSE(fs::exists(out + "/a.txt"));
}

TEST_F(RunTest, MoveWithoutSystemTextForTheFailure) {
    test::MakeTree(in, {{"a.txt", "A"}});
    options.m_bRecycleBin = 1;
    using platform::posix::RealSysCalls;
    platform::posix::SysCalls calls = RealSysCalls();
    calls.open = [](const char* path, int flags, mode_t mode) {
        if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
            errno = 9999; // a number the system has no text for
            return -1;
        }
        return RealSysCalls().open(path, flags, mode);
    };
    const platform::posix::ScopedSysCalls fake(calls);
    EXPECT_EQ(Run(MakeCategory(ActionMove, out, "*")), RunErrorNoSystemText);
    EXPECT_EQ(log, Tree{"General system error occurred, unable to get description of this error"});
    EXPECT_TRUE(fs::exists(in + "/a.txt"));
}

TEST_F(RunTest, NotEnoughSpaceOnTarget) {
    test::Tmpfs small("size=64k");
    if (!small.mounted()) {
        GTEST_SKIP() << small.reason();
    }
    test::MakeTree(in, {{"big.bin", std::string(256 * 1024, 'x')}, {"empty.bin", ""}});
    const std::int32_t code = Run(MakeCategory(ActionMove, small.path(), "big.bin"));
    EXPECT_EQ(code, RunErrorNoSpace);
    EXPECT_EQ(log, Tree{"Not enough space on target drive for file \n" + small.path() + "/big.bin"});
    EXPECT_TRUE(fs::exists(in + "/big.bin"));
    // The message names the file as it would be called there: its name is
    // taken, so the next free one.
    test::WriteFile(small.path() + "/big.bin", "taken");
    log.clear();
    EXPECT_EQ(Run(MakeCategory(ActionMove, small.path(), "big.bin")), RunErrorNoSpace);
    EXPECT_EQ(log, Tree{"Not enough space on target drive for file \n" + small.path() + "/big[1].bin"});
    // An empty file always fits.
    test::FillFileSystem(small.path());
    EXPECT_EQ(Run(MakeCategory(ActionMove, small.path(), "empty.bin")), 0);
}

// A move within one volume renames and needs no space, however full it is.
TEST_F(RunTest, RenameOnAFullVolume) {
    test::Tmpfs volume("size=256k");
    if (!volume.mounted()) {
        GTEST_SKIP() << volume.reason();
    }
    const std::string folder = volume.path() + "/In";
    test::MakeTree(folder, {{"big.bin", std::string(128 * 1024, 'x')}});
    fs::create_directories(volume.path() + "/Sorted");
    test::FillFileSystem(volume.path());
    const CCategory move = MakeCategory(ActionMove, volume.path() + "/Sorted", "*.bin");
    EXPECT_EQ(move.Process(folder, Context()), 0);
    EXPECT_EQ(log, Tree{"MOVE, OK " + folder + "/big.bin => " + volume.path() + "/Sorted/big.bin"});
}

// Without overwrite a file that already is where its category puts it is
// left alone without a line, also when the target names it another way (a
// link to its folder, a second hard link); the trash never gets it.
TEST_F(RunTest, AFileAlreadyAtItsTargetIsLeftAlone) {
    const std::string alias = dir / "Alias";
    fs::create_directory_symlink(in, alias);
    const struct {
        const char* name;
        int action;
        int recycleBin;
        bool hardLink; // else through the folder link
    } cases[] = {
        {"copy, folder link", ActionCopy, 0, false},
        {"copy, hard link", ActionCopy, 0, true},
        {"move, folder link", ActionMove, 0, false},
        {"move, hard link", ActionMove, 0, true},
        {"move to trash, folder link", ActionMove, 1, false},
        {"move to trash, hard link", ActionMove, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out);
        fs::remove_all(in);
        test::MakeTree(in, {{"a.txt", "A"}});
        if (c.hardLink) {
            fs::create_directories(out);
            fs::create_hard_link(in + "/a.txt", out + "/a.txt");
        }
        options.m_bRecycleBin = c.recycleBin;
        log.clear();
        EXPECT_EQ(Run(MakeCategory(c.action, c.hardLink ? out : alias, "*.txt")), 0);
        EXPECT_EQ(log, Tree{});
        EXPECT_TRUE(ui.Messages().empty());
        EXPECT_EQ(test::ListTree(in), Tree{"a.txt=A"});
        if (c.hardLink) {
            EXPECT_EQ(test::ListTree(out), Tree{"a.txt=A"});
            EXPECT_EQ(fs::hard_link_count(in + "/a.txt"), 2u);
        }
    }
}

// A target folder that goes away while the run puts files there is made
// again for the next file.
TEST_F(RunTest, ATargetFolderThatGoesAwayIsMadeAgain) {
    for (const int action : {ActionCopy, ActionMove}) {
        SCOPED_TRACE(action == ActionCopy ? "copy" : "move");
        fs::remove_all(out);
        fs::remove_all(in);
        test::MakeTree(in, {{"a.txt", "A"}, {"b.txt", "B"}});
        log.clear();
        // Once the first file is there, its folder is moved away.
        ui.OnPoll([this](int) {
            const std::string folder = out + "/T";
            if (fs::is_directory(folder) && !fs::is_empty(folder) && !fs::exists(out + "/T-aside")) {
                fs::rename(folder, out + "/T-aside");
            }
        });
        EXPECT_EQ(Run(MakeCategory(action, out + "/T", "*.txt")), 0);
        ui.OnPoll(nullptr);
        EXPECT_EQ(log.size(), 2u);
        const Tree tree = test::ListTree(out);
        ASSERT_EQ(tree.size(), 2u);
        EXPECT_TRUE(tree[0].starts_with("T-aside/")) << tree[0];
        EXPECT_TRUE(tree[1].starts_with("T/")) << tree[1];
    }
}

TEST_F(RunTest, CancelBetweenFiles) {
    test::MakeTree(in, {{"a.txt", "A"}, {"b.txt", "B"}, {"c.txt", "C"}});
    // Polls: the three files as they are planned, then the first one's
    // rename, then the second file as it is about to be moved.
    ui.CancelAtPoll(5);
    EXPECT_EQ(Run(MakeCategory(ActionMove, out, "*.txt")), RunErrorAborted);
    EXPECT_EQ(ui.Messages().back().text, "Process aborted by user");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log.back(), "Process aborted by user");
    EXPECT_EQ(fs::directory_entry(out).exists() ? std::distance(fs::directory_iterator(out), {}) : 0, 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(in), {}), 2);
}

// Cancel inside the copy (or the rename of a move): nothing arrives, nothing
// is lost, the per-file bar is hidden again.
TEST_F(RunTest, CancelDuringTheCopy) {
    struct Case {
        const char* name;
        int action;
        std::int32_t recycle;
    };
    const Case cases[] = {
        {"copy", ActionCopy, 0}, {"move by rename", ActionMove, 0}, {"move by copy", ActionMove, 1}};
    const std::string data(3 << 20, 'd');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::MakeTree(in, {{"big.bin", data}});
        fs::create_directories(out);
        options.m_bRecycleBin = c.recycle;
        log.clear();
        ui.CancelAtPoll(2); // the first poll is the entry's, the second the copy's
        EXPECT_EQ(Run(MakeCategory(c.action, out, "*.bin")), RunErrorAborted);
        EXPECT_EQ(log, Tree{"Process aborted by user"});
        EXPECT_EQ(test::ListTree(out), Tree{});
        EXPECT_EQ(test::ReadFile(in + "/big.bin"), data);
        EXPECT_FALSE(ui.Shown().fileBarVisible);
        ASSERT_FALSE(ui.Calls("ShowFileBar").empty());
        EXPECT_EQ(ui.Calls("ShowFileBar").back(), "ShowFileBar(0, 0)");
    }
}

TEST_F(RunTest, RegularExpressionMasks) {
    CCategory category = MakeCategory(ActionCopy, out, "");
    category.m_nFilterType = FilterRegExp;
    category.m_strRegExpMasks = "(";
    // No file listed: the bad mask is never compiled.
    fs::create_directories(in + "/apple");
    EXPECT_EQ(Run(category), 0);

    category.m_strRegExpMasks = "^a \\.MD$";
    test::MakeTree(in, {{"Apple.txt", "1"}, {"bat.txt", "2"}, {"notes.md", "3"}, {"x.md.bak", "4"}});
    EXPECT_EQ(Run(category), 0);
    EXPECT_EQ(test::ListTree(out), (Tree{"Apple.txt=1", "notes.md=3"}));
}

TEST_F(RunTest, TargetInsideTheTreeWithSubfolders) {
    options.m_bSubfolders = 1;
    test::MakeTree(in, {{"x.txt", "X"}, {"sub/y.txt", "Y"}, {"sub/deep/z.txt", "Z"}, {"sub/keep.doc", "K"}});
    const CCategory move = MakeCategory(ActionMove, "Sorted", "*.txt");
    EXPECT_EQ(Run(move), 0);
    const Tree sorted{"Sorted/x.txt=X", "Sorted/y.txt=Y", "Sorted/z.txt=Z", "sub/deep/", "sub/keep.doc=K"};
    EXPECT_EQ(test::ListTree(in), sorted);
    EXPECT_EQ(log.size(), 3u);
    // Later passes find the files where the category puts them and leave them.
    log.clear();
    EXPECT_EQ(Run(move), 0);
    EXPECT_EQ(test::ListTree(in), sorted);
    EXPECT_TRUE(log.empty());

    // A copy category offers the originals again; the copies stay as they are.
    const CCategory copy = MakeCategory(ActionCopy, "Backup", "*.doc");
    EXPECT_EQ(Run(copy), 0);
    EXPECT_EQ(Run(copy), 0);
    EXPECT_EQ(test::ListTree(in + "/Backup"), (Tree{"keep.doc=K", "keep[1].doc=K"}));
}

// A link is handled as a link on every path: copied and moved as a new link
// that leads to the same file (a relative one rewritten for its new folder),
// trashed as itself; the file it leads to is never touched.
TEST_F(RunTest, LinksToFilesStayLinks) {
    test::Tmpfs volume("size=1m");
    const std::string files = dir / "Files";
    test::MakeTree(files, {{"real.txt", "R"}});
    const std::string trash = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash";
    const struct {
        const char* name;
        int action;
        bool otherVolume;
        int recycleBin;
    } places[] = {
        {"move, same volume", ActionMove, false, 0}, {"move, other volume", ActionMove, true, 0},
        {"move, trash", ActionMove, false, 1},       {"copy, same volume", ActionCopy, false, 0},
        {"copy, other volume", ActionCopy, true, 0},
    };
    for (const auto& place : places) {
        for (const bool relative : {true, false}) {
            SCOPED_TRACE(std::string(place.name) + (relative ? ", relative link" : ", absolute link"));
            if (place.otherVolume && !volume.mounted()) {
                continue;
            }
            const std::string target = (place.otherVolume ? volume.path() : out) + "/Links/deeper";
            fs::remove_all(in);
            fs::remove_all(out);
            fs::remove_all(trash);
            if (volume.mounted()) {
                fs::remove_all(volume / "Links");
            }
            fs::create_directories(in);
            const fs::path text = relative ? fs::path("../Files/real.txt") : fs::path(files + "/real.txt");
            fs::create_symlink(text, in + "/link.txt");
            options.m_bRecycleBin = place.recycleBin;
            log.clear();

            EXPECT_EQ(Run(MakeCategory(place.action, target, "*.txt")), 0);

            ASSERT_TRUE(fs::is_symlink(target + "/link.txt"));
            EXPECT_EQ(fs::canonical(target + "/link.txt"), fs::canonical(files + "/real.txt"));
            EXPECT_EQ(fs::read_symlink(target + "/link.txt").is_relative(), relative);
            EXPECT_EQ(test::ListTree(files), Tree{"real.txt=R"});
            EXPECT_EQ(log.size(), 1u);
            const bool moved = place.action == ActionMove;
            EXPECT_EQ(fs::is_symlink(in + "/link.txt"), !moved);
            if (place.recycleBin) {
                ASSERT_TRUE(fs::is_symlink(trash + "/files/link.txt"));
                EXPECT_EQ(fs::read_symlink(trash + "/files/link.txt"), text)
                    << "restored, it leads where it did";
            }
        }
    }
}

// Links to folders are not walked, so a delete category never reaches
// outside the tree it tidies, and a link back to a parent cannot make a
// folder appear twice.
TEST_F(RunTest, LinksToFoldersAreNotWalked) {
    options.m_bSubfolders = 1;
    const std::string outside = dir / "Outside";
    test::MakeTree(outside, {{"precious.tmp", "P"}});
    test::MakeTree(in, {{"a.tmp", "A"}, {"sub/b.tmp", "B"}});
    fs::create_directory_symlink(outside, in + "/sub/outside");
    fs::create_directory_symlink("..", in + "/sub/up");
    EXPECT_EQ(Run(MakeCategory(ActionDelete, "", "*")), 0);
    EXPECT_EQ(test::ListTree(outside), Tree{"precious.tmp=P"});
    EXPECT_EQ(log, (Tree{"DELETE, OK " + in + "/sub/b.tmp", "DELETE, OK " + in + "/a.tmp"}));
    EXPECT_TRUE(fs::is_symlink(in + "/sub/outside"));
}

// A pass never sorts again what it has just sorted: with the target inside
// the tidied tree it neither walks the folders it created nor offers the
// files it put in place. The target folder already exists and comes after
// the source's folder in the listing, where the pass would otherwise find
// the file again.
TEST_F(RunTest, APassLeavesAloneWhatItSorted) {
    options.m_bSubfolders = 1;
    test::MakeTree(in, {{"A/x.txt", "X"}});
    std::string sorted;
    for (int n = 0; sorted.empty() && n < 100; ++n) {
        const std::string name = "Sorted" + std::to_string(n);
        fs::create_directory(in + "/" + name);
        std::vector<std::string> order;
        for (const auto& entry : fs::directory_iterator(in)) {
            order.push_back(entry.path().filename());
        }
        if (std::find(order.begin(), order.end(), name) > std::find(order.begin(), order.end(), "A")) {
            sorted = name;
        }
    }
    ASSERT_FALSE(sorted.empty());
    const struct {
        const char* name;
        int action;
        int keepStructure;
        int overwrite;
        std::string placed;
    } cases[] = {
        {"move, keep structure", ActionMove, 1, 0, in + "/" + sorted + in + "/A/x.txt"},
        {"copy, keep structure", ActionCopy, 1, 0, in + "/" + sorted + in + "/A/x.txt"},
        {"copy over itself", ActionCopy, 0, 1, in + "/" + sorted + "/x.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(in + "/" + sorted);
        fs::create_directory(in + "/" + sorted);
        test::MakeTree(in, {{"A/x.txt", "X"}});
        options.m_bKeepStructure = c.keepStructure;
        options.m_bOverwrite = c.overwrite;
        log.clear();
        EXPECT_EQ(Run(MakeCategory(c.action, in + "/" + sorted, "*.txt")), 0);
        const std::string verb = c.action == ActionMove ? "MOVE" : "COPY";
        EXPECT_EQ(log, Tree{verb + ", OK " + in + "/A/x.txt => " + c.placed});
        EXPECT_EQ(test::ReadFile(c.placed), "X");
        EXPECT_TRUE(ui.Messages().empty());
    }
}

// Another program puts a file under the target's name after the run chose
// it: without overwrite that file stays, and the run's file takes the next
// free name, also in the log.
TEST_F(RunTest, AFileThatAppearsAtTheTargetIsNeverReplaced) {
    using platform::posix::RealSysCalls;
    static std::string intruder;
    static const auto intrude = [](const char* to) {
        if (intruder == to) {
            test::WriteFile(to, "intruder");
            intruder.clear();
        }
    };
    platform::posix::SysCalls calls = RealSysCalls();
    calls.renameat2 = [](int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
        intrude(to);
        return RealSysCalls().renameat2(fromDir, from, toDir, to, flags);
    };
    calls.linkat = [](int fromDir, const char* from, int toDir, const char* to, int flags) {
        intrude(to);
        return RealSysCalls().linkat(fromDir, from, toDir, to, flags);
    };
    const platform::posix::ScopedSysCalls fake(calls);
    const struct {
        const char* name;
        int action;
        int recycleBin;
    } cases[] = {
        {"copy", ActionCopy, 0}, {"move by renaming", ActionMove, 0}, {"move with the trash", ActionMove, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out);
        test::MakeTree(in, {{"a.txt", "A"}});
        options.m_bRecycleBin = c.recycleBin;
        log.clear();
        intruder = out + "/a.txt";
        EXPECT_EQ(Run(MakeCategory(c.action, out, "a.txt")), 0);
        EXPECT_EQ(test::ListTree(out), (Tree{"a.txt=intruder", "a[1].txt=A"}));
        const std::string verb = c.action == ActionMove ? "MOVE" : "COPY";
        EXPECT_EQ(log, Tree{verb + ", OK " + in + "/a.txt => " + out + "/a[1].txt"});
    }
}

// The message of a move whose source another program took away names the
// source, and the log has it.
TEST_F(RunTest, VanishedSourceIsTheFileTheMessageNames) {
    for (const int recycleBin : {0, 1}) {
        SCOPED_TRACE(recycleBin ? "with the trash" : "without the trash");
        test::MakeTree(in, {{"a.txt", "A"}});
        options.m_bRecycleBin = recycleBin;
        log.clear();
        ui.OnPoll([this](int) { fs::remove(in + "/a.txt"); });
        EXPECT_EQ(Run(MakeCategory(ActionMove, out, "*")), RunErrorMoveCopyFailed);
        ui.OnPoll(nullptr);
        const std::string message = "System error occurred while moving the file. File will not be moved \n"
                                    "No such file or directory " +
                                    in + "/a.txt";
        EXPECT_EQ(ui.Messages().back().text, message);
        EXPECT_EQ(log, Tree{message});
        EXPECT_FALSE(fs::exists(out + "/a.txt"));
    }
}

TEST_F(RunTest, NamesAreMovedByteExact) {
    struct Name {
        std::string name;
        std::string logged; // control characters show escaped in the log
    };
    const Name names[] = {{"with  two spaces.txt", "with  two spaces.txt"},
                          {"\xc3\x9cml\xc3\xa4ut \xd0\x96.txt", "\xc3\x9cml\xc3\xa4ut \xd0\x96.txt"},
                          {"bad\xff\xfe name.txt", "bad\xff\xfe name.txt"},
                          {"x\x01y.txt", "x\\x01y.txt"}};
    for (const Name& n : names) {
        test::WriteFile(in + "/" + n.name, n.name);
    }
    EXPECT_EQ(Run(MakeCategory(ActionMove, out + "/\xe2\x82\xac", "*.txt")), 0);
    Tree expected;
    for (const Name& n : names) {
        expected.push_back(n.name + "=" + n.name);
        EXPECT_NE(std::find(log.begin(), log.end(),
                            "MOVE, OK " + in + "/" + n.logged + " => " + out + "/\xe2\x82\xac/" + n.logged),
                  log.end())
            << n.name;
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test::ListTree(out + "/\xe2\x82\xac"), expected);
    EXPECT_EQ(test::ListTree(in), Tree{});
}

// A name with a line break must not write a line of its own into the log:
// every file gets exactly one line, with its control characters escaped,
// and the progress line shows the name the same way.
TEST_F(RunTest, NamesCannotForgeLogLines) {
    const std::string forged = "DELETE, OK passwords.kdbx"; // names hold no '/'
    test::MakeTree(in, {{"a\n" + forged, "A"}, {"b\r" + forged, "B"}, {"c.txt", "C"}});
    CActivityLog file;
    std::int32_t limit = 1024;
    ASSERT_TRUE(file.Open(dir / "sortivo.log", limit));
    RunContext context = Context();
    context.writeLog = [&file](std::string_view line) { WriteLogLine(&file, line); };
    EXPECT_EQ(MakeCategory(ActionDelete, "", "*").Process(in, context), 0);
    file.Close();
    EXPECT_EQ(test::ListTree(in), Tree{});

    Tree lines;
    std::string text = test::ReadFile(dir / "sortivo.log");
    for (std::size_t end; (end = text.find("\r\n")) != std::string::npos; text.erase(0, end + 2)) {
        lines.push_back(text.substr(0, end));
    }
    EXPECT_EQ(text, "");
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (Tree{"DELETE, OK " + in + "/a\\n" + forged, "DELETE, OK " + in + "/b\\r" + forged,
                           "DELETE, OK " + in + "/c.txt"}));
    Tree status = ui.Calls("SetStatusText");
    std::sort(status.begin(), status.end());
    EXPECT_EQ(status,
              (Tree{"SetStatusText(" + in + "/a\\n" + forged + ")",
                    "SetStatusText(" + in + "/b\\r" + forged + ")", "SetStatusText(" + in + "/c.txt)"}));
}

// Questions and failure messages name the file as the log does.
TEST_F(RunTest, NamesInMessagesShowEscaped) {
    const std::string name = "x\n\x1b[31m.txt";
    const std::string shown = "x\\n\\x1b[31m.txt";
    // A read-only target to overwrite.
    options.m_bOverwrite = 1;
    test::MakeTree(in, {{name, "NEW"}});
    test::MakeTree(out, {{name, "OLD"}});
    fs::permissions(out + "/" + name, fs::perms::owner_read);
    ui.QueueAnswer(Answer::No);
    EXPECT_EQ(Run(MakeCategory(ActionCopy, out, "*")), 0);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].text, "File\n " + out + "/" + shown + "\nis read-only.\nOverwrite?");
    fs::remove_all(out);

    // A copy that fails, and the user stops.
    fs::permissions(in + "/" + name, fs::perms::none);
    ui.QueueAnswer(Answer::No);
    EXPECT_EQ(Run(MakeCategory(ActionCopy, out, "*")), RunErrorCopyFailed);
    EXPECT_EQ(ui.MessageTexts(), (Tree{"File\n " + out + "/" + shown + "\nis read-only.\nOverwrite?",
                                       "Error while copying " + in + "/" + shown + "\nContinue?",
                                       "System error occurred while copying file \n" + out + "/" + shown}));

    // A move whose copy fails.
    log.clear();
    options.m_bRecycleBin = 1;
    EXPECT_EQ(Run(MakeCategory(ActionMove, out, "*")), RunErrorMoveCopyFailed);
    EXPECT_EQ(log, Tree{"System error occurred while moving the file. File will not be moved \n"
                        "Permission denied " +
                        out + "/" + shown});
}

// Within one file system a move renames the file (same inode, nothing
// copied); with the trash in use the source goes there after a copy.
TEST_F(RunTest, MoveRenamesUnlessTheTrashTakesTheSource) {
    test::MakeTree(in, {{"a.txt", "A"}});
    struct stat before {};
    ASSERT_EQ(stat((in + "/a.txt").c_str(), &before), 0);
    EXPECT_EQ(Run(MakeCategory(ActionMove, out, "*")), 0);
    struct stat after {};
    ASSERT_EQ(stat((out + "/a.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);

    test::MakeTree(in, {{"b.txt", "B"}});
    options.m_bRecycleBin = 1;
    EXPECT_EQ(Run(MakeCategory(ActionMove, out, "*")), 0);
    EXPECT_EQ(test::ReadFile(out + "/b.txt"), "B");
    EXPECT_FALSE(fs::exists(in + "/b.txt"));
    const std::string trash = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash";
    EXPECT_EQ(test::ReadFile(trash + "/files/b.txt"), "B");
    EXPECT_TRUE(fs::exists(trash + "/info/b.txt.trashinfo"));
}

TEST_F(RunTest, DeleteFailureIsLoggedAndTheRunGoesOn) {
    test::MakeTree(in, {{"a.tmp", "A"}});
    fs::permissions(in, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(Run(MakeCategory(ActionDelete, "", "*.tmp")), 0);
    fs::permissions(in, fs::perms::owner_all);
    EXPECT_EQ(log, Tree{"DELETE, FAILED " + in + "/a.tmp, reason: Permission denied"});
    EXPECT_TRUE(fs::exists(in + "/a.tmp"));
}

// Pipes, devices and dangling links hold nothing to copy; opening a pipe
// would hang the run.
TEST_F(RunTest, SpecialFilesAreLeftAlone) {
    ASSERT_EQ(mkfifo((in + "/pipe.txt").c_str(), 0600), 0);
    fs::create_symlink(in + "/missing", in + "/dangling.txt");
    test::MakeTree(in, {{"real.txt", "R"}});
    EXPECT_EQ(Run(MakeCategory(ActionCopy, out, "*.txt")), 0);
    EXPECT_EQ(test::ListTree(out), Tree{"real.txt=R"});
}

// A copy writes under a hidden temporary name until it is complete. Runs leave
// such files alone while their writer may still be at work, and sweep the
// ones a killed run left behind; names that only look alike are sorted.
TEST_F(RunTest, CopyTemporariesAreNeverSortedAndAbandonedOnesSwept) {
    const pid_t ended = fork();
    if (ended == 0) {
        _exit(0);
    }
    ASSERT_GT(ended, 0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    const std::string gone = std::to_string(ended);
    const std::string alive = std::to_string(getpid());
    test::MakeTree(in, {{".sortivo-" + gone + "-0.part", "abandoned"},
                        {".sortivo-" + gone + "-1.part", "recently written"},
                        {".sortivo-" + alive + "-2.part", "in progress"},
                        {".sortivo-" + gone + "-.part", "A"},
                        {".sortivo--1-0.part", "B"},
                        {".sortivo-" + gone + "-3.part.txt", "C"},
                        {"file.txt", "D"}});
    const auto anHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const std::string& name : {".sortivo-" + gone + "-0.part", ".sortivo-" + alive + "-2.part"}) {
        fs::last_write_time(in + "/" + name, anHourAgo);
    }

    EXPECT_EQ(Run(MakeCategory(ActionMove, out, "*")), 0);

    EXPECT_EQ(test::ListTree(in), (Tree{".sortivo-" + alive + "-2.part=in progress",
                                        ".sortivo-" + gone + "-1.part=recently written"}));
    EXPECT_EQ(test::ListTree(out), (Tree{".sortivo--1-0.part=B", ".sortivo-" + gone + "-.part=A",
                                         ".sortivo-" + gone + "-3.part.txt=C", "file.txt=D"}));
    EXPECT_EQ(log.size(), 4u);
}

} // namespace
} // namespace svo
