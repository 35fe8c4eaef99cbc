#pragma once

// The one invariant every fault test checks: no file is ever lost or left
// half-written, and none of someone else's is replaced. Each source file
// exists at least once, complete, at its source or below a target; every
// kept file is where it was, unchanged; every other file found anywhere is
// one of the sources, whole (a partial copy with a real name would show as a
// stranger).

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace svo::test {

class FileSet {
public:
    // Writes count files below the root, named f00.bin, f01.bin, ..., of
    // distinct contents; every fourth is large (several copy chunks).
    void Make(const std::filesystem::path& root, int count, std::size_t smallSize, std::size_t largeSize);
    // A file given up on purpose (the test deleted it).
    void Forget(const std::string& name) { m_files.erase(name); }
    // A file of someone else's at a target (there before the run, or put
    // there while it ran) that must stay whole under its own name.
    void Keep(const std::filesystem::path& path, std::string content) { m_kept[path] = std::move(content); }
    [[nodiscard]] const std::map<std::string, std::string>& Files() const { return m_files; }

    // Empty when the invariant holds, else one line per violation. Leftover
    // temporary copies (hidden ".sortivo-*.part") count as violations unless
    // allowed, which only a killed process may leave.
    [[nodiscard]] std::vector<std::string> Check(const std::vector<std::filesystem::path>& roots,
                                                 bool allowTemporaries = false) const;
    // How many of the files exist more than once (a copy finished, the
    // source not yet deleted).
    [[nodiscard]] int Duplicates(const std::vector<std::filesystem::path>& roots) const;

private:
    std::map<std::string, std::string> m_files; // name -> content
    std::map<std::filesystem::path, std::string> m_kept;
};

// Makes the folder when missing, else removes everything in it (also what was
// left without permissions); the folder itself stays, so a mount point can be
// emptied.
void EmptyFolder(const std::filesystem::path& folder);

} // namespace svo::test
