#pragma once

// Whole-file reading and safe replacement of small files (configuration,
// version file). Errors are errno values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace svo::platform {

// The whole content, or nothing with the error set.
[[nodiscard]] std::optional<std::string> ReadWholeFile(const std::string& path, int& error);

enum class WriteFailure {
    None,
    Create, // the temporary file could not be created: nothing was written
    Write,  // writing, flushing or renaming failed: the old file is intact
};

struct WriteResult {
    WriteFailure failure = WriteFailure::None;
    int error = 0;
    [[nodiscard]] bool ok() const { return failure == WriteFailure::None; }
};

// Replaces the file with the data so that a crash or a full disk never
// leaves a half-written file: the data goes to a temporary file in the same
// folder, is flushed to disk and renamed over the old file. A symbolic link
// is followed, so the file it points to is replaced and the link stays. A new
// file gets the given mode; an existing one keeps its own.
[[nodiscard]] WriteResult ReplaceFile(const std::string& path, std::string_view data,
                                      unsigned newMode = 0600);

[[nodiscard]] bool PathExists(const std::string& path);
[[nodiscard]] bool IsDirectory(const std::string& path);
// Creates one folder; false (error set) when that fails, also when it exists.
bool MakeDirectory(const std::string& path, int& error);

// The system's text for an error number.
[[nodiscard]] std::string ErrorText(int error);

// The operations below record a failure as the thread's last error
// (platform/SystemError.h) besides returning it.

// Whether any directory entry has that name (also a dangling link).
[[nodiscard]] bool EntryExists(const std::string& path);

// Bytes the calling user may still write on the volume that holds the path.
[[nodiscard]] std::optional<std::uint64_t> FreeBytes(const std::string& path, int& error);

// Permission bits of a file (links followed), and setting them.
[[nodiscard]] std::optional<unsigned> FileMode(const std::string& path, int& error);
bool SetFileMode(const std::string& path, unsigned mode, int& error);

// Deletes a file or link for good.
bool DeleteFile(const std::string& path, int& error);

} // namespace svo::platform
