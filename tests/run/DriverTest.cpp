// The run driver on real folders: what it checks and asks before a run, the
// order of its progress calls, the log it keeps, and the messages each start
// mode shows.
#include "engine/Driver.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "config/Options.h"
#include "engine/ActivityLog.h"
#include "engine/Category.h"
#include "support/FileTree.h"
#include "support/MakeCategory.h"
#include "support/RecordingUi.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace svo {
namespace {

// The outcome and the number of failed categories.
std::pair<ProceedOutcome, int> Brief(const ProceedResult& result) {
    // Pairing the two values lets one EXPECT_EQ check both and print both on failure.
    return {result.outcome, result.failures};
}

using Lines = std::vector<std::string>;

using test::MakeCategory;

// Each test gets a fresh temporary folder with an In source and an Out target, options pointing at
// In, a recording UI, and lists for quiet messages and progress events; Proceed runs one driver
// pass over these.
class DriverTest : public testing::Test {
protected:
    // The members are already initialised here, so in and options can be used; the source folder
    // and the recycle-bin flag are set before any test changes them.
    DriverTest() {
        fs::create_directories(in);
        options.m_bRecycleBin = 0;
        options.m_strSourceFolder = in;
        CreateUserDataFolder(); // where the log goes, as the program makes it at start
        // A log left by an earlier test is removed, so the checks on whether the log exists and
        // what it holds see only this test's runs.
        fs::remove(GetLogPath());
    }

    // A new CRunDriver is built for each call, while the quiet messages and open/close events go
    // to the fixture's lists and pile up across the calls of one test.
    ProceedResult Proceed(int startMode) {
        ProceedHooks hooks;
        hooks.quietMessage = [this](const Message& message) { quiet.push_back(message.text); };
        hooks.progressOpening = [this] { events.push_back("open"); };
        hooks.progressClosed = [this] { events.push_back("close"); };
        // countsInResult and offerUndo are read at each call, so a test sets them before calling
        // Proceed.
        hooks.countsInResult = countsInResult;
        hooks.offerUndo = offerUndo;
        CRunDriver driver(ui, ui, startMode, std::move(hooks));
        return driver.OnProceed(options);
    }

    Lines Texts() const {
        Lines texts;
        for (const Message& message : ui.Messages()) {
            texts.push_back(message.text);
        }
        return texts;
    }

    // The log's lines without the times of header and footer.
    static Lines LogLines() {
        // Lines end in CRLF; the header and footer start with "*** Session" and lose everything
        // from " at ", so "*** Session started at <time>" compares as "*** Session started".
        std::string text = test::ReadFile(GetLogPath());
        Lines lines;
        for (std::size_t pos = 0; pos < text.size();) {
            const auto end = text.find("\r\n", pos);
            std::string line = text.substr(pos, end - pos);
            if (line.starts_with("*** Session")) {
                line = line.substr(0, line.find(" at "));
            }
            lines.push_back(line);
            // When there is no final CRLF the last piece is still taken as a line, and the loop
            // then stops at the end of the text.
            pos = end == std::string::npos ? text.size() : end + 2;
        }
        return lines;
    }

    bool countsInResult = false;
    bool offerUndo = false;
    test::TempDir dir;
    // Declared after dir because both paths are built from it during member initialisation.
    const std::string in = dir / "In";
    const std::string out = dir / "Out";
    COptions options;
    // It records every call, every message shown and the answers queued by QueueAnswer, and it is
    // never cleared, so tests compare counts taken before and after a call.
    test::RecordingUi ui;
    Lines quiet;
    Lines events;
};

// Each bad folder is tried in two modes: a plain start shows one warning, while process-and-exit
// shows nothing and hands the message to the quiet hook.
TEST_F(DriverTest, NothingHappensWithoutAUsableFolder) {
    struct Case {
        std::string folder;
        ProceedOutcome outcome;
        const char* message;
    };
    test::WriteFile(dir / "file", "x");
    // The three folders are an empty text, a path that does not exist and a path that is a regular
    // file; the last two get the same message.
    const Case cases[] = {
        {"", ProceedOutcome::FolderEmpty, "Proceeding folder cannot be empty"},
        {dir / "missing", ProceedOutcome::FolderMissing,
         "Proceed folder either does not exist or is inaccessible"},
        {dir / "file", ProceedOutcome::FolderMissing,
         "Proceed folder either does not exist or is inaccessible"},
    };
    options.m_bLogging = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        for (const int mode : {StartNone, StartProcessAndExit}) {
            options.m_strSourceFolder = c.folder;
            const std::size_t before = ui.Messages().size();
            // The failure count is 0 because no category ran.
            EXPECT_EQ(Brief(Proceed(mode)), std::make_pair(c.outcome, 0));
            if (mode == StartProcessAndExit) {
                EXPECT_EQ(ui.Messages().size(), before);
                EXPECT_EQ(quiet.back(), c.message);
            } else {
                ASSERT_EQ(ui.Messages().size(), before + 1);
                EXPECT_EQ(ui.Messages().back().text, c.message);
                EXPECT_EQ(EffectiveIcon(ui.Messages().back()), Icon::Warning);
            }
        }
    }
    // The checks fail before the progress window opens or the log is written, even with logging
    // on.
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(fs::exists(GetLogPath()));
}

TEST_F(DriverTest, ConfirmationComesFirstAndNoStopsTheRun) {
    test::MakeTree(in, {{"a.txt", "A"}});
    options.m_aCategories = {MakeCategory("Move", ActionMove, out, "*")};
    options.m_bLogging = 1;
    ui.QueueAnswer(Answer::No);
    // The queued No ends the run as Declined before any file is touched.
    EXPECT_EQ(Proceed(StartProcessAfterPrompt).outcome, ProceedOutcome::Declined);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].text, "Start the process?");
    EXPECT_EQ(ui.Messages()[0].buttons, Buttons::YesNo);
    // No is the default answer, so the run starts only when Yes is chosen.
    EXPECT_EQ(ui.Messages()[0].defaultAnswer, Answer::No);
    EXPECT_TRUE(fs::exists(in + "/a.txt"));
    EXPECT_FALSE(fs::exists(GetLogPath()));
    EXPECT_TRUE(ui.Calls().size() == 1u); // only the question
}

// Cleaning writes back into options: a trailing separator is dropped and enclosing quotes are
// removed, and the separator check is made before the quotes are stripped.
TEST_F(DriverTest, FolderTextIsCleaned) {
    const std::pair<std::string, std::string> cases[] = {
        {in + "/", in},
        {"\"" + in + "/\"", in + "/"}, // the separator test saw the closing quote
        {"\"" + in + "\"", in},
    };
    for (const auto& [typed, cleaned] : cases) {
        options.m_strSourceFolder = typed;
        // No categories are set, so each typed form only has to be accepted; process-and-exit
        // needs no queued answer.
        EXPECT_EQ(Proceed(StartProcessAndExit).outcome, ProceedOutcome::Completed) << typed;
        EXPECT_EQ(options.m_strSourceFolder, cleaned);
    }
}

// Three categories, the second disabled: its step is never taken, and the
// log holds header, the entries in run order and footer.
TEST_F(DriverTest, ProgressCallsAndLogOfACompleteRun) {
    test::MakeTree(in, {{"a.txt", "A"}, {"b.jpg", "B"}});
    options.m_aCategories = {MakeCategory("Texts", ActionCopy, out, "*.txt"),
                             MakeCategory("Off", ActionDelete, "", "*"),
                             MakeCategory("Pictures", ActionMove, out, "*.jpg")};
    // The disabled category still counts in the bar range of 3, but it gets no caption and no
    // advance.
    options.m_aCategories[1].m_bEnabled = 0;
    options.m_bLogging = 1;
    // A limit of 0 does not stay 0: the check below expects 500 after the run.
    options.m_nLogLimitKB = 0;
    ui.QueueAnswer(Answer::Yes);
    EXPECT_EQ(Brief(Proceed(StartNone)), std::make_pair(ProceedOutcome::Completed, 0));

    const auto& calls = ui.Calls();
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[0], "Ask(YesNo, Question, Start the process?) -> Yes");
    // Right after the question the bar is set up once: range 0 to the number of categories, step
    // 1, position 0, and the status set to a single space.
    EXPECT_EQ(Lines(calls.begin() + 1, calls.begin() + 5),
              (Lines{"SetBarRange(0, 3)", "SetBarStep(1)", "SetBarPosition(0)", "SetStatusText( )"}));
    EXPECT_EQ(ui.Calls("SetCaption"), (Lines{"SetCaption(Texts)", "SetCaption(Pictures)"}));
    EXPECT_EQ(ui.Calls("AdvanceBar").size(), 2u);
    // Two enabled categories give two advances, so the bar ends at 2 of 3.
    EXPECT_EQ(ui.Shown().barPosition, 2);
    EXPECT_EQ(events, (Lines{"open", "close"}));
    EXPECT_EQ(options.m_nLogLimitKB, 500);
    // Each entry holds the action, OK, and source => target; blank lines separate the header, the
    // entries and the footer, and a blank line follows the footer.
    EXPECT_EQ(LogLines(),
              (Lines{"*** Session started", "", "COPY, OK " + in + "/a.txt => " + out + "/a.txt",
                     "MOVE, OK " + in + "/b.jpg => " + out + "/b.jpg", "", "*** Session finished", ""}));
    EXPECT_EQ(Texts().back(), "Total result: Rearrangement process completed successfully");
    EXPECT_EQ(ui.Messages().back().icon, Icon::Information);
}

// The window's result message adds the counts on a second line; the first
// stays as it is.
TEST_F(DriverTest, ResultMessageMayNameTheCounts) {
    // A file named blocker makes blocker/sub impossible to create, so a category aimed there
    // fails.
    test::WriteFile(dir / "blocker", "x");
    countsInResult = true;
    // In the failed case the result names one failed category, while the file counts show 0 failed
    // and 1 copied, the copy made by Pictures.
    const struct {
        const char* what;
        std::vector<CCategory> categories;
        std::string message;
    } cases[] = {
        {"success",
         {MakeCategory("Texts", ActionCopy, out, "*.txt"), MakeCategory("Junk", ActionDelete, "", "*.tmp"),
          MakeCategory("Pictures", ActionMove, out, "*.jpg")},
         "Total result: Rearrangement process completed successfully\n1 copied, 1 moved, 1 deleted, 0 "
         "skipped, "
         "0 failed"},
        {"a category failed",
         {MakeCategory("Blocked", ActionCopy, dir / "blocker/sub", "*.txt"),
          MakeCategory("Pictures", ActionCopy, out, "*.jpg")},
         "Total result: Rearrangement process failed for 1 category(ies)\n1 copied, 0 moved, 0 deleted, 0 "
         "skipped, 0 failed"},
    };
    // The tree is rebuilt for each case, since the previous case moved and deleted files.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(in);
        fs::remove_all(out);
        test::MakeTree(in, {{"a.txt", "A"}, {"b.jpg", "B"}, {"c.tmp", "C"}});
        options.m_aCategories = c.categories;
        ui.QueueAnswer(Answer::Yes);
        (void)Proceed(StartNone);
        // Texts().back() is the final result; a category's own failure messages come before it.
        EXPECT_EQ(Texts().back(), c.message);
    }
}

// The window's result message offers to undo a run that changed files and
// is in the journal, and says which run the answer Undo is for.
TEST_F(DriverTest, ResultMessageOffersUndoOfARunThatChangedFiles) {
    offerUndo = true;
    const struct {
        const char* what;
        const char* mask;
        int startMode;
        Answer answer;
        const char* buttons; // of the result message; empty: none shown
        bool undoAsked;
    } cases[] = {
        {"files moved, Undo pressed", "*.txt", StartNone, Answer::Undo, "OkUndo", true},
        {"files moved, OK pressed", "*.txt", StartNone, Answer::Ok, "OkUndo", false},
        {"nothing matched", "*.none", StartNone, Answer::Ok, "Ok", false},
        {"process and exit shows no result", "*.txt", StartProcessAndExit, Answer::Ok, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(in);
        fs::remove_all(out);
        test::MakeTree(in, {{"a.txt", "A"}});
        options.m_aCategories = {MakeCategory("Texts", ActionMove, out, c.mask)};
        // Process-and-exit asks nothing, so no answers are queued; otherwise Yes starts the run
        // and c.answer closes the result message.
        const bool asks = c.startMode != StartProcessAndExit;
        if (asks) {
            ui.QueueAnswer(Answer::Yes);
            ui.QueueAnswer(c.answer);
        }
        const std::size_t before = ui.Messages().size();
        const ProceedResult result = Proceed(c.startMode);
        EXPECT_EQ(result.undoAsked, c.undoAsked);
        // A journal run number is set even when nothing matched or no result is shown.
        EXPECT_GT(result.journalRun, 0);
        const std::vector<Message> messages(ui.Messages().begin() + static_cast<std::ptrdiff_t>(before),
                                            ui.Messages().end());
        // Message 0 is the start question and message 1 the result; OkUndo appears only when a
        // file was moved.
        EXPECT_EQ(asks ? std::string(test::ToString(messages.at(1).buttons)) : "", c.buttons);
        EXPECT_EQ(messages.size(), asks ? 2U : 0U);
    }
}

TEST_F(DriverTest, EmptyCategoryListStillLogsTheSession) {
    options.m_bLogging = 1;
    ui.QueueAnswer(Answer::Yes);
    EXPECT_EQ(Brief(Proceed(StartNone)), std::make_pair(ProceedOutcome::Completed, 0));
    // With no categories the bar range is 0 to 0.
    EXPECT_EQ(ui.Calls("SetBarRange"), Lines{"SetBarRange(0, 0)"});
    // The header and footer are still written, with only blank lines around and between them.
    EXPECT_EQ(LogLines(), (Lines{"*** Session started", "", "", "*** Session finished", ""}));
    EXPECT_EQ(Texts().back(), "Total result: Rearrangement process completed successfully");
}

// Two of five categories fail: each failure message, then the category's
// name, then the total; the process-and-exit mode shows none of them.
TEST_F(DriverTest, FailedCategoriesAreCountedAndReported) {
    test::MakeTree(in, {{"a.txt", "A"}});
    test::WriteFile(dir / "blocker", "x");
    // Two has action 9 and Four targets blocker/sub, while Three and Five copy into new subfolders
    // of out and succeed.
    options.m_aCategories = {MakeCategory("One", ActionCopy, out, "*"), MakeCategory("Two", 9, out, "*"),
                             MakeCategory("Three", ActionCopy, out + "/x", "*"),
                             MakeCategory("Four", ActionCopy, dir / "blocker/sub", "*"),
                             MakeCategory("Five", ActionCopy, out + "/y", "*")};
    for (const int mode : {StartOpenFolder, StartProcessAndExit}) {
        SCOPED_TRACE(mode);
        fs::remove_all(out);
        ui.QueueAnswer(Answer::Yes);
        const std::size_t before = ui.Messages().size();
        EXPECT_EQ(Brief(Proceed(mode)), std::make_pair(ProceedOutcome::Completed, 2));
        // Two's message names out/a[1].txt: One has already copied a.txt into out, so the next
        // target gets the bracketed name.
        const Lines reported{"Unknown action for category \n" + out + "/a[1].txt",
                             "Rearrangement process failed for category: Two",
                             "Failed to create \n" + (dir / "blocker/sub"),
                             "Rearrangement process failed for category: Four",
                             "Total result: Rearrangement process failed for 2 category(ies)"};
        if (mode == StartProcessAndExit) {
            EXPECT_EQ(ui.Messages().size(), before);
            EXPECT_EQ(quiet, reported);
        } else {
            const Lines texts = Texts();
            // This skips the messages of earlier iterations and the start question.
            EXPECT_EQ(Lines(texts.begin() + static_cast<std::ptrdiff_t>(before) + 1, texts.end()), reported);
        }
        // The UI's call list spans both iterations of five categories each, so it holds 5 after
        // the first run and 10 after the second.
        EXPECT_EQ(ui.Calls("AdvanceBar").size(), mode == StartProcessAndExit ? 10u : 5u);
        // A failed category does not stop the categories after it.
        EXPECT_TRUE(fs::exists(out + "/y/a.txt"));
    }
}

TEST_F(DriverTest, CancelEndsTheRunButTheLogIsClosed) {
    test::MakeTree(in, {{"a.txt", "A"}, {"b.txt", "B"}});
    options.m_bLogging = 1;
    // Broken has action 7 and fails, Copy is cancelled during its run, and Never must not start.
    options.m_aCategories = {MakeCategory("Broken", 7, out, "a.txt"),
                             MakeCategory("Copy", ActionCopy, out + "/c", "*.txt"),
                             MakeCategory("Never", ActionCopy, out + "/n", "*")};
    // Cancel as soon as the first file has been copied.
    ui.OnPoll([&](int) {
        // Called at each poll; once Copy has written either file, cancel is requested.
        if (fs::exists(out + "/c/a.txt") || fs::exists(out + "/c/b.txt")) {
            ui.RequestCancel();
        }
    });
    // The outcome is Cancelled, and Broken still counts as one failure.
    EXPECT_EQ(Brief(Proceed(StartProcessAndExit)), std::make_pair(ProceedOutcome::Cancelled, 1));
    EXPECT_FALSE(fs::exists(out + "/n"));
    // Only Broken advanced the bar, because Copy was cancelled before it finished.
    EXPECT_EQ(ui.Calls("AdvanceBar").size(), 1u);
    EXPECT_EQ(quiet.back(), "Total result: Rearrangement process failed for 1 category(ies)");
    const Lines lines = LogLines();
    ASSERT_GE(lines.size(), 4u);
    // The abort line comes before a blank line, the footer and a final blank line.
    EXPECT_EQ(lines[lines.size() - 4], "Process aborted by user");
    EXPECT_EQ(lines[lines.size() - 2], "*** Session finished");
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("COPY"); }),
        1);

    // Without a failure a cancelled run reports no total.
    options.m_aCategories.erase(options.m_aCategories.begin());
    fs::remove_all(out);
    quiet.clear();
    ui.OnPoll(nullptr);
    // This cancels at the first poll instead of waiting for a copied file.
    ui.CancelAtPoll(1);
    EXPECT_EQ(Brief(Proceed(StartProcessAndExit)), std::make_pair(ProceedOutcome::Cancelled, 0));
    // Only the abort message reaches the quiet hook.
    EXPECT_EQ(quiet, Lines{"Process aborted by user"});
}

} // namespace
} // namespace svo
