/*
 * Records each call as "Name(arguments)" text in m_calls and keeps a model of the progress bars,
 * caption and status in m_state that tests can inspect. Cancellation and dialog answers are
 * scripted: TakeCancelRequest counts polls, and Ask consumes queued answers.
 */
#include "support/RecordingUi.h"

#include <algorithm>

namespace svo::test {

namespace {

std::string Args(int a, int b) {
    return "(" + std::to_string(a) + ", " + std::to_string(b) + ")";
}

} // namespace

// Buttons::Ok breaks to the return after the switch, so it and any value outside the enumerators
// give "Ok".
std::string_view ToString(Buttons buttons) {
    switch (buttons) {
    case Buttons::YesNo:
        return "YesNo";
    case Buttons::OkUndo:
        return "OkUndo";
    case Buttons::Ok:
        break;
    }
    return "Ok";
}

std::string_view ToString(Icon icon) {
    switch (icon) {
    case Icon::FromButtons:
        return "FromButtons";
    case Icon::Error:
        return "Error";
    case Icon::Warning:
        return "Warning";
    case Icon::Question:
        return "Question";
    case Icon::Information:
        return "Information";
    }
    return "?";
}

std::string_view ToString(Answer answer) {
    switch (answer) {
    case Answer::Ok:
        return "Ok";
    case Answer::Yes:
        return "Yes";
    case Answer::No:
        return "No";
    case Answer::Undo:
        return "Undo";
    }
    return "?";
}

// The operation must be followed directly by '(', so "SetBarStep" matches "SetBarStep(2)" but not
// a call whose name only begins with it.
std::vector<std::string> RecordingUi::Calls(std::string_view operation) const {
    std::vector<std::string> selected;
    std::copy_if(m_calls.begin(), m_calls.end(), std::back_inserter(selected), [&](const std::string& call) {
        return call.size() > operation.size() && call.compare(0, operation.size(), operation) == 0 &&
               call[operation.size()] == '(';
    });
    return selected;
}

void RecordingUi::SetBarRange(int lower, int upper) {
    Record("SetBarRange" + Args(lower, upper));
    m_state.barLower = lower;
    m_state.barUpper = upper;
    // The upper bound is max(lower, upper) because std::clamp needs its bounds in order. For range
    // (10, 5), a position of 0 becomes 10.
    m_state.barPosition = std::clamp(m_state.barPosition, lower, std::max(lower, upper));
}

void RecordingUi::SetBarStep(int step) {
    Record("SetBarStep(" + std::to_string(step) + ")");
    m_state.barStep = step;
}

void RecordingUi::SetBarPosition(int position) {
    Record("SetBarPosition(" + std::to_string(position) + ")");
    m_state.barPosition =
        std::clamp(position, m_state.barLower, std::max(m_state.barLower, m_state.barUpper));
}

void RecordingUi::AdvanceBar() {
    Record("AdvanceBar()");
    // Only the upper bound is kept. For example, position 8 with step 5 and upper 10 gives 10.
    m_state.barPosition = std::min(m_state.barPosition + m_state.barStep, m_state.barUpper);
}

void RecordingUi::SetCaption(const std::string& text) {
    Record("SetCaption(" + text + ")");
    m_state.caption = text;
}

void RecordingUi::SetStatusText(const std::string& text) {
    Record("SetStatusText(" + text + ")");
    m_state.status = text;
}

void RecordingUi::ShowFileBar(int lower, int upper) {
    Record("ShowFileBar" + Args(lower, upper));
    // An upper of 0 hides the file bar and leaves its earlier bounds as they were.
    m_state.fileBarVisible = upper != 0;
    if (m_state.fileBarVisible) {
        m_state.fileBarLower = lower;
        m_state.fileBarUpper = upper;
    }
}

void RecordingUi::SetFileBarPosition(int position) {
    Record("SetFileBarPosition(" + std::to_string(position) + ")");
    // While the file bar is hidden, the call is recorded but the position is not stored.
    if (m_state.fileBarVisible) {
        m_state.fileBarPosition = position;
    }
}

void RecordingUi::SetFileBytes(std::uint64_t copied, std::uint64_t total) {
    Record("SetFileBytes(" + std::to_string(copied) + ", " + std::to_string(total) + ")");
}

// Polls are numbered from 1. The m_onPoll hook runs before the decision, and a pending cancel is
// reported once and then cleared.
bool RecordingUi::TakeCancelRequest() {
    const int poll = ++m_polls;
    if (m_onPoll) {
        m_onPoll(poll);
    }
    const bool cancel = m_cancelPending || poll == m_cancelAtPoll;
    m_cancelPending = false;
    Record(std::string("TakeCancelRequest() -> ") + (cancel ? "true" : "false"));
    return cancel;
}

std::vector<std::string> RecordingUi::MessageTexts() const {
    std::vector<std::string> texts;
    for (const Message& message : m_messages) {
        texts.push_back(message.text);
    }
    return texts;
}

// Queued answers are used first, in order. Without one, a Yes/No question gets No only when that
// is its default and Yes otherwise, and any other buttons get Ok.
Answer RecordingUi::Ask(const Message& message) {
    m_messages.push_back(message);
    Answer answer = Answer::Ok;
    if (!m_answers.empty()) {
        answer = m_answers.front();
        m_answers.pop_front();
    } else if (message.buttons == Buttons::YesNo) {
        answer = message.defaultAnswer == Answer::No ? Answer::No : Answer::Yes;
    }
    Record("Ask(" + std::string(ToString(message.buttons)) + ", " +
           std::string(ToString(EffectiveIcon(message))) + ", " + message.text + ") -> " +
           std::string(ToString(answer)));
    return answer;
}

} // namespace svo::test
