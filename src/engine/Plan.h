#pragma once

// A run as a plan and its execution. For every matched file the walk plans
// one operation on a view of the disk and hands it to a sink: in a real run
// the executor, which carries it out at once (so the run still meets the disk
// as it is: live listings, questions, a full disk); in a dry run a recorder,
// which lays the operation's result over its view so that later files,
// passes and categories see what the real run would have left there.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Directory.h"

namespace svo {

// One planned operation on one file.
struct PlannedOperation {
    std::string category;
    std::int32_t action = 0; // the category's action code (copy, move, delete, or a damaged value)
    std::string source;
    std::string target;                       // copy and move: the name after conflict naming
    std::vector<std::string> foldersToCreate; // from the top down
    bool link = false;                        // the source is a symbolic link, handled as one
    bool renamed = false;                     // the name was taken: the next free numbered one
    bool overwrites = false;                  // an existing file of that name is replaced
    bool targetIsSource = false;              // ... and it is the source itself (the copy refuses it)
    bool asksReadOnly = false;                // the read-only question comes first
    bool toTrash = false;                     // what is deleted (also a move's source) goes to the trash
};

// What the planner knows of the disk.
class IFileView {
public:
    virtual ~IFileView() = default;

    // Visits the entries of the folder in listing order. The visitor may plan
    // and carry out operations meanwhile.
    virtual void List(const std::string& folder,
                      const std::function<void(platform::DirEntry& entry)>& visit) = 0;
    // Whether any entry has that name (links not followed).
    [[nodiscard]] virtual bool Exists(const std::string& path) = 0;
    // Whether the path names a folder (links followed).
    [[nodiscard]] virtual bool IsFolder(const std::string& path) = 0;
    [[nodiscard]] virtual bool Identity(const std::string& path, bool followLinks, platform::FileId& id) = 0;
    [[nodiscard]] virtual bool IsReadOnly(const std::string& path) = 0;
    // Where the file's bytes are now, for reading its tags and times.
    [[nodiscard]] virtual std::string ContentPath(const std::string& path) = 0;
};

// The disk itself, as a real run sees it.
class CDiskView : public IFileView {
public:
    void List(const std::string& folder,
              const std::function<void(platform::DirEntry& entry)>& visit) override;
    [[nodiscard]] bool Exists(const std::string& path) override;
    [[nodiscard]] bool IsFolder(const std::string& path) override;
    [[nodiscard]] bool Identity(const std::string& path, bool followLinks, platform::FileId& id) override;
    [[nodiscard]] bool IsReadOnly(const std::string& path) override;
    [[nodiscard]] std::string ContentPath(const std::string& path) override { return path; }
};

// The disk with the results of planned operations laid over it; the disk
// itself is only read.
class COverlayView : public CDiskView {
public:
    void List(const std::string& folder,
              const std::function<void(platform::DirEntry& entry)>& visit) override;
    [[nodiscard]] bool Exists(const std::string& path) override;
    [[nodiscard]] bool IsFolder(const std::string& path) override;
    [[nodiscard]] bool Identity(const std::string& path, bool followLinks, platform::FileId& id) override;
    [[nodiscard]] bool IsReadOnly(const std::string& path) override;
    [[nodiscard]] std::string ContentPath(const std::string& path) override;

    // The results of operations.
    void AddFolder(const std::string& path);
    // A file at path whose bytes are those at origin on the disk; a copy
    // (newFile) has an identity of its own, a moved file keeps its own.
    void AddFile(const std::string& path, const std::string& from, bool newFile);
    void Remove(const std::string& path);

private:
    struct Node {
        bool present = true;
        platform::EntryKind kind = platform::EntryKind::File;
        bool link = false;
        bool readOnly = false;
        std::string origin; // where the bytes are on the disk
        platform::FileId id;
    };
    const Node* Find(const std::string& path) const;
    void Put(const std::string& path, Node node);

    std::map<std::string, Node> m_nodes;                     // the paths the plan changed
    std::map<std::string, std::vector<std::string>> m_added; // folder -> names added, in order
    std::uint64_t m_nextId = 1;
};

// Takes each planned operation: carries it out, or records it.
class IOperationSink {
public:
    virtual ~IOperationSink() = default;
    // True when a file now stands at the operation's target. The folders the
    // operation created are added to created. May throw CMyExeption.
    virtual bool Perform(PlannedOperation& operation, std::vector<std::string>& created) = 0;
    // A copy's temporary file that the walk met; one whose writer is gone
    // may be removed (a dry run changes nothing).
    virtual void SweepAbandonedCopy(const std::string& /*path*/) {}
    // Whether the sink carries each operation out on the disk at once. It
    // then makes the target's folders as it finds them missing and, without
    // overwrite, finds a taken name when it gives it (as it must for a name
    // taken meanwhile anyway), so the plan need not look for either first.
    [[nodiscard]] virtual bool ActsOnDisk() const { return false; }
    // How many operations of one folder listing are planned before the first
    // of them is performed; they are announced together, then performed in
    // order until one throws. More than one only for a sink that acts on the
    // disk: only its plan does not depend on the operations before it.
    [[nodiscard]] virtual std::size_t Lookahead() const { return 1; }
    virtual void Announce(const std::vector<PlannedOperation>& /*operations*/) {}
};

} // namespace svo
