/*
 * Writes a small file tree from a relative-path-to-content map and lists one back as sorted
 * strings, so a test can compare a whole tree with one vector.
 */
#include "support/FileTree.h"

#include <algorithm>

#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace svo::test {

void MakeTree(const fs::path& root, const std::map<std::string, std::string>& files) {
    for (const auto& [relative, content] : files) {
        const fs::path path = root / relative;
        fs::create_directories(path.parent_path());
        WriteFile(path, content);
    }
}

std::vector<std::string> ListTree(const fs::path& root) {
    std::vector<std::string> entries;
    // recursive_directory_iterator does not follow directory links by default, so a linked folder
    // shows as "path->target" and its contents are not listed.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = fs::relative(it->path(), root).string();
        if (it->is_symlink()) {
            entries.push_back(relative + "->" + fs::read_symlink(it->path()).string());
        } else if (it->is_directory()) {
            if (fs::is_empty(it->path())) {
                entries.push_back(relative + "/");
            }
        } else {
            entries.push_back(relative + "=" + ReadFile(it->path()));
        }
    }
    // Sorted because directory iteration order is unspecified.
    std::sort(entries.begin(), entries.end());
    return entries;
}

} // namespace svo::test
