/*
 * Checks after a move or copy run that each generated source file still exists somewhere as an
 * exact copy. FileSet::Make writes the files and records their contents by name. Check scans the
 * roots and matches each regular file to a source by content, reporting leftover temporaries,
 * unknown content, lost names and changed kept files. Duplicates counts contents found more than
 * once, and EmptyFolder resets a folder between runs.
 */
#include "Invariant.h"

#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace svo::test {

namespace {

bool IsTemporary(const fs::path& path) {
    const std::string name = path.filename().string();
    return name.starts_with(".sortivo-") && name.ends_with(".part");
}

// An unreadable file yields an empty string.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Every regular file below the roots with its content (links not followed).
std::vector<std::pair<fs::path, std::string>> Scan(const std::vector<fs::path>& roots) {
    std::vector<std::pair<fs::path, std::string>> found;
    for (const fs::path& root : roots) {
        std::error_code error;
        // An error, such as a missing root, quietly ends the walk of that root; the other roots
        // are still scanned.
        for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
             it.increment(error)) {
            // is_regular_file follows links, so the symlink test keeps links to files out.
            if (it->is_regular_file(error) && !it->is_symlink(error)) {
                found.emplace_back(it->path(), Slurp(it->path()));
            }
        }
    }
    return found;
}

} // namespace

void FileSet::Make(const fs::path& root, int count, std::size_t smallSize, std::size_t largeSize) {
    // The fixed seed makes the random bytes the same on every run.
    std::mt19937 random(12345);
    fs::create_directories(root);
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%02d.bin", i);
        // Each content begins with its file name and a colon, so no two are equal as long as the
        // size holds that prefix. i = 3 gives f03.bin with 8 prefix bytes and largeSize bytes in
        // all, as does every fourth file.
        std::string content = std::string(name) + ":";
        content.resize(i % 4 == 3 ? largeSize : smallSize);
        for (std::size_t k = std::string(name).size() + 1; k < content.size(); ++k) {
            content[k] = static_cast<char>(random());
        }
        WriteFile(root / name, content);
        m_files[name] = std::move(content);
    }
}

std::vector<std::string> FileSet::Check(const std::vector<fs::path>& roots, bool allowTemporaries) const {
    std::vector<std::string> problems;
    std::map<std::string, std::string> byContent; // content -> name
    // Inverse map, so a source is found again by content alone, wherever it was moved or however
    // it was renamed.
    for (const auto& [name, content] : m_files) {
        byContent[content] = name;
    }
    std::set<std::string> seen;
    for (const auto& [path, content] : Scan(roots)) {
        // Kept files are skipped here and compared by path further down.
        if (m_kept.contains(path)) {
            continue;
        }
        if (IsTemporary(path)) {
            if (!allowTemporaries) {
                problems.push_back("temporary copy left behind: " + path.string());
            }
            continue;
        }
        const auto it = byContent.find(content);
        if (it == byContent.end()) {
            problems.push_back("not a complete source file: " + path.string() + " (" +
                               std::to_string(content.size()) + " bytes)");
        } else {
            // Several copies of one source are no problem here; Duplicates counts them.
            seen.insert(it->second);
        }
    }
    for (const auto& [name, content] : m_files) {
        if (!seen.contains(name)) {
            problems.push_back("lost: " + name);
        }
    }
    for (const auto& [path, content] : m_kept) {
        std::error_code error;
        if (!fs::is_regular_file(path, error) || Slurp(path) != content) {
            problems.push_back("replaced or lost: " + path.string());
        }
    }
    return problems;
}

// Adds owner permissions to every entry below first, so folders a test locked can be entered and
// removed; the folder itself stays.
void EmptyFolder(const fs::path& folder) {
    fs::create_directories(folder);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_symlink()) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
        }
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
        fs::remove_all(entry.path());
    }
}

// Counts distinct contents found more than once, ignoring temporaries; three copies of one file
// count as one.
int FileSet::Duplicates(const std::vector<fs::path>& roots) const {
    std::map<std::string, int> counts;
    for (const auto& [path, content] : Scan(roots)) {
        if (!IsTemporary(path)) {
            ++counts[content];
        }
    }
    int duplicates = 0;
    for (const auto& [content, n] : counts) {
        duplicates += n > 1 ? 1 : 0;
    }
    return duplicates;
}

} // namespace svo::test
