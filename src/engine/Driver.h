#pragma once

// The run driver: one press of Proceed, or one command-line run. It checks
// the folder, asks for confirmation, keeps the progress window and the
// activity log for the run, applies every enabled category in order and
// reports the totals. The GUI and the console share it; the start mode
// decides which of its questions and messages are shown.

#include <cstdint>
#include <functional>
#include <string>

#include "engine/DryRun.h"
#include "engine/Prompt.h"
#include "engine/Run.h"

namespace svo {

class COptions;
class IProgress;

enum class ProceedOutcome {
    FolderEmpty,   // nothing to process; nothing done
    FolderMissing, // the folder is not there or not a folder; nothing done
    Declined,      // "Start the process?" answered No; nothing done
    Completed,     // every enabled category ran (some may have failed)
    Cancelled,     // the user cancelled; the remaining categories did not run
};

struct ProceedResult {
    ProceedOutcome outcome = ProceedOutcome::Completed;
    int failures = 0;            // categories that failed
    RunStats stats;              // what happened to the files (or, in a dry run, would)
    std::int64_t journalRun = 0; // the run's id in the journal; 0 when not journaled
    bool undoAsked = false;      // the user answered the result message with Undo

    bool operator==(const ProceedResult&) const = default;
};

// Moments of a run the front end shows: the window takes the cleaned folder
// text, the progress window opens (wait cursor, main window disabled) and
// closes again.
struct ProceedHooks {
    std::function<void()> folderCleaned;
    std::function<void()> progressOpening;
    std::function<void()> progressClosed;
    // The messages a process-and-exit run does not show; may be empty.
    std::function<void(const Message& message)> quietMessage;
    // A dry run: plans the whole run and hands on every entry of the plan,
    // asks nothing, shows no message, and changes nothing on the disk (no
    // folder, no file, no log).
    bool dryRun = false;
    std::function<void(const PlanEntry& entry)> planned;
    // The result message names what happened to the files on a second line.
    bool countsInResult = false;
    // The result message of a real run that changed files offers to undo it.
    bool offerUndo = false;
};

// "1 copied, 2 moved, 0 deleted, 0 skipped, 0 failed".
[[nodiscard]] std::string FormatRunCounts(const RunStats& stats);
// The message of a run that has no journal.
[[nodiscard]] std::string JournalUnavailableMessage(const std::string& reason);

class CRunDriver {
public:
    CRunDriver(IProgress& progress, IPrompter& prompter, int startMode, ProceedHooks hooks = {})
        : m_progress(progress), m_prompter(prompter), m_nStartMode(startMode), m_hooks(std::move(hooks)) {}

    // Runs the options' folder through the options' categories. Writes the
    // cleaned folder back, and the log size limit when it was below 1; does
    // not save the configuration.
    ProceedResult OnProceed(COptions& options);

private:
    [[nodiscard]] bool Quiet() const { return m_nStartMode == StartProcessAndExit; }
    // An OK message, unless the start mode suppresses it.
    void Show(const std::string& text, Icon icon) const;
    // The run's result; true when the user asked to undo the run.
    bool ShowResult(const std::string& text, Icon icon, bool undoable) const;

    IProgress& m_progress;
    IPrompter& m_prompter;
    int m_nStartMode;
    ProceedHooks m_hooks;
};

} // namespace svo
