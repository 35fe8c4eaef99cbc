#pragma once

// One category applied to a folder (CCategory::Process and ProcessFolder):
// what a run needs, and the failure that stops a category.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Directory.h"

namespace svo {

class COptions;
class IProgress;
class IPrompter;
struct Message;

// How the program was started; decides which messages a run shows.
enum StartMode : int {
    StartNone = -1,              // ordinary start
    StartProcessAndExit = 0,     // pdq: run without the driver's questions and messages, then exit
    StartProcessAfterPrompt = 1, // pdm: run at once after "Start the process?"
    StartOpenFolder = 2,         // pd: open on the folder and wait
};

// Why a category stopped.
enum RunErrorCode : std::int32_t {
    RunErrorCreateFailed = 1,   // target folder not created, or no free numbered name
    RunErrorNoSpace = 2,        // not enough free space for the file
    RunErrorAborted = 3,        // the user cancelled
    RunErrorBadRegExp = 4,      // a regular-expression mask does not compile
    RunErrorCopyFailed = 5,     // a copy failed and the user stopped, or a moved file is missing
    RunErrorNoSystemText = 6,   // a move's copy failed without a system text
    RunErrorUnknownAction = 7,  // the action code is not copy, move or delete
    RunErrorMoveCopyFailed = 8, // a move's copy failed
};

// The failure that stops a category: thrown inside the run of one category
// and caught by CCategory::Process, never beyond.
class CMyExeption {
public:
    std::int32_t m_nCode = 0;
    std::string m_strText; // a path, a finished message, or empty

    bool operator==(const CMyExeption&) const = default;
};

// The message the user sees for a failure.
[[nodiscard]] std::string ComposeRunErrorMessage(const CMyExeption& error);

class IFileView;
class IOperationSink;
class CJournalRun;

// What a run did, file by file, for its summary.
struct RunStats {
    int copied = 0;
    int moved = 0;
    int deleted = 0;
    int skipped = 0;     // a read-only target the user would not overwrite
    int failedFiles = 0; // logged as failed (or, for a move, the source left behind)
    int failedCategories = 0;

    bool operator==(const RunStats&) const = default;
};

// Everything one run hands to the categories. The front end owns the
// progress window and the prompter; the driver owns the log.
struct RunContext {
    const COptions* options = nullptr;
    IProgress* progress = nullptr;
    IPrompter* prompter = nullptr;
    // Writes one line to the activity log; empty when there is no log.
    std::function<void(std::string_view line)> writeLog;
    int startMode = StartNone;
    // Receives the messages that a process-and-exit run does not show; may
    // be empty (the console prints them, the GUI drops them).
    std::function<void(const Message& message)> quietMessage;
    // The folder the run tidies: relative target templates start there.
    std::string rootFolder;
    // What the walk sees and what takes the planned operations: the disk and
    // the executor when empty (a real run), a view with the plan laid over
    // it and a recorder for a dry run.
    IFileView* view = nullptr;
    IOperationSink* sink = nullptr;
    // Counted when given.
    RunStats* stats = nullptr;
    // Records what the executor does, when given (never in a dry run).
    CJournalRun* journal = nullptr;

    void WriteLog(std::string_view line) const {
        if (writeLog) {
            writeLog(line);
        }
    }
    // Shows a message that the process-and-exit start mode suppresses.
    void ShowUnlessQuiet(const Message& message) const;
};

// What one pass remembers of its own doing. It walks every folder once
// (a bind mount that shows a folder again never makes it walk one twice),
// and it never sorts again what it has just sorted: the folders it created
// are not walked, and the files it put in place are not offered again.
// Later passes start afresh and see all of it.
struct PassState {
    std::set<platform::FileId> walked;
    // The folders being walked now, from the top down: of the walked ones
    // only they still list their files.
    std::vector<platform::FileId> listing;
    std::set<platform::FileId> createdFolders;
    std::set<std::string> createdFolderPaths;
    // Identities of the files put in place where the pass may still come,
    // links not followed.
    std::set<platform::FileId> placedFiles;
    // Identities of the folders files were put in, by path (nothing: not
    // found); a few, forgotten when there are many.
    std::map<std::string, std::optional<platform::FileId>> targetFolders;
};

} // namespace svo
