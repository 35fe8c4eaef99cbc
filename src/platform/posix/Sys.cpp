/*
 * Holds the table of system-call pointers through which the platform layer makes its calls, and
 * wrappers that retry interrupted calls. RealSysCalls builds the table of the real calls once.
 * Sys() returns a modifiable copy made on first use, which ScopedSysCalls overwrites and later
 * restores. Each wrapper fetches its entry from Sys() on every call, so a swapped table takes
 * effect at once.
 */
#include "platform/posix/Sys.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace svo::platform::posix {

namespace {

// open is declared with a variable argument list, so this wrapper gives it the fixed signature the
// table's pointer needs and always passes the mode.
int RealOpen(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

// Returns the lowest free descriptor, marked close-on-exec.
int RealDup(int fd) {
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

} // namespace

const SysCalls& RealSysCalls() {
    // Designated initializers must follow the order of SysCalls' declaration.
    static const SysCalls real{
        .open = RealOpen,
        .read = ::read,
        .write = ::write,
        .fsync = ::fsync,
        .close = ::close,
        .rename = ::rename,
        .unlink = ::unlink,
        .mkdir = ::mkdir,
        .fstat = ::fstat,
        .stat = ::stat,
        .lstat = ::lstat,
        .statvfs = ::statvfs,
        .chmod = ::chmod,
        .fchmod = ::fchmod,
        .futimens = ::futimens,
        .copy_file_range = ::copy_file_range,
        .renameat2 = ::renameat2,
        .readlink = ::readlink,
        .symlink = ::symlink,
        .link = ::link,
        .linkat = ::linkat,
        .dup = RealDup,
        .utimensat = ::utimensat,
        .lseek = ::lseek,
        .flock = ::flock,
        .pread = ::pread,
        .rmdir = ::rmdir,
    };
    return real;
}

SysCalls& Sys() {
    // Copied from the real table once, at the first call; later changes go to this copy only.
    static SysCalls current = RealSysCalls();
    return current;
}

std::atomic<int>& UnnamedLinkWay() {
    static std::atomic<int> way{0};
    return way;
}

int Open(const char* path, int flags, mode_t mode) {
    int fd;
    do {
        // O_CLOEXEC is always added, so no descriptor opened here passes into a program started
        // with exec.
        fd = Sys().open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

ssize_t ReadSome(int fd, void* buffer, size_t count) {
    ssize_t n;
    do {
        n = Sys().read(fd, buffer, count);
    } while (n < 0 && errno == EINTR);
    return n;
}

ssize_t ReadSomeAt(int fd, void* buffer, size_t count, off_t offset) {
    ssize_t n;
    do {
        n = Sys().pread(fd, buffer, count, offset);
    } while (n < 0 && errno == EINTR);
    return n;
}

int WriteAll(int fd, const void* buffer, size_t count) {
    const char* p = static_cast<const char*>(buffer);
    // A partial write advances the pointer and writes the rest; an interrupted write is simply
    // retried.
    while (count > 0) {
        const ssize_t n = Sys().write(fd, p, count);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        // A write of 0 bytes for a nonzero count carries no errno of its own, so ENOSPC is set for
        // the caller.
        if (n == 0) {
            errno = ENOSPC;
            return -1;
        }
        p += n;
        count -= static_cast<size_t>(n);
    }
    return 0;
}

int Close(int fd) {
    // Linux releases the descriptor even when close reports EINTR, so no retry.
    return Sys().close(fd);
}

int RenameNoReplace(const char* from, const char* to) {
    if (Sys().renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // Only a kernel or file system without the no-replace rename falls back; EEXIST and every
    // other reason are returned as they are.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return -1;
    }
    // link fails with EEXIST when the new name exists, so the fallback never replaces a target
    // either.
    if (Sys().link(from, to) != 0) {
        return -1;
    }
    if (Sys().unlink(from) != 0) {
        // Both names lead to the file now; take the new one back so the
        // caller sees the state it started from.
        const int error = errno;
        Sys().unlink(to);
        errno = error;
        return -1;
    }
    return 0;
}

int Flock(int fd, int operation) {
    int rc;
    // Only EINTR is retried; a LOCK_NB request that finds the lock held fails at once.
    do {
        rc = Sys().flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

} // namespace svo::platform::posix
