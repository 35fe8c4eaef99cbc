#pragma once

#include <string>
#include <string_view>

#include "support/TempDir.h"

namespace svo::test {

// Whether the process has a mount table of its own to mount in, and if not,
// why not.
struct MountNamespace {
    bool entered = false;
    std::string reason;
};

// Moves the process into a mount namespace of its own, so that its mounts
// never leak out and the tools it starts see the same ones. Without the
// right to mount, the namespace comes with a user namespace that keeps the
// process's own user and group ids. A user namespace can only be made while
// the process has a single thread: the test main calls this first. Runs
// once; later calls return the first result.
const MountNamespace& EnterPrivateMountNamespace();

// A small tmpfs mounted on a temporary folder for the lifetime of the object,
// for tests of full disks and of other mounts, in the namespace above. Where
// the system allows neither namespace, check mounted() and skip the test
// when it is false (reason() tells why).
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
