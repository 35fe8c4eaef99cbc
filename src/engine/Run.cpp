#include "engine/Run.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "config/Options.h"
#include "engine/ActivityLog.h"
#include "engine/Category.h"
#include "engine/FileOps.h"
#include "engine/Journal.h"
#include "engine/Plan.h"
#include "engine/PrintablePath.h"
#include "engine/Progress.h"
#include "engine/Prompt.h"
#include "engine/RegExp.h"
#include "engine/TargetFolder.h"
#include "engine/Wildcard.h"
#include "platform/Copy.h"
#include "platform/Directory.h"
#include "platform/Environment.h"
#include "platform/File.h"
#include "platform/StringTable.h"
#include "platform/SystemError.h"

namespace svo {

namespace {

[[noreturn]] void Fail(RunErrorCode code, std::string text = {}) {
    throw CMyExeption{code, std::move(text)};
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    std::string path = folder;
    AddTrailingBackslash(path);
    return path + name;
}

// The size for the free-space test; a file whose size cannot be read counts
// as empty, which always passes.
std::uint64_t SourceSize(const std::string& path) {
    return platform::FileSize(path).value_or(0);
}

// Whether two paths name the same file (same device and inode).
bool SameFile(IFileView& view, const std::string& a, const std::string& b) {
    platform::FileId idA, idB;
    return view.Identity(a, true, idA) && view.Identity(b, true, idB) && idA == idB;
}

bool SameFile(const std::string& a, const std::string& b) {
    platform::FileId idA, idB;
    return platform::GetFileId(a, idA) && platform::GetFileId(b, idB) && idA == idB;
}

std::string FolderOf(const std::string& path) {
    const SplitPath parts = SplitFilePath(path);
    std::string folder = parts.drive + parts.folder;
    RemoveTrailingBackslashKeepRoot(folder);
    return folder;
}

enum class Transfer { Failed, Copied, Renamed, AlreadyThere };

// How many times a move looks for another free name when the one it chose
// is taken at the moment of the rename (another program writing there).
constexpr int kRenameRetries = 100;

// How many target folders a category run remembers as there; more are rare,
// and forgetting only costs a look at the disk.
constexpr std::size_t kKnownFolders = 256;

// How many operations of one folder listing the journal is told of in one
// commit: a commit costs several operations, and a run killed leaves at most
// these few without their results.
constexpr std::size_t kLookahead = 256;

// Asks the run's question once the journal holds every result so far: an
// answer can be long in coming, and the program may be closed meanwhile.
class CSettlingPrompter final : public IPrompter {
public:
    CSettlingPrompter(IPrompter& prompter, CJournalRun& journal) : m_prompter(prompter), m_journal(journal) {}
    Answer Ask(const Message& message) override {
        m_journal.Settle();
        return m_prompter.Ask(message);
    }

private:
    IPrompter& m_prompter;
    CJournalRun& m_journal;
};

// Carries out planned operations on the disk: creates the folders, asks the
// questions, shows the progress, writes the log lines, and journals each
// operation: its intent before, its result after.
class CExecutor final : public IOperationSink {
public:
    explicit CExecutor(const RunContext& context)
        : m_ctx(context), m_prompter(*context.prompter, Journal()) {}

    bool Perform(PlannedOperation& op, std::vector<std::string>& created) override;
    void SweepAbandonedCopy(const std::string& path) override {
        platform::RemoveAbandonedCopyTemporary(path);
    }
    [[nodiscard]] bool ActsOnDisk() const override { return true; }
    [[nodiscard]] std::size_t Lookahead() const override { return kLookahead; }
    void Announce(const std::vector<PlannedOperation>& ops) override;
    // Writes the results still held, and takes back the intents of the
    // announced operations that were never started.
    void Settle();

private:
    // Creates the folders and carries the operation out.
    // done: the operation took place.
    bool Carry(PlannedOperation& op, std::vector<std::string>& created, bool& done);
    CJournalRun& Journal() const { return m_ctx.journal ? *m_ctx.journal : m_noJournal; }
    // With the trash on, the file an overwrite replaces goes there first, so
    // that the run can be undone; where it cannot, it is replaced as before.
    void TrashReplaced(const PlannedOperation& op) const;
    // True when the file is gone.
    bool Delete(const PlannedOperation& op) const;
    // True when the file was copied or moved to op.target.
    bool Copy(PlannedOperation& op);
    bool Move(PlannedOperation& op);
    // The read-only question for an existing target; false: skip the file.
    bool MayOverwrite(const PlannedOperation& op) const;
    // Whether a move tries the rename before anything else: it then needs
    // neither the file's size nor the free space unless the target is on
    // another volume.
    [[nodiscard]] bool RenamesFirst(const PlannedOperation& op) const;
    // Copies (or for a move, renames) with the per-file bar shown; throws
    // when the user cancelled or the space does not suffice.
    Transfer CopyShowingProgress(PlannedOperation& op, bool forMove);
    enum class Rename { Done, Failed, OtherVolume, AlreadyThere };
    // A move inside one file system: the file is renamed, no data copied.
    // Without overwrite a taken name gives way to the next free one.
    Rename RenameInPlace(PlannedOperation& op, CopyProgressData& data);
    // Makes the target's folder unless this run has made or found it before.
    void EnsureFolder(const std::string& folder);
    // Makes the folder tree and journals the folders it made; false when the
    // path is no folder afterwards.
    bool MakeFolder(const std::string& folder);
    // After a failure with ENOENT: whether the target's folder, which this
    // run had found, was gone and is made again, so that the operation may
    // be tried once more.
    bool FolderRestored(const PlannedOperation& op);
    enum class Space { Enough, TooLittle, TargetIsSource };
    [[nodiscard]] Space CheckSpace(PlannedOperation& op);
    bool DeleteSource(const std::string& source) const;
    void Count(int RunStats::*counter) const {
        if (m_ctx.stats) {
            ++(m_ctx.stats->*counter);
        }
    }

    const RunContext& m_ctx;
    mutable CJournalRun m_noJournal;
    mutable CSettlingPrompter m_prompter;
    std::int64_t m_nSeq = 0; // the journal's number of the operation under way
    // The journal's numbers of the announced operations not started yet.
    std::int64_t m_nNextSeq = 0;
    std::int64_t m_nLastSeq = -1;
    bool m_bRenamed = false; // the operation under way moved its file by a rename
    std::set<std::string> m_knownFolders;
    std::vector<std::string>* m_created = nullptr; // of the operation under way
};

void CExecutor::TrashReplaced(const PlannedOperation& op) const {
    platform::FileStamp stamp;
    if (!op.overwrites || op.targetIsSource || !m_ctx.options->m_bRecycleBin ||
        platform::IsDirectory(op.target) || !platform::GetFileStamp(op.target, stamp)) {
        return;
    }
    platform::TrashedFile where;
    if (DeleteToRecycleBin(op.target, &where) == 0) {
        Journal().Replaced(m_nSeq, where, stamp);
    }
}

bool CExecutor::MayOverwrite(const PlannedOperation& op) const {
    if (!op.overwrites || !IsReadOnlyFile(op.target)) {
        return true;
    }
    const Message question{FormatString(StringId::IDS_READONLY_OVERWRITE, PrintablePath(op.target)),
                           Buttons::YesNo, Icon::Question};
    if (m_prompter.Ask(question) != Answer::Yes) {
        Count(&RunStats::skipped);
        return false;
    }
    ClearReadOnly(op.target);
    return true;
}

bool CExecutor::DeleteSource(const std::string& source) const {
    if (m_ctx.options->m_bRecycleBin) {
        platform::TrashedFile where;
        if (DeleteToRecycleBin(source, &where) != 0) {
            return false;
        }
        Journal().SourceTrashed(m_nSeq, where);
        return true;
    }
    int error = 0;
    return platform::DeleteFile(source, error);
}

bool CExecutor::RenamesFirst(const PlannedOperation& op) const {
    // With the trash in use the source must go there, so a move copies; a
    // target that is the source itself goes to the copy, which refuses it. A
    // link is made anew at the target, so that a relative one still leads to
    // its file. A move that replaces a file still has its space checked
    // before the read-only question.
    return op.action == ActionMove && !m_ctx.options->m_bRecycleBin && !op.targetIsSource && !op.link &&
           !op.overwrites;
}

void CExecutor::EnsureFolder(const std::string& folder) {
    if (m_knownFolders.contains(folder)) {
        return;
    }
    if (!MakeFolder(folder)) {
        Fail(RunErrorCreateFailed, PrintablePath(folder));
    }
    if (m_knownFolders.size() >= kKnownFolders) {
        m_knownFolders.clear();
    }
    m_knownFolders.insert(folder);
}

bool CExecutor::MakeFolder(const std::string& folder) {
    const std::size_t before = m_created->size();
    const bool made = CreateFolderTree(folder, m_created);
    for (std::size_t i = before; i < m_created->size(); ++i) {
        Journal().Folder((*m_created)[i]);
    }
    // A file of that name is no folder to put files into.
    return made && platform::IsDirectory(folder);
}

bool CExecutor::FolderRestored(const PlannedOperation& op) {
    const std::string folder = FolderOf(op.target);
    if (platform::LastError() != ENOENT || m_knownFolders.erase(folder) == 0 ||
        platform::IsDirectory(folder)) {
        return false;
    }
    // When it cannot be made, the failure is the operation's.
    if (!MakeFolder(folder)) {
        return false;
    }
    m_knownFolders.insert(folder);
    return true;
}

// The free space for a copy, checked as the plan would have seen the target:
// without overwrite a taken name is first replaced by the next free one, for
// the message, and a target that is the source itself needs no space.
CExecutor::Space CExecutor::CheckSpace(PlannedOperation& op) {
    const std::uint64_t size = op.link ? 0 : SourceSize(op.source);
    if (HasEnoughDiskSpace(FolderOf(op.target), size, m_prompter, [&] { return FolderRestored(op); })) {
        return Space::Enough;
    }
    if (!m_ctx.options->m_bOverwrite && !op.renamed && platform::EntryExists(op.target)) {
        if (SameFile(op.source, op.target)) {
            return Space::TargetIsSource;
        }
        if (!NextFreeName(op.target)) {
            Fail(RunErrorCreateFailed, PrintablePath(op.target));
        }
    }
    return Space::TooLittle;
}

CExecutor::Rename CExecutor::RenameInPlace(PlannedOperation& op, CopyProgressData& data) {
    // A Cancel that is already waiting stops the move before anything changes.
    if (CopyProgressRoutine(0, 0, data) == CopyProgressAnswer::Cancel) {
        return Rename::Failed;
    }
    const bool replace = m_ctx.options->m_bOverwrite != 0;
    bool retried = false;
    int error = 0;
    for (int attempt = 0; attempt <= kRenameRetries; ++attempt) {
        if (platform::RenameFile(op.source, op.target, replace, error)) {
            return Rename::Done;
        }
        // Only another file system makes the copy do the move; any other
        // failure is the move's own.
        if (error == EXDEV) {
            return Rename::OtherVolume;
        }
        if (error == ENOENT && !std::exchange(retried, true) && FolderRestored(op)) {
            continue;
        }
        if (error != EEXIST || replace) {
            break;
        }
        // The name the plan left to the rename: the file may be there already.
        if (attempt == 0 && !op.renamed && SameFile(op.source, op.target)) {
            return Rename::AlreadyThere;
        }
        if (!NextFreeName(op.target)) {
            Fail(RunErrorCreateFailed, PrintablePath(op.target));
        }
    }
    return Rename::Failed;
}

Transfer CExecutor::CopyShowingProgress(PlannedOperation& op, bool forMove) {
    CopyProgressData data;
    data.dialog = m_ctx.progress;
    data.aborted = false;
    m_ctx.progress->ShowFileBar(0, 100);
    const bool rename = forMove && !m_ctx.options->m_bRecycleBin && !op.targetIsSource && !op.link;
    const Rename renamed = rename ? RenameInPlace(op, data) : Rename::OtherVolume;
    Transfer result = Transfer::Failed;
    bool tooLittleSpace = false;
    if (renamed == Rename::Done) {
        result = Transfer::Renamed;
        m_bRenamed = true;
    } else if (renamed == Rename::AlreadyThere) {
        result = Transfer::AlreadyThere;
    } else if (renamed == Rename::OtherVolume && !data.aborted) {
        // A move that went for the rename first has not looked at the space.
        const Space space = RenamesFirst(op) ? CheckSpace(op) : Space::Enough;
        if (space == Space::TargetIsSource) {
            result = Transfer::AlreadyThere;
        }
        tooLittleSpace = space == Space::TooLittle;
        const bool replace = m_ctx.options->m_bOverwrite != 0;
        const NameConflict conflict = replace ? NameConflict::Replace : NameConflict::NextFreeName;
        for (bool retried = false; space == Space::Enough;) {
            if (std::optional<std::string> taken =
                    CopyWithProgress(op.source, op.target, data, conflict, forMove)) {
                op.target = std::move(*taken);
                result = Transfer::Copied;
                break;
            }
            const int error = platform::LastError();
            if (error == ENOENT && !data.aborted && !std::exchange(retried, true) && FolderRestored(op)) {
                continue;
            }
            // Without overwrite the plan left the taken name to the copy:
            // the file may be there already, or every name may be taken.
            if (!replace && !op.renamed && error == EINVAL && SameFile(op.source, op.target)) {
                result = Transfer::AlreadyThere;
            } else if (!replace && !op.renamed && error == EEXIST) {
                std::string last = op.target;
                if (!NextFreeName(last)) {
                    Fail(RunErrorCreateFailed, PrintablePath(last));
                }
            }
            break;
        }
    }
    m_ctx.progress->SetFileBarPosition(0);
    m_ctx.progress->ShowFileBar(0, 0);
    if (data.aborted) {
        Fail(RunErrorAborted);
    }
    if (tooLittleSpace) {
        Fail(RunErrorNoSpace, PrintablePath(op.target));
    }
    return result;
}

bool CExecutor::Copy(PlannedOperation& op) {
    if (!MayOverwrite(op)) {
        return false;
    }
    TrashReplaced(op);
    const Transfer transfer = CopyShowingProgress(op, false);
    if (transfer == Transfer::AlreadyThere) {
        return false; // the file already is where this category puts it
    }
    if (transfer != Transfer::Failed) {
        m_ctx.WriteLog(logline::CopyOk(op.source, op.target));
        Count(&RunStats::copied);
        return true;
    }
    const std::string reason = GetSystemErrorText("");
    const std::string line = logline::CopyFailed(op.source, op.target, reason);
    const Message question{FormatString(StringId::IDS_COPY_ERROR_CONTINUE, PrintablePath(op.source)),
                           Buttons::YesNo, Icon::Warning};
    if (m_prompter.Ask(question) != Answer::Yes) {
        Fail(RunErrorCopyFailed, PrintablePath(op.target));
    }
    m_ctx.WriteLog(line);
    Count(&RunStats::failedFiles);
    return false;
}

bool CExecutor::Move(PlannedOperation& op) {
    if (!MayOverwrite(op)) {
        return false;
    }
    TrashReplaced(op);
    const Transfer transfer = CopyShowingProgress(op, true);
    if (transfer == Transfer::AlreadyThere) {
        return false; // the file already is where this category puts it
    }
    if (transfer == Transfer::Failed) {
        // A source that is gone (another program moved it) is the file the
        // message must name; otherwise it is the target that failed.
        const bool sourceGone = !platform::EntryExists(op.source);
        const std::string reason = GetSystemErrorText(PrintablePath(sourceGone ? op.source : op.target));
        if (reason.empty()) {
            Fail(RunErrorNoSystemText);
        }
        Fail(RunErrorMoveCopyFailed, reason);
    }
    if (transfer == Transfer::Copied && !platform::EntryExists(op.target)) {
        Fail(RunErrorCopyFailed, PrintablePath(op.target));
    }
    if (transfer == Transfer::Renamed || DeleteSource(op.source)) {
        m_ctx.WriteLog(logline::MoveOk(op.source, op.target));
        Count(&RunStats::moved);
    } else {
        m_ctx.WriteLog(logline::MoveNotDeleted(op.source, op.target, GetSystemErrorText("")));
        Count(&RunStats::failedFiles);
    }
    return true;
}

bool CExecutor::Delete(const PlannedOperation& op) const {
    if (DeleteSource(op.source)) {
        m_ctx.WriteLog(logline::DeleteOk(op.source));
        Count(&RunStats::deleted);
        return true;
    }
    m_ctx.WriteLog(logline::DeleteFailed(op.source, GetSystemErrorText("")));
    Count(&RunStats::failedFiles);
    return false;
}

void CExecutor::Announce(const std::vector<PlannedOperation>& ops) {
    // The intents are committed before anything changes, in one transaction
    // with the results of the operations before.
    if (m_nNextSeq > 0 && m_nNextSeq <= m_nLastSeq) {
        Settle();
    }
    m_nNextSeq = Journal().Intents(ops);
    m_nLastSeq = m_nNextSeq > 0 ? m_nNextSeq + static_cast<std::int64_t>(ops.size()) - 1 : -1;
}

void CExecutor::Settle() {
    Journal().Settle(m_nNextSeq, m_nLastSeq);
    m_nNextSeq = 0;
    m_nLastSeq = -1;
}

bool CExecutor::Perform(PlannedOperation& op, std::vector<std::string>& created) {
    if (m_nNextSeq == 0 || m_nNextSeq > m_nLastSeq) {
        Announce({op}); // performed without being announced
    }
    // An operation cut short by a failure stays an intent: it may have begun.
    m_nSeq = m_nNextSeq > 0 ? m_nNextSeq++ : 0;
    m_bRenamed = false;
    const std::string planned = op.target;
    bool done = false;
    const bool placed = Carry(op, created, done);
    const bool asPlanned = done && m_bRenamed && op.target == planned;
    Journal().Finish(m_nSeq, done, asPlanned ? std::string() : op.target, m_bRenamed);
    return placed;
}

bool CExecutor::Carry(PlannedOperation& op, std::vector<std::string>& created, bool& done) {
    if (op.action == ActionDelete) {
        done = Delete(op);
        return false;
    }
    m_created = &created;
    EnsureFolder(FolderOf(op.target));
    if (!RenamesFirst(op)) {
        const Space space = CheckSpace(op);
        if (space == Space::TargetIsSource) {
            return false;
        }
        if (space == Space::TooLittle) {
            Fail(RunErrorNoSpace, PrintablePath(op.target));
        }
    }
    switch (op.action) {
    case ActionCopy:
        return done = Copy(op);
    case ActionMove:
        return done = Move(op);
    default:
        Fail(RunErrorUnknownAction, PrintablePath(op.target));
    }
}

// Remembers the identity of what a pass made, so that it leaves it be.
void Remember(IFileView& view, std::set<platform::FileId>& ids, const std::string& path) {
    platform::FileId id;
    if (view.Identity(path, false, id)) {
        ids.insert(id);
    }
}

// Whether the pass may still come upon a file it put there: only inside the
// tree it walks, never in a folder it created, and only in a folder that
// will still list its files: one being walked now, or (with subfolders) one
// not walked yet. Files it cannot meet are not remembered, so a pass over a
// large folder keeps its memory small and need not look at them.
bool MayBeWalked(const std::string& path, const RunContext& context, PassState& state) {
    std::string prefix = context.rootFolder;
    AddTrailingBackslash(prefix);
    if (!path.starts_with(prefix)) {
        return false;
    }
    for (std::size_t slash = path.rfind('/'); slash != std::string::npos && slash >= prefix.size();
         slash = slash == 0 ? std::string::npos : path.rfind('/', slash - 1)) {
        if (state.createdFolderPaths.contains(path.substr(0, slash))) {
            return false;
        }
    }
    const std::string folder = FolderOf(path);
    auto known = state.targetFolders.find(folder);
    if (known == state.targetFolders.end()) {
        if (state.targetFolders.size() >= kKnownFolders) {
            state.targetFolders.clear();
        }
        platform::FileId id;
        const bool found = context.view->Identity(folder, true, id);
        known = state.targetFolders.emplace(folder, found ? std::optional(id) : std::nullopt).first;
    }
    if (!known->second) {
        return true;
    }
    const platform::FileId& id = *known->second;
    if (std::find(state.listing.begin(), state.listing.end(), id) != state.listing.end()) {
        return true;
    }
    return context.options->m_bSubfolders && !state.walked.contains(id);
}

bool Contains(IFileView& view, const std::set<platform::FileId>& ids, const std::string& path) {
    platform::FileId id;
    return view.Identity(path, false, id) && ids.contains(id);
}

// Announces the planned operations and performs them in order.
void PerformBatch(std::vector<PlannedOperation>& batch, const RunContext& context, PassState& state) {
    if (batch.empty()) {
        return;
    }
    IFileView& view = *context.view;
    const bool batched = context.sink->Lookahead() > 1;
    context.sink->Announce(batch);
    for (std::size_t i = 0; i < batch.size(); ++i) {
        PlannedOperation& op = batch[i];
        // Operations planned one at a time were shown when they were
        // planned; a cancel is looked for there too, and again before every
        // operation but the first planned ahead.
        if (batched) {
            if (i > 0 && context.progress->TakeCancelRequest()) {
                Fail(RunErrorAborted);
            }
            context.progress->SetStatusText(PrintablePath(op.source));
        }
        std::vector<std::string> created;
        const bool placed = context.sink->Perform(op, created);
        for (std::string& made : created) {
            Remember(view, state.createdFolders, made);
            state.createdFolderPaths.insert(std::move(made));
        }
        if (placed && MayBeWalked(op.target, context, state)) {
            Remember(view, state.placedFiles, op.target);
        }
    }
    batch.clear();
}

} // namespace

void RunContext::ShowUnlessQuiet(const Message& message) const {
    if (startMode != StartProcessAndExit) {
        prompter->Ask(message);
    } else if (quietMessage) {
        quietMessage(message);
    }
}

std::string ComposeRunErrorMessage(const CMyExeption& error) {
    const auto text = [](StringId id) { return std::string(LoadString(id)); };
    switch (error.m_nCode) {
    case RunErrorCreateFailed:
        return text(StringId::IDS_FAILED_TO_CREATE) + "\n" + error.m_strText;
    case RunErrorNoSpace:
        return text(StringId::IDS_NO_SPACE) + "\n" + error.m_strText;
    case RunErrorAborted:
        return text(StringId::IDS_ABORTED);
    case RunErrorCopyFailed:
        return text(StringId::IDS_COPY_SYSTEM_ERROR) + error.m_strText;
    case RunErrorNoSystemText:
        return text(StringId::IDS_GENERAL_SYSTEM_ERROR);
    case RunErrorUnknownAction:
        return text(StringId::IDS_UNKNOWN_ACTION) + error.m_strText;
    case RunErrorMoveCopyFailed:
        return text(StringId::IDS_MOVE_SYSTEM_ERROR) + error.m_strText;
    default: // a finished message (code 4)
        return error.m_strText;
    }
}

std::int32_t CCategory::Process(std::string folder, const RunContext& context) const {
    // A real run plans on the disk itself and carries out each operation at
    // once.
    CDiskView disk;
    CExecutor executor(context);
    RunContext run = context;
    if (!run.view) {
        run.view = &disk;
    }
    if (!run.sink) {
        run.sink = &executor;
    }
    try {
        for (const std::string& mask : GetMaskList()) {
            PassState pass;
            platform::FileId root;
            if (run.view->Identity(folder, true, root)) {
                pass.walked.insert(root);
                pass.listing.push_back(root);
            }
            ProcessFolder(folder, mask, run, pass);
        }
        executor.Settle();
    } catch (const CMyExeption& error) {
        executor.Settle();
        const std::string message = ComposeRunErrorMessage(error);
        context.ShowUnlessQuiet({message, Buttons::Ok, Icon::Error});
        context.WriteLog(message);
        if (context.stats) {
            ++context.stats->failedCategories;
        }
        return error.m_nCode;
    }
    return 0;
}

void CCategory::ProcessFolder(const std::string& folder, const std::string& mask, const RunContext& context,
                              PassState& state) const {
    IFileView& view = *context.view;
    if (context.options->m_bSubfolders) {
        // The subfolders as they are now. Links to folders are not followed:
        // a link can lead out of the tree being tidied, or back into it.
        std::vector<std::string> subfolders;
        view.List(folder, [&](platform::DirEntry& entry) {
            if (entry.kind == platform::EntryKind::Folder && !entry.link && entry.name != "." &&
                entry.name != "..") {
                subfolders.push_back(std::move(entry.name));
            }
        });
        // In name order, as the system the program comes from lists them:
        // the order decides which of two files that meet at one name gets
        // the numbered one, and a dry run must come to the same decision as
        // the real run, whose disk lists new folders in an order of its own.
        std::sort(subfolders.begin(), subfolders.end());
        for (const std::string& name : subfolders) {
            const std::string path = JoinPath(folder, name);
            platform::FileId id;
            if (view.Identity(path, false, id) && !state.createdFolders.contains(id) &&
                state.walked.insert(id).second) {
                state.listing.push_back(id);
                ProcessFolder(path, mask, context, state);
                state.listing.pop_back();
            }
        }
    }

    const bool regExp = UsesRegExp();
    std::vector<PlannedOperation> batch;
    std::optional<CRegExp> compiled; // compiled at the first file: a folder without files never fails
    CRegExpMatch match;
    view.List(folder, [&](const platform::DirEntry& entry) {
        if (entry.kind == platform::EntryKind::File && platform::IsCopyTemporaryName(entry.name)) {
            // A copy in progress is not a file to sort; one a killed run left
            // behind is swept.
            context.sink->SweepAbandonedCopy(JoinPath(folder, entry.name));
            return;
        }
        if (!regExp && !MatchWildcard(mask, entry.name)) {
            return;
        }
        if (context.progress->TakeCancelRequest()) {
            Fail(RunErrorAborted);
        }
        if (entry.name == "." || entry.name == "..") {
            return;
        }
        const std::string source = JoinPath(folder, entry.name);
        if (context.sink->Lookahead() == 1) {
            context.progress->SetStatusText(PrintablePath(source));
        }
        // Folders are walked, not handled; devices, pipes and dangling links
        // hold nothing to copy. What this pass put in place is done.
        if (entry.kind != platform::EntryKind::File ||
            (!state.placedFiles.empty() && Contains(view, state.placedFiles, source))) {
            return;
        }
        const SplitPath parts = SplitFilePath(source);
        if (regExp) {
            if (!compiled) {
                compiled.emplace();
                if (compiled->Parse(mask, false) != RegExpParseError::None) {
                    Fail(RunErrorBadRegExp, FormatString(StringId::IDS_REGEXP_INCORRECT, mask));
                }
            }
            if (!compiled->Match(parts.name + parts.extension, match)) {
                return;
            }
        }
        std::optional<PlannedOperation> op = PlanFile(source, entry.link, context);
        if (!op) {
            return;
        }
        batch.push_back(std::move(*op));
        if (batch.size() >= context.sink->Lookahead()) {
            PerformBatch(batch, context, state);
        }
    });
    PerformBatch(batch, context, state);
}

std::optional<PlannedOperation> CCategory::PlanFile(const std::string& source, bool link,
                                                    const RunContext& context) const {
    IFileView& view = *context.view;
    PlannedOperation op;
    op.category = m_strName;
    op.action = m_nAction;
    op.source = source;
    op.link = link;
    op.toTrash = context.options->m_bRecycleBin != 0;
    if (m_nAction == ActionDelete) {
        return op;
    }
    std::string targetFolder = BuildTargetFolder(*this, source, *context.options, context.rootFolder,
                                                 platform::Now(), view.ContentPath(source));
    if (targetFolder.empty()) {
        Fail(RunErrorCreateFailed);
    }
    // An executor on the disk makes the folders itself as it finds them
    // missing. (A damaged action code fails there, with the name planned.)
    const bool live = context.sink->ActsOnDisk() && (m_nAction == ActionCopy || m_nAction == ActionMove);
    for (std::string folder = targetFolder; !live && !view.Exists(folder);) {
        op.foldersToCreate.insert(op.foldersToCreate.begin(), folder);
        const std::size_t slash = folder.rfind('/');
        if (slash == std::string::npos || slash == 0) {
            break;
        }
        folder.resize(slash);
    }
    op.target = JoinPath(targetFolder, SplitFilePath(source).name + SplitFilePath(source).extension);
    // Without overwrite it also finds a taken name when it gives it; only a
    // file that already is its own target is plain from the names.
    if (live && !context.options->m_bOverwrite && op.target != source) {
        return op;
    }
    if (view.Exists(op.target)) {
        op.targetIsSource = SameFile(view, source, op.target);
        if (context.options->m_bOverwrite) {
            op.overwrites = true;
            op.asksReadOnly = view.IsReadOnly(op.target);
        } else if (op.targetIsSource) {
            return std::nullopt; // the file already is where this category puts it
        } else {
            if (!NextFreeName(op.target, [&view](const std::string& path) { return view.Exists(path); })) {
                Fail(RunErrorCreateFailed, PrintablePath(op.target));
            }
            op.renamed = true;
            op.targetIsSource = false;
        }
    }
    return op;
}

} // namespace svo
