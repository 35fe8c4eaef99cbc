#pragma once

// Whole-file reading and safe replacement of small files (configuration,
// version file). Errors are errno values.

#include <cstddef>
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

// Writes the data to a file of that name that must not exist yet: an
// existing entry (also a dangling link) is left alone and the result is a
// Create failure with EEXIST, so two writers never share a name and no
// earlier file is replaced. The data is flushed to disk; a failed write
// removes the file it created.
[[nodiscard]] WriteResult CreateNewFile(const std::string& path, std::string_view data, unsigned mode = 0600);

[[nodiscard]] bool PathExists(const std::string& path);
[[nodiscard]] bool IsDirectory(const std::string& path);
// Creates one folder; false (error set) when that fails, also when it exists.
bool MakeDirectory(const std::string& path, int& error);

// A regular file opened for reading. Anything else (a folder, a FIFO, a
// device) is refused at Open, so a reader never blocks on a pipe or streams
// from a device.
class InputFile {
public:
    InputFile() = default;
    ~InputFile() { Close(); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // False with the error set when the path cannot be opened or names no
    // regular file.
    bool Open(const std::string& path, int& error);
    void Close();
    [[nodiscard]] bool IsOpen() const { return m_fd >= 0; }
    // The size when the file was opened.
    [[nodiscard]] std::uint64_t Size() const { return m_size; }

    // Read from the current position and advance it. They return the bytes
    // read: all of them, fewer only at the end of the file; -1 (errno set) on
    // a read error.
    [[nodiscard]] std::ptrdiff_t Read(void* buffer, std::size_t count);
    // Reads at an absolute offset without moving the position.
    [[nodiscard]] std::ptrdiff_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count);

private:
    int m_fd = -1;
    std::uint64_t m_size = 0;
    std::uint64_t m_position = 0;
};

// The last-write time in seconds since 1970-01-01 UTC; nothing when the
// file's attributes cannot be read.
[[nodiscard]] std::optional<std::int64_t> LastWriteTime(const std::string& path);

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
