#pragma once

// File helpers of the module. It links nothing of the program, so these are
// its own small versions of the platform layer's calls. Errors are errno
// values (0 = success).

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace svo::shellext {

struct FileState {
    std::string content;
    mode_t mode = 0;
};

// The file's content and permission bits; nothing with error ENOENT when it
// does not exist, nothing with another error when it cannot be read.
[[nodiscard]] std::optional<FileState> ReadState(const std::string& path, int& error);

// Replaces the file so that it is either complete or untouched: written to a
// temporary file beside it, flushed and renamed over it. A symbolic link is
// followed, so the file it names is replaced and the link stays. The mode is
// applied as given (the umask does not narrow it) when exact is set, else
// through the umask as for any new file.
[[nodiscard]] int WriteAtomically(const std::string& path, std::string_view content, mode_t mode, bool exact);

// Creates the folder and its missing parents; appends each folder it made to
// created, outermost first.
[[nodiscard]] int MakeFolders(const std::string& path, std::vector<std::string>& created);

// Removes a file; a missing file is no error.
[[nodiscard]] int RemoveFile(const std::string& path);

// The folder part of a path ("/a/b" for "/a/b/c").
[[nodiscard]] std::string ParentOf(const std::string& path);

} // namespace svo::shellext
