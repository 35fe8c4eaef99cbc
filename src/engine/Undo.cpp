#include "engine/Undo.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

#include "engine/ActivityLog.h"
#include "engine/Category.h"
#include "engine/FileOps.h"
#include "engine/Journal.h"
#include "engine/PrintablePath.h"
#include "engine/Progress.h"
#include "platform/Copy.h"
#include "platform/Directory.h"
#include "platform/File.h"

namespace svo {

namespace {

using platform::FileStamp;

std::optional<FileStamp> StampOf(const std::string& path) {
    FileStamp stamp;
    if (!platform::GetFileStamp(path, stamp)) {
        return std::nullopt;
    }
    return stamp;
}

// Whether the file at path is the recorded one: the same file, or (after a
// copy across file systems) the same size and time.
bool Matches(const std::optional<FileStamp>& now, const std::optional<FileStamp>& recorded) {
    return now && recorded && now->SameContent(*recorded);
}

struct Outcome {
    UndoOutcome outcome = UndoOutcome::Restored;
    std::string reason;
};

Outcome Left(std::string reason) {
    return {UndoOutcome::Left, std::move(reason)};
}

// Where a move that the run did not live to mark done put its file: the
// planned target, or the numbered name the rename took because the planned
// one was taken; found by the identity the intent recorded.
std::optional<std::string> FindMoved(const JournalOperation& op) {
    if (op.action != ActionMove || op.trashed || !op.stamp || platform::EntryExists(op.source)) {
        return std::nullopt;
    }
    const auto moved = [&op](const std::string& path) {
        const std::optional<FileStamp> now = StampOf(path);
        return now && now->id == op.stamp->id && now->SameContent(*op.stamp);
    };
    if (moved(op.target)) {
        return op.target;
    }
    // The names a rename takes in turn, up to the first that is free.
    std::optional<std::string> found;
    std::string path = op.target;
    const bool stopped = NextFreeName(path, [&](const std::string& candidate) {
        if (moved(candidate)) {
            found = candidate;
            return false;
        }
        return platform::EntryExists(candidate);
    });
    return stopped ? found : std::nullopt;
}

class CUndoer {
public:
    CUndoer(CJournal& journal, std::int64_t run, bool dryRun, UndoReport& report)
        : m_journal(journal), m_nRun(run), m_bDry(dryRun), m_report(report) {}

    void Undo(const JournalOperation& recorded);

private:
    // Puts the file at from back at to without replacing anything: a rename,
    // or across file systems a copy that then removes from.
    Outcome PutBack(const std::string& from, const std::string& to) const;
    // Takes a file out of the trash back to its path.
    Outcome FromTrash(const platform::TrashedFile& trashed, const std::string& to,
                      const std::optional<FileStamp>& stamp) const;
    // Removes the file the run made at path if it is still that file.
    Outcome RemoveCopy(const std::string& path, const std::optional<FileStamp>& stamp) const;
    Outcome MoveBack(const JournalOperation& op) const;
    Outcome Interrupted(const JournalOperation& op) const;
    Outcome Main(const JournalOperation& op) const;
    void Record(const JournalOperation& op, std::string what, std::string to, const Outcome& outcome);

    CJournal& m_journal;
    std::int64_t m_nRun;
    bool m_bDry;
    UndoReport& m_report;
};

Outcome CUndoer::PutBack(const std::string& from, const std::string& to) const {
    if (platform::EntryExists(to)) {
        return Left("the path is taken: " + PrintablePath(to));
    }
    if (m_bDry) {
        return {};
    }
    int error = 0;
    if (platform::RenameFile(from, to, false, error)) {
        return {};
    }
    if (error == EEXIST) {
        return Left("the path is taken: " + PrintablePath(to));
    }
    if (error != EXDEV) {
        return Left(platform::ErrorText(error));
    }
    platform::CopyOptions options;
    options.flushToDisk = true;
    options.replaceExisting = false;
    const platform::CopyResult copied = platform::CopyFileWithProgress(from, to, {}, options);
    if (!copied.ok()) {
        return Left(copied.error == EEXIST ? "the path is taken: " + PrintablePath(to)
                                           : platform::ErrorText(copied.error));
    }
    // The file is whole at its place; only now does the other go.
    platform::DeleteFile(from, error);
    return {};
}

Outcome CUndoer::FromTrash(const platform::TrashedFile& trashed, const std::string& to,
                           const std::optional<FileStamp>& stamp) const {
    int error = 0;
    if (!platform::EntryExists(trashed.file)) {
        // Restored before (an undo that was stopped), or taken out by hand.
        if (Matches(StampOf(to), stamp)) {
            if (!m_bDry) {
                platform::DeleteFile(trashed.info, error);
            }
            return {UndoOutcome::AlreadyDone, {}};
        }
        return Left("no longer in the trash: " + PrintablePath(trashed.file));
    }
    Outcome outcome = PutBack(trashed.file, to);
    if (outcome.outcome == UndoOutcome::Restored && !m_bDry) {
        platform::DeleteFile(trashed.info, error);
    }
    return outcome;
}

Outcome CUndoer::RemoveCopy(const std::string& path, const std::optional<FileStamp>& stamp) const {
    const std::optional<FileStamp> now = StampOf(path);
    if (!now) {
        return {UndoOutcome::AlreadyDone, {}};
    }
    if (!stamp || *now != *stamp) {
        return Left("changed after the run: " + PrintablePath(path));
    }
    int error = 0;
    if (!m_bDry && !platform::DeleteFile(path, error)) {
        return Left(platform::ErrorText(error));
    }
    return {};
}

Outcome CUndoer::MoveBack(const JournalOperation& op) const {
    const std::optional<FileStamp> now = StampOf(op.target);
    const bool sourceBack = Matches(StampOf(op.source), op.stamp);
    if (!now) {
        return sourceBack ? Outcome{UndoOutcome::AlreadyDone, {}}
                          : Left("the moved file is gone: " + PrintablePath(op.target));
    }
    if (!Matches(now, op.stamp)) {
        return Left("changed after the run: " + PrintablePath(op.target));
    }
    if (sourceBack) {
        // Copied back across file systems before a stop: the moved file goes.
        int error = 0;
        if (!m_bDry) {
            platform::DeleteFile(op.target, error);
        }
        return {};
    }
    return PutBack(op.target, op.source);
}

Outcome CUndoer::Interrupted(const JournalOperation& op) const {
    // The run stopped during this operation. Where nothing happened yet there
    // is nothing to take back; anything else is for the user to look at.
    const bool sourceThere = platform::EntryExists(op.source);
    if (sourceThere && (op.action == ActionDelete || !platform::EntryExists(op.target))) {
        return {UndoOutcome::AlreadyDone, {}};
    }
    return Left("the run stopped during this operation");
}

Outcome CUndoer::Main(const JournalOperation& op) const {
    if (op.state == OpState::Intent) {
        return Interrupted(op);
    }
    if (op.state == OpState::Failed) {
        return {UndoOutcome::AlreadyDone, {}};
    }
    switch (op.action) {
    case ActionCopy:
        if (op.overwrites && !op.replaced) {
            // Without it the name would be empty: the copy is all there is.
            return {UndoOutcome::NotUndoable, "it replaced a file for good; the copy stays"};
        }
        return RemoveCopy(op.target, op.stamp);
    case ActionMove:
        if (op.trashed) {
            // The trash holds the original; the target is a copy of it.
            const Outcome original = FromTrash(*op.trashed, op.source, op.stamp);
            if (original.outcome == UndoOutcome::Left) {
                // Emptied from the trash: the target is the one left to bring back.
                return platform::EntryExists(op.trashed->file) ? original : MoveBack(op);
            }
            const Outcome copy = RemoveCopy(op.target, op.stamp);
            return copy.outcome == UndoOutcome::Left ? copy : original;
        }
        return MoveBack(op);
    case ActionDelete:
        if (!op.trashed) {
            return {UndoOutcome::NotUndoable, "deleted for good"};
        }
        return FromTrash(*op.trashed, op.source, op.stamp);
    case kJournalFolder: {
        if (!platform::IsDirectory(op.target)) {
            return {UndoOutcome::AlreadyDone, {}};
        }
        int error = 0;
        if (m_bDry) {
            return {};
        }
        return platform::RemoveEmptyFolder(op.target, error) ? Outcome{}
                                                             : Left("not empty: " + PrintablePath(op.target));
    }
    default:
        return Left("unknown action");
    }
}

void CUndoer::Record(const JournalOperation& op, std::string what, std::string to, const Outcome& outcome) {
    if (outcome.outcome != UndoOutcome::AlreadyDone || op.state == OpState::Done) {
        m_report.steps.push_back(
            {op.action, std::move(what), std::move(to), outcome.outcome, outcome.reason});
    }
}

void CUndoer::Undo(const JournalOperation& recorded) {
    JournalOperation op = recorded;
    if (op.state == OpState::Intent) {
        // Results are journaled a few operations at a time: a move found
        // done is taken back like one marked so.
        if (std::optional<std::string> at = FindMoved(op)) {
            op.state = OpState::Done;
            op.target = std::move(*at);
        }
    }
    if (op.state == OpState::Undone || (op.state == OpState::Failed && !op.replaced)) {
        return;
    }
    // The file an overwrite replaced comes back to the target once the new
    // one is gone; when it is back already, so is everything before it.
    const bool replacedBack = op.replaced && !platform::EntryExists(op.replaced->file) &&
                              Matches(StampOf(op.target), op.replacedStamp);
    Outcome main = replacedBack ? Outcome{UndoOutcome::AlreadyDone, {}} : Main(op);
    if (op.action == ActionCopy || op.action == kJournalFolder) {
        Record(op, op.target, {}, main);
    } else if (op.action == ActionDelete) {
        Record(op, op.trashed ? op.trashed->file : op.source, op.trashed ? op.source : std::string(), main);
    } else {
        Record(op, op.target, op.source, main);
    }
    Outcome worst = main;
    if (op.action == ActionMove && op.overwrites && !op.replaced && op.state == OpState::Done) {
        Record(op, op.target, {}, {UndoOutcome::NotUndoable, "the file the move replaced is gone for good"});
    }
    if (op.replaced && main.outcome != UndoOutcome::Left) {
        const bool targetFree =
            m_bDry ? main.outcome == UndoOutcome::Restored || !platform::EntryExists(op.target)
                   : !platform::EntryExists(op.target);
        Outcome replaced = replacedBack ? Outcome{UndoOutcome::AlreadyDone, {}}
                           : targetFree ? FromTrash(*op.replaced, op.target, op.replacedStamp)
                                        : Left("the path is taken: " + PrintablePath(op.target));
        JournalOperation shown = op;
        shown.state = OpState::Done;
        Record(shown, op.replaced->file, op.target, replaced);
        if (replaced.outcome == UndoOutcome::Left) {
            worst = replaced;
        }
    }
    if (m_bDry) {
        return;
    }
    if (worst.outcome == UndoOutcome::Left) {
        m_journal.SetState(m_nRun, op.seq, OpState::Left, worst.reason);
    } else if (worst.outcome != UndoOutcome::NotUndoable) {
        m_journal.SetState(m_nRun, op.seq, OpState::Undone, {});
    }
}

const char* ActionWord(std::int32_t action) {
    if (action == kJournalFolder) {
        return "FOLDER";
    }
    const char* word = logline::ActionWord(action);
    return word ? word : "?";
}

} // namespace

bool UndoReport::Complete() const {
    return !cancelled && std::none_of(steps.begin(), steps.end(), [](const UndoStep& step) {
        return step.outcome == UndoOutcome::Left || step.outcome == UndoOutcome::NotUndoable;
    });
}

UndoResult UndoRun(CJournal& journal, std::optional<std::int64_t> run, bool dryRun, UndoReport& report,
                   IProgress* progress) {
    report = {};
    std::optional<JournalRun> found = run ? journal.Run(*run) : journal.LastNotUndone();
    if (!found) {
        return run ? UndoResult::UnknownRun : UndoResult::NothingToUndo;
    }
    report.run = found->id;
    std::vector<JournalOperation> ops = journal.Operations(found->id);
    // Newest first, the folders last: a folder is made before the file that
    // goes into it, and may have taken files of later operations too.
    std::reverse(ops.begin(), ops.end());
    std::stable_partition(ops.begin(), ops.end(),
                          [](const JournalOperation& op) { return op.action != kJournalFolder; });
    CUndoer undoer(journal, found->id, dryRun, report);
    if (progress != nullptr) {
        progress->ShowFileBar(0, 0);
        progress->SetBarRange(0, static_cast<int>(std::min<std::size_t>(ops.size(), 65535)));
        progress->SetBarStep(1);
        progress->SetBarPosition(0);
    }
    for (const JournalOperation& op : ops) {
        if (progress != nullptr) {
            // Each step stores its result, so stopping between two leaves a
            // run that a later undo finishes.
            if (progress->TakeCancelRequest()) {
                report.cancelled = true;
                return UndoResult::Done;
            }
            progress->SetStatusText(PrintablePath(op.target.empty() ? op.source : op.target));
        }
        undoer.Undo(op);
        if (progress != nullptr) {
            progress->AdvanceBar();
        }
    }
    if (!dryRun) {
        journal.MarkUndone(found->id);
    }
    return UndoResult::Done;
}

std::string DescribeUndoStep(const UndoStep& step, bool dryRun) {
    std::string line = std::string("UNDO ") + ActionWord(step.action) + ", ";
    switch (step.outcome) {
    case UndoOutcome::Restored:
        line += dryRun ? "WOULD " : "OK ";
        break;
    case UndoOutcome::AlreadyDone:
        line += "ALREADY DONE ";
        break;
    case UndoOutcome::Left:
        line += "LEFT ";
        break;
    case UndoOutcome::NotUndoable:
        line += "NOT UNDOABLE ";
        break;
    }
    line += PrintablePath(step.what);
    if (!step.to.empty()) {
        line += " => " + PrintablePath(step.to);
    } else if (step.outcome == UndoOutcome::Restored) {
        line += " (removed)";
    }
    if (!step.reason.empty()) {
        line += " (" + step.reason + ")";
    }
    return line;
}

std::string DescribeUndoResult(const UndoReport& report) {
    int back = 0;
    std::vector<const UndoStep*> left;
    for (const UndoStep& step : report.steps) {
        if (step.outcome == UndoOutcome::Restored || step.outcome == UndoOutcome::AlreadyDone) {
            ++back;
        } else {
            left.push_back(&step);
        }
    }
    const std::string run = "run " + std::to_string(report.run);
    std::string text;
    if (report.cancelled) {
        text = "The undo of " + run + " was cancelled after " + std::to_string(back) +
               " operations were taken back. Undo it again to finish it.";
    } else if (left.empty()) {
        text = "Everything of " + run + " was taken back (" + std::to_string(back) + " operations).";
    } else {
        text = std::to_string(back) + " operations of " + run + " were taken back, " +
               std::to_string(left.size()) + " left:";
    }
    // A long list would make a box taller than the screen.
    constexpr std::size_t kShown = 20;
    for (std::size_t i = 0; i < left.size() && i < kShown; ++i) {
        text += "\n" + DescribeUndoStep(*left[i], false);
    }
    if (left.size() > kShown) {
        text += "\n... and " + std::to_string(left.size() - kShown) + " more";
    }
    return text;
}

} // namespace svo
