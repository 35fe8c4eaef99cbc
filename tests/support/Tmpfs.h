#pragma once

#include <string>
#include <string_view>

#include "support/TempDir.h"

namespace svo::test {

// A small tmpfs mounted on a temporary folder for the lifetime of the object,
// for tests of full disks and of other mounts. The test process first moves
// into a mount namespace of its own, so the mount never leaks out of it, and
// the tools the test starts see the same mounts. Mounting needs privileges:
// check mounted() and skip the test when it is false (reason() tells why).
class Tmpfs {
public:
    // options as for mount -o, e.g. "size=1m,mode=0755".
    explicit Tmpfs(std::string_view options);
    ~Tmpfs();
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;

    [[nodiscard]] bool mounted() const { return m_mounted; }
    [[nodiscard]] const std::string& reason() const { return m_reason; }
    [[nodiscard]] const std::string& path() const { return m_path; }
    std::string operator/(std::string_view relative) const { return m_path + "/" + std::string(relative); }

private:
    TempDir m_dir{"mnt"};
    std::string m_path;
    bool m_mounted = false;
    std::string m_reason;
};

// Fills the file system that holds the folder up to its last byte.
void FillFileSystem(const std::string& folder);

} // namespace svo::test
