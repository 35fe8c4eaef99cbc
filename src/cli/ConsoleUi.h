#pragma once

// The console's progress display and questions. Progress goes to standard
// error as one line that is rewritten in place, only when standard error is
// a terminal: the share of the categories done and the count of entries
// looked at so far, the category, the entry, and for a copy that runs longer
// than a second its bytes, rate and time left. Questions are asked on the terminal; without one they get
// fixed answers that never lose or overwrite anything: a read-only target is skipped, a failed copy is logged
// and the run goes on, and "Start the process?" is answered No. Plain messages are printed, never waited for.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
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
    // What the progress line reads the time from: its redraw pace and a
    // copy's rate and time left.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit ConsoleUi(ConsoleStreams streams, Clock clock = std::chrono::steady_clock::now);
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
    void SetFileBytes(std::uint64_t copied, std::uint64_t total) override;
    [[nodiscard]] bool TakeCancelRequest() override;

    // IPrompter
    Answer Ask(const Message& message) override;

    // Removes the progress line, so that other output starts on a clean line.
    void ClearLine();

private:
    void Draw(bool force);
    [[nodiscard]] std::string FileTail(std::chrono::steady_clock::time_point now) const;
    [[nodiscard]] Answer AskTerminal(const Message& message);
    [[nodiscard]] static Answer UnattendedAnswer(const Message& message);

    ConsoleStreams m_streams;
    Clock m_clock;
    int m_nBarLower = 0, m_nBarUpper = 0, m_nBarStep = 1, m_nBarPosition = 0;
    // Entries the run has looked at: the figure that moves within a category.
    long long m_nEntries = 0;
    bool m_bFileBar = false;
    int m_nFileUpper = 100, m_nFilePosition = 0;
    std::uint64_t m_nFileCopied = 0, m_nFileTotal = 0;
    std::chrono::steady_clock::time_point m_fileStart{};
    std::string m_strCaption, m_strStatus;
    bool m_bLineShown = false;
    std::optional<std::chrono::steady_clock::time_point> m_lastDraw;
};

} // namespace svo::cli
