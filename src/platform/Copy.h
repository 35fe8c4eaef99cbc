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

// Asked for another name when the target's name is taken; false gives up.
using NextName = std::function<bool(std::string& target)>;

struct CopyOptions {
    // Flush the copy to disk before it takes the target's name, for a move
    // that deletes its source next.
    bool flushToDisk = false;
    // Whether the finished copy may replace a file of the target's name.
    // Without it the copy takes the name only while no entry has it, in one
    // atomic step, so a file that appears there meanwhile is never replaced.
    bool replaceExisting = true;
    // Without replaceExisting: where the name is taken when the copy is
    // finished, the name to try instead (asked a bounded number of times).
    // Without it such a copy fails with EEXIST.
    NextName nextName;
    std::size_t chunkSize = std::size_t{8} << 20;
};

struct CopyResult {
    int error = 0;      // errno of the failure; ECANCELED when the callback cancelled
    std::string target; // the name the copy took: the asked one, or one nextName gave
    [[nodiscard]] bool ok() const { return error == 0; }
    [[nodiscard]] bool cancelled() const;
};

// Copies a regular file onto the target path (replacing a file of that name
// only with replaceExisting). The data goes to a temporary file in the
// target's folder that takes the target's name only when it is complete, with
// the source's permission bits and last-write time; the setuid, setgid and
// sticky bits only when the copy keeps the source's owner and group, so a
// copy never hands them to another user. Without replaceExisting that file
// has no name at all where the file system allows it (O_TMPFILE), so not
// even a killed process leaves it behind; otherwise it is a hidden named one
// (IsCopyTemporaryName). A failed or cancelled copy removes the temporary
// file, so the target is either the old file or the whole new one. A target
// that is the source itself (same file, also through links) fails with
// EINVAL and is left alone; without replaceExisting that is found when the
// copy takes its name.
// A symbolic link is copied as a link, never its content: the new link leads
// to the same file (a relative one is rewritten for its new folder).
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
