#pragma once

// Copying one file with progress reports and cancellation.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace svo::platform {

// Called before the first byte and after every chunk with the source size
// and the bytes copied so far; false cancels the copy.
using CopyProgress = std::function<bool(std::uint64_t total, std::uint64_t copied)>;

struct CopyOptions {
    // Flush the copy to disk before it takes the target's name, for a move
    // that deletes its source next.
    bool flushToDisk = false;
    std::size_t chunkSize = std::size_t{8} << 20;
};

struct CopyResult {
    int error = 0; // errno of the failure; ECANCELED when the callback cancelled
    [[nodiscard]] bool ok() const { return error == 0; }
    [[nodiscard]] bool cancelled() const;
};

// Copies a regular file onto the target path, replacing a file of that name.
// The data goes to a temporary file in the target's folder that takes the
// target's name only when it is complete, with the source's permission bits
// and last-write time; a failed or cancelled copy removes it, so the target
// is either the old file or the whole new one. A target that is the source
// itself (same file, also through links) fails with EINVAL and is left alone.
// The failure is also recorded as this thread's last error.
[[nodiscard]] CopyResult CopyFileWithProgress(const std::string& source, const std::string& target,
                                              const CopyProgress& progress, const CopyOptions& options = {});

// Whether a name is one of the hidden temporary files a copy writes before
// the finished file takes the target's name. Runs never sort them: one may be
// another run's copy in progress.
[[nodiscard]] bool IsCopyTemporaryName(std::string_view name);

// Removes such a temporary file when the copy that wrote it cannot finish any
// more: its process has ended (killed, or the machine went down) and the file
// has not changed for ten minutes. The copy never took the target's name, so
// its source is still whole. True when the file was removed.
bool RemoveAbandonedCopyTemporary(const std::string& path);

} // namespace svo::platform
