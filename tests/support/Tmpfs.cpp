#include "support/Tmpfs.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace svo::test {

namespace {

// Once per process: a private copy of the mount table.
bool EnterOwnMountNamespace(std::string& reason) {
    static int error = -1;
    if (error < 0) {
        error = 0;
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            error = errno;
        }
    }
    if (error != 0) {
        reason = std::string("no mount namespace: ") + std::strerror(error);
    }
    return error == 0;
}

} // namespace

Tmpfs::Tmpfs(std::string_view options) : m_path(m_dir.path().string()) {
    if (!EnterOwnMountNamespace(m_reason)) {
        return;
    }
    const std::string data(options);
    if (mount("tmpfs", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, data.c_str()) != 0) {
        m_reason = std::string("mounting a tmpfs was refused: ") + std::strerror(errno);
        return;
    }
    m_mounted = true;
}

Tmpfs::~Tmpfs() {
    if (m_mounted) {
        umount2(m_path.c_str(), MNT_DETACH);
    }
}

void FillFileSystem(const std::string& folder) {
    const std::string path = folder + "/.filler";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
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
