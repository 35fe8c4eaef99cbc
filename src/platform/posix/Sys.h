#pragma once

// The one seam through which the program makes its system calls. Production
// code uses the real calls; a test can swap single entries for fakes that
// fail on purpose (a full disk after n bytes, a vanished file) and gets the
// real ones back when its ScopedSysCalls ends.

#include <atomic>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

namespace svo::platform::posix {

struct SysCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buffer, size_t count);
    ssize_t (*write)(int fd, const void* buffer, size_t count);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
    int (*mkdir)(const char* path, mode_t mode);
    int (*fstat)(int fd, struct stat* st);
    int (*stat)(const char* path, struct stat* st);
    int (*lstat)(const char* path, struct stat* st);
    int (*statvfs)(const char* path, struct statvfs* st);
    int (*chmod)(const char* path, mode_t mode);
    int (*fchmod)(int fd, mode_t mode);
    int (*futimens)(int fd, const struct timespec times[2]);
    ssize_t (*copy_file_range)(int in, off_t* inOffset, int out, off_t* outOffset, size_t count,
                               unsigned flags);
    // renameat2 with the flags of <linux/fs.h> (RENAME_NOREPLACE).
    int (*renameat2)(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
    ssize_t (*readlink)(const char* path, char* buffer, size_t size);
    int (*symlink)(const char* target, const char* path);
    int (*link)(const char* from, const char* to);
    // linkat: gives an unnamed (O_TMPFILE) file its name; never replaces.
    int (*linkat)(int fromDir, const char* from, int toDir, const char* to, int flags);
    // A duplicate that is closed on exec (F_DUPFD_CLOEXEC).
    int (*dup)(int fd);
    int (*utimensat)(int dir, const char* path, const struct timespec times[2], int flags);
    off_t (*lseek)(int fd, off_t offset, int whence);
    int (*flock)(int fd, int operation);
    ssize_t (*pread)(int fd, void* buffer, size_t count, off_t offset);
    int (*rmdir)(const char* path);
};

SysCalls& Sys();
const SysCalls& RealSysCalls();

// What a copy has learnt of the calls: how a file opened with O_TMPFILE
// takes a name here (0 until the first copy tries). Fakes change what
// works, so swapping the table forgets it.
std::atomic<int>& UnnamedLinkWay();

// Replaces the table for its lifetime; tests only.
class ScopedSysCalls {
public:
    explicit ScopedSysCalls(const SysCalls& calls) : m_saved(Sys()) {
        Sys() = calls;
        UnnamedLinkWay() = 0;
    }
    ~ScopedSysCalls() {
        Sys() = m_saved;
        UnnamedLinkWay() = 0;
    }
    ScopedSysCalls(const ScopedSysCalls&) = delete;
    ScopedSysCalls& operator=(const ScopedSysCalls&) = delete;

private:
    SysCalls m_saved;
};

// Calls with the EINTR retry; they return -1 and leave errno set on failure.
int Open(const char* path, int flags, mode_t mode = 0);
ssize_t ReadSome(int fd, void* buffer, size_t count);
ssize_t ReadSomeAt(int fd, void* buffer, size_t count, off_t offset);
// Writes everything or fails (-1, errno set; a short write without an error
// from the system reports ENOSPC).
int WriteAll(int fd, const void* buffer, size_t count);
int Close(int fd);
// Renames unless the target name exists (EEXIST then), atomically: where the
// file system has no no-replace rename, a hard link takes the new name (link
// never replaces) and the old name is removed. A file system with neither
// fails with the reason; the target is never replaced.
int RenameNoReplace(const char* from, const char* to);
// flock with the EINTR retry (a blocking request can be interrupted).
int Flock(int fd, int operation);

// Closes a descriptor when it goes out of scope.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (m_fd >= 0) {
            Close(m_fd);
        }
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

} // namespace svo::platform::posix
