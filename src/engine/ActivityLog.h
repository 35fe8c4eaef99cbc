#pragma once

// The activity log "sortivo.log" in the per-user folder: a text file with
// CR LF line ends and UTF-8 text that every run with logging on adds its
// record to: a header line, one line per file that was copied, moved or
// deleted (or failed to be), the message of every failure that stopped a
// category, and a footer line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/LockedFile.h"

namespace svo {

class COptions;

inline constexpr const char* kLogFileName = "sortivo.log";
// Used when the options hold a size limit below 1 KB.
inline constexpr std::int32_t kDefaultLogLimitKB = 500;

// GetUserDataFolder(true) + "sortivo.log"; "sortivo.log" in the current
// folder when the system names no per-user folder.
[[nodiscard]] std::string GetLogPath();

// The Show action: the log's path when the file exists, to be opened with
// the desktop's default viewer; nothing when it does not, and the caller
// shows IDS_LOG_NOT_FOUND.
[[nodiscard]] std::optional<std::string> FindLogToShow();

// Local time as "2016-03-01, 09:05:07"; empty when it cannot be converted.
[[nodiscard]] std::string FormatLogTime(std::int64_t time);

// The entries of a run, one function per kind of line. Paths are full paths,
// written through PrintablePath so a name cannot break its line in two; a
// reason is the system's text for the failure.
namespace logline {
// The word a line starts with for a category's action: COPY, MOVE or DELETE;
// nothing for any other action code.
[[nodiscard]] const char* ActionWord(std::int32_t action);
[[nodiscard]] std::string CopyOk(std::string_view source, std::string_view target);
[[nodiscard]] std::string CopyFailed(std::string_view source, std::string_view target,
                                     std::string_view reason);
[[nodiscard]] std::string MoveOk(std::string_view source, std::string_view target);
// The target is complete but the source could not be deleted.
[[nodiscard]] std::string MoveNotDeleted(std::string_view source, std::string_view target,
                                         std::string_view reason);
[[nodiscard]] std::string DeleteOk(std::string_view source);
[[nodiscard]] std::string DeleteFailed(std::string_view source, std::string_view reason);
} // namespace logline

// The log while a run holds it open. A write that fails (a full disk) does
// not stop the run: the log remembers the first failure, writes nothing
// more, and the driver reports it once when the run is over.
class CActivityLog {
public:
    CActivityLog() = default;
    CActivityLog(const CActivityLog&) = delete;
    CActivityLog& operator=(const CActivityLog&) = delete;

    // For a run: when logging is on, opens the options' m_strLogPath, or
    // GetLogPath() when that is empty (after a limit below 1 was replaced
    // by 500 in the options), and writes the header. False
    // when logging is off or the file cannot be opened: the run goes on
    // without a log and nothing is shown.
    bool OpenForRun(COptions& options, std::int64_t now);
    // Writes the footer and closes; nothing when the log is not open.
    void CloseForRun(std::int64_t now);

    // Opens the file: created when missing, never truncated, locked against
    // other writers. A file shorter than the limit is appended to; at or
    // above it the run's text overwrites the file from its start, and what
    // lies beyond the new text stays. A limit below 1 KB is replaced by 500.
    bool Open(const std::string& path, std::int32_t& limitKB);
    void WriteHeader(std::int64_t now);
    void WriteFooter(std::int64_t now);
    // The text and a line end; every line feed of the text becomes CR LF.
    // False when the line could not be written.
    bool WriteLine(std::string_view text);
    void Close();

    [[nodiscard]] bool IsOpen() const { return m_file.IsOpen(); }
    [[nodiscard]] const std::string& GetPath() const { return m_strPath; }

    // Whether a write failed since Open, the system's error number of the
    // first failure, and the message for the user.
    [[nodiscard]] bool WriteFailed() const { return m_nWriteError != 0; }
    [[nodiscard]] int GetWriteError() const { return m_nWriteError; }
    [[nodiscard]] std::string GetWriteErrorMessage() const;

private:
    bool WriteText(std::string_view text, bool lineEnd);

    platform::LockedFile m_file;
    std::string m_strPath;
    int m_nWriteError = 0;
};

// Writes one entry; false, doing nothing, when there is no log (logging off
// or the file did not open), and false when the write failed.
bool WriteLogLine(CActivityLog* log, std::string_view text);

} // namespace svo
