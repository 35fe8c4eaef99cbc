/*
 * Tests the recording test double for the UI. It logs each call as text, keeps the state a real
 * window would show, scripts cancel requests by poll number, and answers questions from a queue.
 * Each test drives one part and checks both the shown state and the recorded calls.
 */
#include "support/RecordingUi.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace svo {
namespace {

using Calls = std::vector<std::string>;

TEST(RecordingUiTest, CancelIsReportedOnceAtTheScriptedPoll) {
    test::RecordingUi ui;
    // A pending cancel is a flag, not a count. The first take reports it and clears it.
    ui.RequestCancel();
    ui.RequestCancel(); // two clicks before a poll are one request
    EXPECT_TRUE(ui.TakeCancelRequest());
    EXPECT_FALSE(ui.TakeCancelRequest());
    // The count starts at this call: the second poll after it, overall poll 4, reports the cancel.
    // OnPoll receives the overall number of each later poll.
    ui.CancelAtPoll(2);
    std::vector<int> seen;
    ui.OnPoll([&](int poll) { seen.push_back(poll); });
    EXPECT_FALSE(ui.TakeCancelRequest());
    EXPECT_TRUE(ui.TakeCancelRequest());
    EXPECT_FALSE(ui.TakeCancelRequest());
    EXPECT_EQ(seen, (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(ui.Polls(), 5);
    EXPECT_EQ(
        ui.Calls("TakeCancelRequest"),
        (Calls{"TakeCancelRequest() -> true", "TakeCancelRequest() -> false", "TakeCancelRequest() -> false",
               "TakeCancelRequest() -> true", "TakeCancelRequest() -> false"}));
}

TEST(RecordingUiTest, FileBarIgnoresPositionsWhileHidden) {
    test::RecordingUi ui;
    // A position set before ShowFileBar is dropped. ShowFileBar(0, 0) hides the bar again, after
    // which positions are dropped and the last shown one, 40, remains.
    ui.SetFileBarPosition(40);
    EXPECT_FALSE(ui.Shown().fileBarVisible);
    EXPECT_EQ(ui.Shown().fileBarPosition, 0);
    ui.ShowFileBar(0, 100);
    ui.SetFileBarPosition(40);
    EXPECT_TRUE(ui.Shown().fileBarVisible);
    EXPECT_EQ(ui.Shown().fileBarPosition, 40);
    ui.ShowFileBar(0, 0);
    ui.SetFileBarPosition(70);
    EXPECT_FALSE(ui.Shown().fileBarVisible);
    EXPECT_EQ(ui.Shown().fileBarPosition, 40);
}

TEST(RecordingUiTest, OverallBarAndTextsFollowTheDriversCalls) {
    test::RecordingUi ui;
    ui.SetBarRange(0, 2);
    ui.SetBarStep(1);
    ui.SetBarPosition(0);
    ui.SetStatusText(" ");
    ui.SetCaption("Music");
    ui.AdvanceBar();
    ui.AdvanceBar();
    ui.AdvanceBar(); // stops at the upper bound
    EXPECT_EQ(ui.Shown().barPosition, 2);
    EXPECT_EQ(ui.Shown().caption, "Music");
    // Calls() with no name lists every call in order, each with its arguments formatted.
    EXPECT_EQ(ui.Calls(),
              (Calls{"SetBarRange(0, 2)", "SetBarStep(1)", "SetBarPosition(0)", "SetStatusText( )",
                     "SetCaption(Music)", "AdvanceBar()", "AdvanceBar()", "AdvanceBar()"}));
}

TEST(RecordingUiTest, AnswersQueuedThenLikeEnter) {
    test::RecordingUi ui;
    // One queued No answers the first question. Later questions get the message's default answer,
    // which is Yes when none is named and Ok for an Ok box.
    ui.QueueAnswer(Answer::No);
    EXPECT_EQ(ui.Ask({"Overwrite?", Buttons::YesNo}), Answer::No);
    EXPECT_EQ(ui.Ask({"Continue?", Buttons::YesNo, Icon::Warning}), Answer::Yes);
    EXPECT_EQ(ui.Ask({"Start the process?", Buttons::YesNo, Icon::Question, Answer::No}), Answer::No);
    EXPECT_EQ(ui.Ask({"Done", Buttons::Ok, Icon::Information}), Answer::Ok);
    // The log records the effective icon, so the first Yes/No question shows Question although
    // none was named.
    EXPECT_EQ(ui.Calls(),
              (Calls{"Ask(YesNo, Question, Overwrite?) -> No", "Ask(YesNo, Warning, Continue?) -> Yes",
                     "Ask(YesNo, Question, Start the process?) -> No", "Ask(Ok, Information, Done) -> Ok"}));
    ASSERT_EQ(ui.Messages().size(), 4u);
    EXPECT_EQ(ui.Messages()[2].defaultAnswer, Answer::No);
}

} // namespace
} // namespace svo
