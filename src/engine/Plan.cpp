/*
 * Implements the two views the planner queries. The disk view hands each question straight to the
 * platform calls. The overlay view keeps a map of the paths the plan changed, each either present
 * (a planned folder or file, with the disk path holding its bytes and an identity) or removed. It
 * answers from that map first and falls back to the disk. Put also records each added name under
 * its parent folder, so List can show planned entries after the real ones.
 */
#include "engine/Plan.h"

#include <set>

#include "engine/FileOps.h"
#include "platform/File.h"

namespace svo {

namespace {

// Examples: "a/b" gives "a", "/x" gives "/", and a bare "x" gives ".".
std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// With no slash, rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
std::string NameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

std::string Join(const std::string& folder, const std::string& name) {
    std::string path = folder;
    AddTrailingBackslash(path);
    return path + name;
}

// Identities of what the plan makes: no disk has this device number.
constexpr std::uint64_t kPlannedDevice = ~std::uint64_t{0};

} // namespace

void CDiskView::List(const std::string& folder, const std::function<void(platform::DirEntry& entry)>& visit) {
    platform::DirEntry entry;
    for (platform::DirectoryReader reader(folder); reader.Next(entry);) {
        visit(entry);
    }
}

bool CDiskView::Exists(const std::string& path) {
    return platform::EntryExists(path);
}

bool CDiskView::IsFolder(const std::string& path) {
    return platform::IsDirectory(path);
}

bool CDiskView::Identity(const std::string& path, bool followLinks, platform::FileId& id) {
    return followLinks ? platform::GetFileId(path, id) : platform::GetEntryId(path, id);
}

bool CDiskView::IsReadOnly(const std::string& path) {
    return IsReadOnlyFile(path);
}

const COverlayView::Node* COverlayView::Find(const std::string& path) const {
    const auto it = m_nodes.find(path);
    return it == m_nodes.end() ? nullptr : &it->second;
}

// A path put twice is recorded twice in its parent's added list; List visits it only once through
// its seen set.
void COverlayView::Put(const std::string& path, Node node) {
    m_added[ParentOf(path)].push_back(NameOf(path));
    m_nodes[path] = std::move(node);
}

void COverlayView::List(const std::string& folder,
                        const std::function<void(platform::DirEntry& entry)>& visit) {
    // What the plan added is listed after what the disk holds, as it was
    // when the listing began.
    const auto added = m_added.find(folder);
    // A copy, because the visitor may plan operations in this same folder and call Put, which
    // would change the vector during the loop.
    const std::vector<std::string> names =
        added == m_added.end() ? std::vector<std::string>() : added->second;
    // Names the disk listed, so a planned name that is also on disk is not visited a second time.
    std::set<std::string> seen;
    CDiskView::List(folder, [&](platform::DirEntry& entry) {
        seen.insert(entry.name);
        const Node* node = Find(Join(folder, entry.name));
        // A removed path hides the disk entry of that name.
        if (node && !node->present) {
            return;
        }
        if (node) {
            entry.kind = node->kind;
            entry.link = node->link;
        }
        visit(entry);
    });
    for (const std::string& name : names) {
        const Node* node = Find(Join(folder, name));
        // Skips names removed since they were added, and names already visited from the disk or
        // earlier in the list.
        if (!node || !node->present || !seen.insert(name).second) {
            continue;
        }
        platform::DirEntry entry{name, node->kind, node->link};
        visit(entry);
    }
}

bool COverlayView::Exists(const std::string& path) {
    const Node* node = Find(path);
    return node ? node->present : CDiskView::Exists(path);
}

bool COverlayView::IsFolder(const std::string& path) {
    const Node* node = Find(path);
    return node ? node->present && node->kind == platform::EntryKind::Folder : CDiskView::IsFolder(path);
}

bool COverlayView::Identity(const std::string& path, bool followLinks, platform::FileId& id) {
    const Node* node = Find(path);
    if (!node) {
        return CDiskView::Identity(path, followLinks, id);
    }
    // A removed path has no identity, even while the disk still holds it.
    if (!node->present) {
        return false;
    }
    // A planned link leads where its origin leads.
    if (followLinks && node->link) {
        return CDiskView::Identity(node->origin, true, id);
    }
    id = node->id;
    return true;
}

bool COverlayView::IsReadOnly(const std::string& path) {
    const Node* node = Find(path);
    return node ? node->present && node->readOnly : CDiskView::IsReadOnly(path);
}

std::string COverlayView::ContentPath(const std::string& path) {
    const Node* node = Find(path);
    // AddFile stores ContentPath(from) as origin, so chains collapse: moving a to b, then b to c,
    // leaves c with origin a.
    return node ? node->origin : path;
}

void COverlayView::AddFolder(const std::string& path) {
    Node node;
    node.kind = platform::EntryKind::Folder;
    node.origin = path;
    node.id = {kPlannedDevice, m_nextId++};
    Put(path, std::move(node));
}

void COverlayView::AddFile(const std::string& path, const std::string& from, bool newFile) {
    Node node;
    node.origin = ContentPath(from);
    platform::DirEntry probe;
    if (const Node* source = Find(from)) {
        node.link = source->link;
        node.readOnly = source->readOnly;
    } else {
        platform::FileId linkId;
        platform::FileId fileId;
        // The entry is a link when its own identity differs from the identity of what it leads to.
        node.link =
            platform::GetEntryId(from, linkId) && platform::GetFileId(from, fileId) && !(linkId == fileId);
        node.readOnly = CDiskView::IsReadOnly(from);
    }
    // A copy gets a new planned identity; a move keeps the identity of from (the link itself, not
    // its target), or gets a new one when from has none.
    if (newFile || !Identity(from, false, node.id)) {
        node.id = {kPlannedDevice, m_nextId++};
    }
    Put(path, std::move(node));
}

// Leaves m_added alone; List drops the name because the node is no longer present.
void COverlayView::Remove(const std::string& path) {
    Node node;
    node.present = false;
    m_nodes[path] = std::move(node);
}

} // namespace svo
