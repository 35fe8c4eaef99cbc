#pragma once

// Hands a fuzz input to a reader that takes a file name: the bytes go into an
// in-memory file (memfd), reached by its /proc/self/fd path, so the reader runs
// its real file code without touching the disk.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace svo::fuzz {

class MemoryFile {
public:
    MemoryFile();
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Replaces the content; aborts when the system refuses.
    void Assign(const std::uint8_t* data, std::size_t size);
    [[nodiscard]] const std::string& Path() const { return m_path; }

private:
    int m_fd;
    std::string m_path;
};

// Whether the text is well-formed UTF-8 (no surrogates, no overlong forms).
[[nodiscard]] bool IsValidUtf8(std::string_view text);

// Stops the fuzzer with a message: an invariant of the parser was broken.
[[noreturn]] void Violation(const char* what);

// A reader's fixed text buffer must keep its terminating NUL.
template <std::size_t N>
void CheckTerminated(const char (&text)[N], const char* name) {
    if (std::memchr(text, '\0', N) == nullptr) {
        Violation(name);
    }
}

} // namespace svo::fuzz
