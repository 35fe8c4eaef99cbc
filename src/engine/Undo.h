#pragma once

// Taking a run back from its journal, newest operation first. Undo never
// destroys: a file changed after the run, a path taken again or a trashed
// file no longer in the trash is reported and left alone. Each step stores
// its result, so an undo that was killed finishes when started again,
// without losing or duplicating a file.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace svo {

class CJournal;
class IProgress;

enum class UndoOutcome {
    Restored,    // taken back now (in a dry run: would be)
    AlreadyDone, // found already taken back
    Left,        // reported and left alone
    NotUndoable, // deleted for good
};

struct UndoStep {
    std::int32_t action = 0; // the journal's action
    std::string what;        // the file or folder as it is after the run
    std::string to;          // where it goes back to (empty for a removed copy or folder)
    UndoOutcome outcome = UndoOutcome::Restored;
    std::string reason; // why it was left

    bool operator==(const UndoStep&) const = default;
};

struct UndoReport {
    std::int64_t run = 0;
    std::vector<UndoStep> steps;
    // Stopped by Cancel before the last step: what is done stays done, and
    // the run is still there to undo.
    bool cancelled = false;
    // Whether everything came back.
    [[nodiscard]] bool Complete() const;
};

enum class UndoResult {
    Done,          // the run was taken back (see the report for what was left)
    NothingToUndo, // every run is undone already, or there is none
    UnknownRun,
};

// Undoes the named run, or the newest run not yet undone. A dry run checks
// every step and changes nothing. With a progress window, each operation
// shows its file and a Cancel between two operations stops the undo.
UndoResult UndoRun(CJournal& journal, std::optional<std::int64_t> run, bool dryRun, UndoReport& report,
                   IProgress* progress = nullptr);

// The result of an undo in a few lines: the counts, and what was left and why.
[[nodiscard]] std::string DescribeUndoResult(const UndoReport& report);

// One line for the step, as the console prints it.
[[nodiscard]] std::string DescribeUndoStep(const UndoStep& step, bool dryRun);

} // namespace svo
