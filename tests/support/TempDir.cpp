/*
 * Creates a uniquely named folder under TMPDIR (or /tmp when TMPDIR is unset or empty) and deletes
 * it with its contents when the TempDir is destroyed. Before deleting, it gives the owner full
 * permissions on everything below, so a test that left parts read-only does not leave them behind.
 * WriteFile and ReadFile move whole files in binary mode for fixtures and report trouble as a
 * non-fatal gtest failure instead of throwing.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace svo::test {

namespace {

// Adds owner read, write and search to the root and to every non-symlink entry below it. Symlinks
// are skipped because changing permissions through one would change its target, which may lie
// outside the folder. The walk stops at the first iteration error.
void MakeWritable(const fs::path& root) {
    std::error_code ec;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    // Only a real directory has entries to fix; a symlinked or vanished root ends here.
    if (!fs::is_directory(fs::symlink_status(root, ec))) {
        return;
    }
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) {
            break;
        }
        if (!it->is_symlink(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
}

} // namespace

TempDir::TempDir(std::string_view tag) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base && *base ? base : "/tmp") + "/sortivo-" + std::string(tag) + "-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place, so afterwards pattern holds the path of the
    // folder it created.
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Must run before remove_all, because entries inside a folder without write or search
    // permission cannot be removed.
    MakeWritable(m_path);
    fs::remove_all(m_path, ec);
}

std::string TempDir::operator/(std::string_view relative) const {
    return (m_path / relative).string();
}

void WriteFile(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close so that a failed flush also counts as a failed write.
    if (!out) {
        ADD_FAILURE() << "cannot write " << path;
    }
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace svo::test
