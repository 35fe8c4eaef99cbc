#pragma once

// A file held for writing by one program at a time, for the activity log.

#include <cstdint>
#include <string>
#include <string_view>

namespace svo::platform {

class LockedFile {
public:
    LockedFile() = default;
    ~LockedFile();
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    // Opens a regular file for writing, creating it (mode 0600) when it is
    // missing and never truncating it, and takes an exclusive advisory lock
    // (flock) without waiting. The write point is at the start. False with
    // the error set when the file cannot be opened, is no regular file
    // (EINVAL) or is locked by another (EWOULDBLOCK).
    bool Open(const std::string& path, int& error);

    [[nodiscard]] bool IsOpen() const { return m_fd >= 0; }
    // The file's length in bytes.
    [[nodiscard]] std::int64_t Size() const { return m_nSize; }

    // Moves the write point; false with the error set on failure.
    bool Seek(std::int64_t offset, int& error);
    // Writes all bytes at the write point; false with the error set on failure.
    bool Write(std::string_view bytes, int& error);
    // Releases the lock and closes; false with the error set when the system
    // reports a failure of earlier writes at closing.
    bool Close(int& error);

private:
    int m_fd = -1;
    std::int64_t m_nSize = 0;
};

} // namespace svo::platform
