#pragma once

// A stand-in for the progress window and the message boxes that tests can
// script (answers, a Cancel at the n-th poll) and inspect (every call in
// order, and the state a real window would show).

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Progress.h"
#include "engine/Prompt.h"

namespace svo::test {

class RecordingUi : public IProgress, public IPrompter {
public:
    // --- Script ---
    // Answers for the next questions, in order. Without a queued answer an OK
    // box answers Ok and a Yes/No box its default button (Yes unless the
    // message names No), as if the user pressed Enter.
    void QueueAnswer(Answer answer) { m_answers.push_back(answer); }
    // The n-th TakeCancelRequest from now (1 = the next one) reports Cancel.
    void CancelAtPoll(int n) { m_cancelAtPoll = m_polls + n; }
    // A Cancel click that the next poll reports (twice is still one request).
    void RequestCancel() { m_cancelPending = true; }
    // Runs inside every poll with its number (1-based), before the answer;
    // it may call RequestCancel, look at the disk, and so on.
    void OnPoll(std::function<void(int poll)> hook) { m_onPoll = std::move(hook); }

    // --- Record ---
    // Every call as text, e.g. "SetBarRange(0, 3)", "SetCaption(Music)",
    // "TakeCancelRequest() -> true", "Ask(YesNo, Question, File ...) -> No".
    const std::vector<std::string>& Calls() const { return m_calls; }
    // Only the calls of one operation, in order.
    [[nodiscard]] std::vector<std::string> Calls(std::string_view operation) const;
    // The messages asked, as the engine passed them.
    const std::vector<Message>& Messages() const { return m_messages; }
    // Only their texts.
    [[nodiscard]] std::vector<std::string> MessageTexts() const;
    [[nodiscard]] int Polls() const { return m_polls; }
    void ClearCalls() { m_calls.clear(); }

    // --- What the window shows ---
    struct State {
        int barLower = 0, barUpper = 100, barStep = 10, barPosition = 0;
        std::string caption, status;
        bool fileBarVisible = false;
        int fileBarLower = 0, fileBarUpper = 100, fileBarPosition = 0;
    };
    const State& Shown() const { return m_state; }

    // IProgress
    void SetBarRange(int lower, int upper) override;
    void SetBarStep(int step) override;
    void SetBarPosition(int position) override;
    void AdvanceBar() override;
    void SetCaption(const std::string& text) override;
    void SetStatusText(const std::string& text) override;
    void ShowFileBar(int lower, int upper) override;
    void SetFileBarPosition(int position) override;
    void SetFileBytes(std::uint64_t copied, std::uint64_t total) override;
    [[nodiscard]] bool TakeCancelRequest() override;

    // IPrompter
    Answer Ask(const Message& message) override;

private:
    void Record(std::string call) { m_calls.push_back(std::move(call)); }

    std::vector<std::string> m_calls;
    std::vector<Message> m_messages;
    std::deque<Answer> m_answers;
    std::function<void(int)> m_onPoll;
    int m_polls = 0;
    int m_cancelAtPoll = 0;
    bool m_cancelPending = false;
    State m_state;
};

// Texts of the enums, as the recorded calls use them.
[[nodiscard]] std::string_view ToString(Buttons buttons);
[[nodiscard]] std::string_view ToString(Icon icon);
[[nodiscard]] std::string_view ToString(Answer answer);

} // namespace svo::test
