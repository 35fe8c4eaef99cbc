/*
 * Supports the fuzz targets. MemoryFile keeps one memfd open for its whole life and rewrites its
 * content for each input, so a reader handed Path() opens those bytes as a file. IsValidUtf8 and
 * Violation let a target check what a reader produced and stop with a message when a check fails.
 * Each system failure here aborts instead of returning, so no target runs on a missing file or on
 * partial bytes.
 */
#include "FuzzInput.h"

#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace svo::fuzz {

MemoryFile::MemoryFile() : m_fd(memfd_create("fuzz-input", MFD_CLOEXEC)) {
    if (m_fd < 0) {
        std::perror("memfd_create");
        std::abort();
    }
    // The path stays usable only while m_fd is open, which ends in the destructor.
    m_path = "/proc/self/fd/" + std::to_string(m_fd);
}

MemoryFile::~MemoryFile() {
    close(m_fd);
}

void MemoryFile::Assign(const std::uint8_t* data, std::size_t size) {
    // Truncating first drops the tail of a longer earlier input; pwrite writes at explicit offsets
    // and continues after a short write.
    if (ftruncate(m_fd, 0) != 0) {
        std::perror("ftruncate");
        std::abort();
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(m_fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) {
            std::perror("pwrite");
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        const unsigned char lead = byte(i);
        std::size_t length = 0;
        unsigned min = 0;
        unsigned code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, min = 0x80, code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, min = 0x800, code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, min = 0x10000, code = lead & 0x07;
        } else {
            // Continuation bytes 0x80 to 0xBF and bytes from 0xF8 up cannot start a character.
            return false;
        }
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (byte(i + k) & 0x3F);
        }
        // Rejects overlong and out-of-range forms: C0 80 decodes to 0, below its minimum 0x80; F4
        // 90 80 80 gives 0x110000; ED A0 80 gives the surrogate 0xD800.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

void Violation(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

} // namespace svo::fuzz
