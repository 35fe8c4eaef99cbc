#pragma once

// The file operations the run and the target-folder expansion rest on: path
// texts, folder trees, name conflicts, free space, read-only targets, the
// trash, error texts and the copy with progress. Paths use the separator '/';
// there is no drive on this system, so the drive part is always empty.

#include <string>
#include <string_view>

namespace svo {

// A path cut the way the run and the tag expansion use it: folder with its
// trailing '/', the name without extension, and the extension with its dot
// (from the last '.' of the last component; "a.tar.gz" gives "a.tar" and
// ".gz"). Joining the four parts gives the path back.
struct SplitPath {
    std::string drive; // always empty on this system
    std::string folder;
    std::string name;
    std::string extension;

    bool operator==(const SplitPath&) const = default;
};

[[nodiscard]] SplitPath SplitFilePath(std::string_view path);

// Removes one trailing '/' from a text that is not empty ("/" becomes "").
void RemoveTrailingBackslash(std::string& path);
// Appends '/' to a text that is not empty and does not end in one.
void AddTrailingBackslash(std::string& path);
// As RemoveTrailingBackslash, but the root "/" keeps its separator.
void RemoveTrailingBackslashKeepRoot(std::string& path);

// Creates a folder and every missing folder above it. True when the folder
// exists afterwards; an empty path or "/" succeeds without doing anything.
// A path ending in '/' succeeds when its folder was created, and an existing
// file of that name fails. Shows nothing.
[[nodiscard]] bool CreateFolderTree(const std::string& path);

} // namespace svo
