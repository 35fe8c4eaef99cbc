#include "engine/Run.h"

#include <cerrno>
#include <optional>
#include <set>
#include <vector>

#include "config/Options.h"
#include "engine/ActivityLog.h"
#include "engine/Category.h"
#include "engine/FileOps.h"
#include "engine/PrintablePath.h"
#include "engine/Progress.h"
#include "engine/Prompt.h"
#include "engine/RegExp.h"
#include "engine/TargetFolder.h"
#include "engine/Wildcard.h"
#include "platform/Copy.h"
#include "platform/Directory.h"
#include "platform/File.h"
#include "platform/StringTable.h"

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
bool SameFile(const std::string& a, const std::string& b) {
    platform::FileId idA, idB;
    return platform::GetFileId(a, idA) && platform::GetFileId(b, idB) && idA == idB;
}

// What one matched file needs: where it comes from and where it goes, and
// what is known of both from the checks before the action.
struct FileJob {
    std::string source;
    std::string target; // becomes the name the file finally took
    std::uint64_t size = 0;
    bool link = false;           // the source is a symbolic link, handled as one
    bool overwrites = false;     // an existing file is to be overwritten
    bool targetIsSource = false; // ... and it is the source itself
};

enum class Transfer { Failed, Copied, Renamed };

// How many times a move looks for another free name when the one it chose
// is taken at the moment of the rename (another program writing there).
constexpr int kRenameRetries = 100;

// The actions on one matched file.
class Pass {
public:
    explicit Pass(const RunContext& context) : m_ctx(context) {}

    void Delete(const std::string& source) const;
    // True when the file was copied or moved to job.target.
    bool Copy(FileJob& job) const;
    bool Move(FileJob& job) const;

private:
    // The read-only question for an existing target; false: skip the file.
    bool MayOverwrite(const FileJob& job) const;
    // Copies (or for a move, renames) with the per-file bar shown; throws
    // when the user cancelled.
    Transfer CopyShowingProgress(FileJob& job, bool forMove) const;
    enum class Rename { Done, Failed, OtherVolume };
    // A move inside one file system: the file is renamed, no data copied.
    // Without overwrite a name taken meanwhile gives way to the next free one.
    Rename RenameInPlace(FileJob& job, CopyProgressData& data) const;
    bool DeleteSource(const std::string& source) const;

    const RunContext& m_ctx;
};

bool Pass::MayOverwrite(const FileJob& job) const {
    if (!job.overwrites || !IsReadOnlyFile(job.target)) {
        return true;
    }
    const Message question{FormatString(StringId::IDS_READONLY_OVERWRITE, PrintablePath(job.target)),
                           Buttons::YesNo, Icon::Question};
    if (m_ctx.prompter->Ask(question) != Answer::Yes) {
        return false;
    }
    ClearReadOnly(job.target);
    return true;
}

bool Pass::DeleteSource(const std::string& source) const {
    if (m_ctx.options->m_bRecycleBin) {
        return DeleteToRecycleBin(source) == 0;
    }
    int error = 0;
    return platform::DeleteFile(source, error);
}

Pass::Rename Pass::RenameInPlace(FileJob& job, CopyProgressData& data) const {
    // A Cancel that is already waiting stops the move before anything changes.
    if (CopyProgressRoutine(job.size, 0, data) == CopyProgressAnswer::Cancel) {
        return Rename::Failed;
    }
    const bool replace = m_ctx.options->m_bOverwrite != 0;
    int error = 0;
    for (int attempt = 0; attempt <= kRenameRetries; ++attempt) {
        if (platform::RenameFile(job.source, job.target, replace, error)) {
            return Rename::Done;
        }
        // Only another file system makes the copy do the move; any other
        // failure is the move's own.
        if (error == EXDEV) {
            return Rename::OtherVolume;
        }
        if (error != EEXIST || replace || !NextFreeName(job.target)) {
            break;
        }
    }
    return Rename::Failed;
}

Transfer Pass::CopyShowingProgress(FileJob& job, bool forMove) const {
    CopyProgressData data;
    data.dialog = m_ctx.progress;
    data.aborted = false;
    m_ctx.progress->ShowFileBar(0, 100);
    // With the trash in use the source must go there, so a move copies; a
    // target that is the source itself goes to the copy, which refuses it. A
    // link is made anew at the target, so that a relative one still leads to
    // its file.
    const bool rename = forMove && !m_ctx.options->m_bRecycleBin && !job.targetIsSource && !job.link;
    const Rename renamed = rename ? RenameInPlace(job, data) : Rename::OtherVolume;
    Transfer result = Transfer::Failed;
    if (renamed == Rename::Done) {
        result = Transfer::Renamed;
    } else if (renamed == Rename::OtherVolume && !data.aborted) {
        const NameConflict conflict =
            m_ctx.options->m_bOverwrite ? NameConflict::Replace : NameConflict::NextFreeName;
        if (std::optional<std::string> taken =
                CopyWithProgress(job.source, job.target, data, conflict, forMove)) {
            job.target = std::move(*taken);
            result = Transfer::Copied;
        }
    }
    m_ctx.progress->SetFileBarPosition(0);
    m_ctx.progress->ShowFileBar(0, 0);
    if (data.aborted) {
        Fail(RunErrorAborted);
    }
    return result;
}

bool Pass::Copy(FileJob& job) const {
    if (!MayOverwrite(job)) {
        return false;
    }
    if (CopyShowingProgress(job, false) != Transfer::Failed) {
        m_ctx.WriteLog(logline::CopyOk(job.source, job.target));
        return true;
    }
    const std::string reason = GetSystemErrorText("");
    const std::string line = logline::CopyFailed(job.source, job.target, reason);
    const Message question{FormatString(StringId::IDS_COPY_ERROR_CONTINUE, PrintablePath(job.source)),
                           Buttons::YesNo, Icon::Warning};
    if (m_ctx.prompter->Ask(question) != Answer::Yes) {
        Fail(RunErrorCopyFailed, PrintablePath(job.target));
    }
    m_ctx.WriteLog(line);
    return false;
}

bool Pass::Move(FileJob& job) const {
    if (!MayOverwrite(job)) {
        return false;
    }
    const Transfer transfer = CopyShowingProgress(job, true);
    if (transfer == Transfer::Failed) {
        // A source that is gone (another program moved it) is the file the
        // message must name; otherwise it is the target that failed.
        const bool sourceGone = !platform::EntryExists(job.source);
        const std::string reason = GetSystemErrorText(PrintablePath(sourceGone ? job.source : job.target));
        if (reason.empty()) {
            Fail(RunErrorNoSystemText);
        }
        Fail(RunErrorMoveCopyFailed, reason);
    }
    if (transfer == Transfer::Copied && !platform::EntryExists(job.target)) {
        Fail(RunErrorCopyFailed, PrintablePath(job.target));
    }
    if (transfer == Transfer::Renamed || DeleteSource(job.source)) {
        m_ctx.WriteLog(logline::MoveOk(job.source, job.target));
    } else {
        m_ctx.WriteLog(logline::MoveNotDeleted(job.source, job.target, GetSystemErrorText("")));
    }
    return true;
}

void Pass::Delete(const std::string& source) const {
    if (DeleteSource(source)) {
        m_ctx.WriteLog(logline::DeleteOk(source));
    } else {
        m_ctx.WriteLog(logline::DeleteFailed(source, GetSystemErrorText("")));
    }
}

// Remembers the identities of what a pass made, so that it leaves them be.
void Remember(std::set<platform::FileId>& ids, const std::string& path, bool followLinks) {
    platform::FileId id;
    if (followLinks ? platform::GetFileId(path, id) : platform::GetEntryId(path, id)) {
        ids.insert(id);
    }
}

bool Contains(const std::set<platform::FileId>& ids, const std::string& path, bool followLinks) {
    platform::FileId id;
    return (followLinks ? platform::GetFileId(path, id) : platform::GetEntryId(path, id)) && ids.contains(id);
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
    try {
        for (const std::string& mask : GetMaskList()) {
            PassState pass;
            Remember(pass.walked, folder, true);
            ProcessFolder(folder, mask, context, pass);
        }
    } catch (const CMyExeption& error) {
        const std::string message = ComposeRunErrorMessage(error);
        context.ShowUnlessQuiet({message, Buttons::Ok, Icon::Error});
        context.WriteLog(message);
        return error.m_nCode;
    }
    return 0;
}

void CCategory::ProcessFolder(const std::string& folder, const std::string& mask, const RunContext& context,
                              PassState& state) const {
    platform::DirEntry entry;
    if (context.options->m_bSubfolders) {
        // The subfolders as they are now. Links to folders are not followed:
        // a link can lead out of the tree being tidied, or back into it.
        std::vector<std::string> subfolders;
        for (platform::DirectoryReader reader(folder); reader.Next(entry);) {
            if (entry.kind == platform::EntryKind::Folder && !entry.link && entry.name != "." &&
                entry.name != "..") {
                subfolders.push_back(std::move(entry.name));
            }
        }
        for (const std::string& name : subfolders) {
            const std::string path = JoinPath(folder, name);
            platform::FileId id;
            if (platform::GetEntryId(path, id) && !state.createdFolders.contains(id) &&
                state.walked.insert(id).second) {
                ProcessFolder(path, mask, context, state);
            }
        }
    }

    const bool regExp = UsesRegExp();
    std::optional<CRegExp> compiled; // compiled at the first file: a folder without files never fails
    CRegExpMatch match;
    const Pass pass(context);
    for (platform::DirectoryReader reader(folder); reader.Next(entry);) {
        if (entry.kind == platform::EntryKind::File && platform::IsCopyTemporaryName(entry.name)) {
            // A copy in progress is not a file to sort; one a killed run left
            // behind is swept.
            platform::RemoveAbandonedCopyTemporary(JoinPath(folder, entry.name));
            continue;
        }
        if (!regExp && !MatchWildcard(mask, entry.name)) {
            continue;
        }
        if (context.progress->TakeCancelRequest()) {
            Fail(RunErrorAborted);
        }
        if (entry.name == "." || entry.name == "..") {
            continue;
        }
        const std::string source = JoinPath(folder, entry.name);
        context.progress->SetStatusText(PrintablePath(source));
        // Folders are walked, not handled; devices, pipes and dangling links
        // hold nothing to copy. What this pass put in place is done.
        if (entry.kind != platform::EntryKind::File || Contains(state.placedFiles, source, false)) {
            continue;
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
                continue;
            }
        }
        if (m_nAction == ActionDelete) {
            pass.Delete(source);
            continue;
        }
        FileJob job{source, {}};
        job.link = entry.link;
        std::string targetFolder;
        std::vector<std::string> created;
        const bool expanded =
            ExpandTargetFolder(*this, source, *context.options, context.rootFolder, targetFolder, &created);
        for (const std::string& made : created) {
            Remember(state.createdFolders, made, false);
        }
        if (!expanded) {
            Fail(RunErrorCreateFailed, PrintablePath(targetFolder));
        }
        job.target = JoinPath(targetFolder, parts.name + parts.extension);
        if (platform::EntryExists(job.target)) {
            job.targetIsSource = SameFile(source, job.target);
            if (context.options->m_bOverwrite) {
                job.overwrites = true;
            } else if (job.targetIsSource) {
                continue; // the file already is where this category puts it
            } else {
                if (!NextFreeName(job.target)) {
                    Fail(RunErrorCreateFailed, PrintablePath(job.target));
                }
                job.targetIsSource = false;
            }
        }
        job.size = job.link ? 0 : SourceSize(source);
        const SplitPath targetParts = SplitFilePath(job.target);
        if (!HasEnoughDiskSpace(targetParts.drive + targetParts.folder, job.size, *context.prompter)) {
            Fail(RunErrorNoSpace, PrintablePath(job.target));
        }
        bool placed = false;
        switch (m_nAction) {
        case ActionCopy:
            placed = pass.Copy(job);
            break;
        case ActionMove:
            placed = pass.Move(job);
            break;
        default:
            Fail(RunErrorUnknownAction, PrintablePath(job.target));
        }
        if (placed) {
            Remember(state.placedFiles, job.target, false);
        }
    }
}

} // namespace svo
