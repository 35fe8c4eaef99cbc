#pragma once

// Reading a folder one entry at a time, so that walking a tree costs memory
// in proportion to its depth, not to the number of files in it; and the
// identity, size and renaming of entries.

#include <cstdint>
#include <optional>
#include <string>

namespace svo::platform {

enum class EntryKind {
    File,   // a regular file, or a link to one
    Folder, // a folder, or a link to one
    Other,  // devices, pipes, sockets, dangling links: nothing to copy
};

struct DirEntry {
    std::string name; // the bare name, bytes as stored
    EntryKind kind = EntryKind::Other;
    bool link = false; // a symbolic link; kind tells what it leads to
};

// Identity of a file or folder on this machine.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const FileId&) const = default;
    auto operator<=>(const FileId&) const = default;
};

// The identity of what the path names, following links; false when it
// cannot be found.
[[nodiscard]] bool GetFileId(const std::string& path, FileId& id);
// The identity of the entry itself: a link's own, not its file's.
[[nodiscard]] bool GetEntryId(const std::string& path, FileId& id);

// What tells a file apart from a later one of the same name: its identity,
// size and last-write time.
struct FileStamp {
    FileId id;
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0; // nanoseconds since 1970-01-01 UTC

    bool operator==(const FileStamp&) const = default;
    // The same bytes as far as size and time tell (a copy keeps both).
    [[nodiscard]] bool SameContent(const FileStamp& other) const {
        return size == other.size && mtimeNs == other.mtimeNs;
    }
};

// The stamp of the entry itself (links not followed); false when it cannot
// be found.
[[nodiscard]] bool GetFileStamp(const std::string& path, FileStamp& stamp);

// Removes an empty folder; false (error set) otherwise.
bool RemoveEmptyFolder(const std::string& path, int& error);

// The size of a file in bytes (links followed); nothing when it cannot be read.
[[nodiscard]] std::optional<std::uint64_t> FileSize(const std::string& path);

// Gives a file a new name on the same file system without copying data.
// Without replace an existing target makes it fail (EEXIST). Fails with
// EXDEV across file systems. The error is also recorded as the thread's last.
bool RenameFile(const std::string& from, const std::string& to, bool replace, int& error);

// An open folder listing. The entries "." and ".." are passed on like any
// other; the kind of an entry comes from the listing when it tells, else
// from the file itself.
class DirectoryReader {
public:
    explicit DirectoryReader(const std::string& folder);
    ~DirectoryReader();
    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;

    [[nodiscard]] bool IsOpen() const { return m_pDir != nullptr; }
    // errno of a failed open or read; 0 otherwise.
    [[nodiscard]] int Error() const { return m_nError; }

    // The next entry; false at the end or on a read error.
    bool Next(DirEntry& entry);

private:
    void* m_pDir = nullptr; // DIR*
    std::string m_strFolder;
    int m_nError = 0;
};

} // namespace svo::platform
