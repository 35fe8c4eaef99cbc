/*
 * Gives the process, once, a mount namespace of its own and mounts small tmpfs volumes on
 * temporary folders inside it. When the process may not mount, the namespace is made together with
 * a user namespace that maps its user and group ids onto themselves. Tmpfs asks
 * EnterPrivateMountNamespace first and, if that failed or the mount is refused, stays unmounted
 * with the reason kept for the test's skip message. FillFileSystem writes into a hidden file until
 * the file system has no space left.
 */
#include "support/Tmpfs.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace svo::test {

namespace {

std::string Failure(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// Sends the whole text in one write and keeps the write's errno across close, so the caller's
// Failure message names the write's error and not a later one.
bool WriteProcFile(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int error = errno;
    close(fd);
    errno = error;
    return written;
}

MountNamespace Enter() {
    // A plain mount namespace works for a privileged process; only EPERM suggests an ordinary
    // user, and any other error gives up at once.
    if (unshare(CLONE_NEWNS) != 0) {
        if (errno != EPERM) {
            return {false, Failure("no mount namespace", errno)};
        }
        // An ordinary user. Inside the user namespace the process keeps its
        // ids, so the files it makes, the trash folders named after its id
        // and the programs it starts (which run without any privilege) are
        // the same as outside; only this process may mount.
        const uid_t uid = geteuid();
        // The ids are read before the user namespace exists, because inside it they count as
        // unmapped until the maps are written.
        const gid_t gid = getegid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            const int error = errno;
            const char* why = error == EINVAL   ? " (the process has threads already)"
                              : error == ENOSPC ? " (sysctl user.max_user_namespaces is 0 or reached)"
                              : error == EPERM  ? " (unprivileged user namespaces are switched off)"
                                                : "";
            // The hint names the usual cause of each errno; any other errno gets the bare system
            // text.
            return {false, Failure(std::string("no user namespace") + why, error)};
        }
        // The group map needs setgroups refused first.
        if (!WriteProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
            !WriteProcFile("/proc/self/setgroups", "deny") ||
            !WriteProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
            // Each map line maps one id to itself, e.g. "1000 1000 1".
            return {false, Failure("cannot map the user into its namespace", errno)};
        }
    }
    // Recursively private propagation keeps tmpfs mounts made later from appearing in the parent
    // namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return {false, Failure("cannot make the mounts private", errno)};
    }
    return {true, {}};
}

} // namespace

const MountNamespace& EnterPrivateMountNamespace() {
    // A function-local static, so Enter runs only on the first call and every later call, failed
    // or not, gets that first result.
    static const MountNamespace state = Enter();
    return state;
}

// m_dir is declared before m_path and so is built first; the initializer reads the folder it made.
Tmpfs::Tmpfs(std::string_view options) : m_path(m_dir.path().string()) {
    const MountNamespace& own = EnterPrivateMountNamespace();
    if (!own.entered) {
        m_reason = own.reason;
        return;
    }
    const std::string data(options);
    // The options text goes to tmpfs unchanged as the mount data.
    if (mount("tmpfs", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, data.c_str()) != 0) {
        m_reason = Failure("mounting a tmpfs was refused", errno);
        return;
    }
    m_mounted = true;
}

Tmpfs::~Tmpfs() {
    if (m_mounted) {
        // A lazy detach succeeds even while files on the volume are still open; m_dir is destroyed
        // after this body and removes the folder.
        umount2(m_path.c_str(), MNT_DETACH);
    }
}

void FillFileSystem(const std::string& folder) {
    const std::string path = folder + "/.filler";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    // Writes 64 KiB at a time while that succeeds. Each ENOSPC halves the size, so the tail of the
    // space is filled by smaller writes until a 1-byte write fails and size becomes 0; any other
    // error stops at once.
    std::vector<char> block(64 * 1024, 'f');
    for (std::size_t size = block.size(); size > 0;) {
        if (write(fd, block.data(), size) < 0) {
            if (errno != ENOSPC) {
                break;
            }
            size /= 2; // fill the last partial block too
        }
    }
    close(fd);
}

} // namespace svo::test
