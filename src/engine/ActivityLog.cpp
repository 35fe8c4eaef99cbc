/*
 * Builds the activity log's path and the text of its lines, and writes a run's record through a
 * locked file. OpenForRun picks the path, opens it with Open and writes the header. Each entry
 * then goes through WriteLine or WriteLogLine into WriteText, which turns line feeds into CR LF,
 * and CloseForRun writes the footer and closes. The first write or close failure is kept in
 * m_nWriteError; after it WriteText writes nothing, and GetWriteErrorMessage turns it into the
 * user's message.
 */
#include "engine/ActivityLog.h"

#include <ctime>

#include "config/Options.h"
#include "engine/Category.h"
#include "engine/PrintablePath.h"
#include "platform/File.h"
#include "platform/StringTable.h"

namespace svo {

std::string GetLogPath() {
    return GetUserDataFolder(true) + kLogFileName;
}

std::optional<std::string> FindLogToShow() {
    std::string path = GetLogPath();
    if (!platform::PathExists(path)) {
        return std::nullopt;
    }
    return path;
}

std::string FormatLogTime(std::int64_t time) {
    const auto t = static_cast<std::time_t>(time);
    std::tm local{};
    // When localtime_r cannot convert the time, the header or footer gets an empty time text
    // instead of failing.
    if (localtime_r(&t, &local) == nullptr) {
        return {};
    }
    char buffer[64];
    // strftime returns 0 when the text does not fit; this format gives 20 characters, such as
    // "2016-03-01, 09:05:07", well inside 64.
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%d, %H:%M:%S", &local);
    return std::string(buffer, n);
}

namespace logline {

// Returns nullptr, not an empty text, for an unknown code, so a caller must test the result before
// using it as text.
const char* ActionWord(std::int32_t action) {
    switch (action) {
    case ActionCopy:
        return "COPY";
    case ActionMove:
        return "MOVE";
    case ActionDelete:
        return "DELETE";
    default:
        return nullptr;
    }
}

namespace {

// Concatenates the parts in order with no separator; each line function supplies its own spaces
// and arrows.
std::string Join(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view part : parts) {
        out += part;
    }
    return out;
}

} // namespace

std::string CopyOk(std::string_view source, std::string_view target) {
    return Join({"COPY, OK ", PrintablePath(source), " => ", PrintablePath(target)});
}

std::string CopyFailed(std::string_view source, std::string_view target, std::string_view reason) {
    return Join(
        {"COPY, FAILED ", PrintablePath(source), " => ", PrintablePath(target), ", reason: ", reason});
}

std::string MoveOk(std::string_view source, std::string_view target) {
    return Join({"MOVE, OK ", PrintablePath(source), " => ", PrintablePath(target)});
}

std::string MoveNotDeleted(std::string_view source, std::string_view target, std::string_view reason) {
    return Join({"MOVE, new file created, but old file not deleted ", PrintablePath(source), " => ",
                 PrintablePath(target), ", reason:", reason});
}

std::string DeleteOk(std::string_view source) {
    return Join({"DELETE, OK ", PrintablePath(source)});
}

std::string DeleteFailed(std::string_view source, std::string_view reason) {
    return Join({"DELETE, FAILED ", PrintablePath(source), ", reason: ", reason});
}

} // namespace logline

bool CActivityLog::OpenForRun(COptions& options, std::int64_t now) {
    const std::string path = options.m_strLogPath.empty() ? GetLogPath() : options.m_strLogPath;
    // The logging flag is tested before Open, so a run with logging off touches no file at all.
    if (!options.m_bLogging || !Open(path, options.m_nLogLimitKB)) {
        return false;
    }
    WriteHeader(now);
    return true;
}

void CActivityLog::CloseForRun(std::int64_t now) {
    if (!IsOpen()) {
        return;
    }
    WriteFooter(now);
    Close();
}

bool CActivityLog::Open(const std::string& path, std::int32_t& limitKB) {
    // Releases a file left open from an earlier use; a close error recorded there is cleared by
    // the next line, so each opening starts without a failure.
    Close();
    m_strPath = path;
    m_nWriteError = 0;
    int error = 0;
    if (!m_file.Open(path, error)) {
        return false;
    }
    // Because limitKB is a reference, the caller's value changes too: a stored limit of 0 becomes
    // 500 in the options.
    if (limitKB < 1) {
        limitKB = kDefaultLogLimitKB;
    }
    // In 64 bits: a limit of 2 GB and more must not wrap around.
    const std::int64_t limit = static_cast<std::int64_t>(limitKB) * 1024;
    // Only a file below the limit is positioned at its end. Example: with 1024 KB the limit is
    // 1,048,576 bytes, so a 2,000,000-byte file is not sought and the run writes from its start. A
    // failed seek closes the file and fails Open without recording a write error.
    if (m_file.Size() < limit && !m_file.Seek(m_file.Size(), error)) {
        int ignored = 0;
        m_file.Close(ignored);
        return false;
    }
    return true;
}

void CActivityLog::WriteHeader(std::int64_t now) {
    WriteText("*** Session started at " + FormatLogTime(now) + "\n\n", false);
}

void CActivityLog::WriteFooter(std::int64_t now) {
    WriteText("\n*** Session finished at " + FormatLogTime(now) + "\n\n", false);
}

bool CActivityLog::WriteLine(std::string_view text) {
    return WriteText(text, true);
}

bool CActivityLog::WriteText(std::string_view text, bool lineEnd) {
    if (!IsOpen() || WriteFailed()) {
        return false;
    }
    // Line ends are CR LF; a CR LF already in the text stays as it is.
    std::string bytes;
    // Reserves room for the text, one CR per sixteen characters and the final CR LF; text with
    // more line feeds only makes the string grow.
    bytes.reserve(text.size() + text.size() / 16 + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Example: "a\nb\r\nc" becomes "a\r\nb\r\nc"; only the first line feed gains a CR.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            bytes += '\r';
        }
        bytes += text[i];
    }
    if (lineEnd) {
        bytes += "\r\n";
    }
    int error = 0;
    if (!m_file.Write(bytes, error)) {
        // Nothing more is written after a failure: the log stays a clean
        // record up to the failure instead of one with holes.
        m_nWriteError = error;
        return false;
    }
    return true;
}

void CActivityLog::Close() {
    int error = 0;
    // A close failure is recorded only when no write failed before, so the reported error stays
    // the first one.
    if (!m_file.Close(error) && !WriteFailed()) {
        m_nWriteError = error;
    }
}

std::string CActivityLog::GetWriteErrorMessage() const {
    if (!WriteFailed()) {
        return {};
    }
    // The formatted log-write message with the path, then the system's text for the stored error
    // number on its own line.
    return FormatString(StringId::IDS_LOG_WRITE_ERROR, PrintablePath(m_strPath)) + "\n" +
           platform::ErrorText(m_nWriteError);
}

bool WriteLogLine(CActivityLog* log, std::string_view text) {
    return log != nullptr && log->WriteLine(text);
}

} // namespace svo
