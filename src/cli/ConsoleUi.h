#pragma once

// The console's progress display and questions. Progress goes to standard
// error as one line that is rewritten in place, only when standard error is
// a terminal. Questions are asked on the terminal; without one they get fixed
// answers that never lose or overwrite anything: a read-only target is
// skipped, a failed copy is logged and the run goes on, and "Start the
// process?" is answered No. Plain messages are printed, never waited for.

#include <chrono>
#include <cstdio>
#include <string>

#include "engine/Progress.h"
#include "engine/Prompt.h"

namespace svo::cli {

struct ConsoleStreams {
    std::FILE* err = stderr;
    int inFd = 0;
    bool errIsTerminal = false;
    bool inIsTerminal = false;
};

// Standard error and input, with whether they are terminals.
[[nodiscard]] ConsoleStreams StandardStreams();

// Ctrl-C (and a termination request) asks the run to cancel instead of
// killing the program, so the log gets its footer. A second one while the
// first is pending or honoured ends the program at once (status 3).
// Installed once.
void InstallCancelHandler();
// Reports a request since the previous call, once.
[[nodiscard]] bool TakeInterrupt();
// Whether a request is pending, without taking it.
[[nodiscard]] bool InterruptPending();

class ConsoleUi : public IProgress, public IPrompter {
public:
    explicit ConsoleUi(ConsoleStreams streams);
    ~ConsoleUi() override;
    ConsoleUi(const ConsoleUi&) = delete;
    ConsoleUi& operator=(const ConsoleUi&) = delete;

    // IProgress
    void SetBarRange(int lower, int upper) override;
    void SetBarStep(int step) override;
    void SetBarPosition(int position) override;
    void AdvanceBar() override;
    void SetCaption(const std::string& text) override;
    void SetStatusText(const std::string& text) override;
    void ShowFileBar(int lower, int upper) override;
    void SetFileBarPosition(int position) override;
    [[nodiscard]] bool TakeCancelRequest() override;

    // IPrompter
    Answer Ask(const Message& message) override;

    // Removes the progress line, so that other output starts on a clean line.
    void ClearLine();

private:
    void Draw(bool force);
    [[nodiscard]] Answer AskTerminal(const Message& message);
    [[nodiscard]] static Answer UnattendedAnswer(const Message& message);

    ConsoleStreams m_streams;
    int m_nBarLower = 0, m_nBarUpper = 0, m_nBarStep = 1, m_nBarPosition = 0;
    bool m_bFileBar = false;
    int m_nFileUpper = 100, m_nFilePosition = 0;
    std::string m_strCaption, m_strStatus;
    bool m_bLineShown = false;
    std::chrono::steady_clock::time_point m_lastDraw{};
};

} // namespace svo::cli
