#pragma once

// The file operations the run and the target-folder expansion rest on: path
// texts, folder trees, name conflicts, free space, read-only targets, the
// trash, error texts and the copy with progress. Paths use the separator '/';
// there is no drive on this system, so the drive part is always empty.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Progress.h"
#include "engine/Prompt.h"
#include "platform/Trash.h"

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
// file of that name fails. Shows nothing. The folders it made are added to
// created when one is given, from the top down.
[[nodiscard]] bool CreateFolderTree(const std::string& path, std::vector<std::string>* created = nullptr);

// A free name for a file whose name is taken, in the same folder: name[k]
// before the extension. Numbering goes on after the smallest "[n]" the name
// already holds, and a trailing decoration "[digits]" (at the end of the
// name or before its last dot, not at its start) is replaced, so song.mp3
// gives song[1].mp3, song[4].mp3 gives song[5].mp3 and a[2]b.txt gives
// a[2]b[3].txt. False when every number up to 65534 is taken; the output then
// holds the last name formed.
[[nodiscard]] bool MakeUniqueFileName(std::string_view drive, std::string_view folder, std::string_view name,
                                      std::string_view extension, std::string& output);
// The same with another judge of which names are taken (a planned run's
// view of the disk).
using NameTaken = std::function<bool(const std::string& path)>;
[[nodiscard]] bool MakeUniqueFileName(std::string_view drive, std::string_view folder, std::string_view name,
                                      std::string_view extension, std::string& output,
                                      const NameTaken& taken);
// MakeUniqueFileName for a whole path: the path becomes the free name; on
// failure it holds the last name formed.
[[nodiscard]] bool NextFreeName(std::string& path);
[[nodiscard]] bool NextFreeName(std::string& path, const NameTaken& taken);

// Whether the volume holding the folder has at least size bytes free for
// the calling user (no margin; size 0 always passes). A failed query shows
// the system's text in an OK box and fails; where the folder is gone
// (ENOENT), remade, when given, may make it again first, and then the query
// is made once more.
[[nodiscard]] bool HasEnoughDiskSpace(std::string folder, std::uint64_t size, IPrompter& prompter,
                                      const std::function<bool()>& remade = {});

// Moves a file to the desktop trash without asking anything. 0 on success,
// otherwise the system's error number (also the thread's last error).
// Where the file went is put in where when given.
[[nodiscard]] int DeleteToRecycleBin(const std::string& path, platform::TrashedFile* where = nullptr);

// Read-only here means: the owner may not write (links followed). A file
// that cannot be examined is not read-only.
[[nodiscard]] bool IsReadOnlyFile(const std::string& path);
// Gives the owner write permission and keeps every other bit.
bool ClearReadOnly(const std::string& path);

// The system's text for the last failed file operation of this thread, then
// a space and the suffix when there is one; empty when there is no text.
[[nodiscard]] std::string GetSystemErrorText(std::string_view suffix);

// What the copy's progress routine works with.
struct CopyProgressData {
    IProgress* dialog = nullptr;
    bool aborted = false; // set when the routine cancelled the copy
};

enum class CopyProgressAnswer { Continue, Cancel };

// Shows the copied percentage on the per-file bar and polls for Cancel;
// cancelling sets aborted.
[[nodiscard]] CopyProgressAnswer CopyProgressRoutine(std::uint64_t totalSize, std::uint64_t copied,
                                                     CopyProgressData& data);

// What a copy does when its target's name is taken.
enum class NameConflict {
    Replace,      // the copy replaces that file
    NextFreeName, // never replaces: a name taken when the copy is finished
                  // gives way to the next free numbered one (NextFreeName)
};

// Copies source onto target with CopyProgressRoutine as the progress
// routine; see platform::CopyFileWithProgress for what a failure leaves
// behind. flushToDisk: the copy is on disk before it takes its name (for
// moves, whose source is deleted next). The name the copy took; nothing when
// it failed.
[[nodiscard]] std::optional<std::string> CopyWithProgress(const std::string& source,
                                                          const std::string& target, CopyProgressData& data,
                                                          NameConflict conflict = NameConflict::Replace,
                                                          bool flushToDisk = false);

} // namespace svo
