/*
 * POSIX file helpers that report failure as an errno value, 0 meaning success. ReadState returns a
 * file's whole content and permission bits. WriteAtomically resolves a symbolic link, writes to a
 * uniquely named temporary file in the same folder, flushes it and renames it over the target.
 * MakeFolders uses ParentOf to create missing parents first. RemoveFile treats a missing file as
 * success. Every open goes through OpenRetry, which sets close-on-exec.
 */
#include "shellext/FileOps.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace svo::shellext {

namespace {

// Retries an open interrupted by a signal. O_CLOEXEC is always added, so descriptors are not
// inherited by programs started later.
int OpenRetry(const char* path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Loops because write may take only part of the data. A write of zero bytes is reported as ENOSPC,
// so the loop cannot spin forever.
int WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            return ENOSPC;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// The file a path finally names; the path itself when it is no link or the
// link dangles.
std::string FollowLinks(const std::string& path) {
    struct stat st {};
    // A path that does not exist yet is returned unchanged, so the new file is created at that
    // path.
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        return path;
    }
    // Given nullptr, realpath allocates the result with malloc, so std::free releases it.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : path;
}

} // namespace

std::optional<FileState> ReadState(const std::string& path, int& error) {
    const int fd = OpenRetry(path.c_str(), O_RDONLY, 0);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    FileState state;
    struct stat st {};
    // If fstat fails, the read loop never runs and nothing is returned.
    error = fstat(fd, &st) == 0 ? 0 : errno;
    state.mode = st.st_mode & 07777;
    char buffer[8192];
    while (error == 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = errno;
        } else if (n == 0) {
            break;
        } else {
            state.content.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    if (error != 0) {
        return std::nullopt;
    }
    return state;
}

int WriteAtomically(const std::string& path, std::string_view content, mode_t mode, bool exact) {
    static std::atomic<unsigned> counter{0};
    const std::string target = FollowLinks(path);
    const std::string folder = ParentOf(target);
    // Without a '/', npos + 1 wraps to 0, so base is the whole path. Example: "/a/b/c" gives the
    // temporary file "/a/b/.c.svoext-PID-N".
    const std::string base = target.substr(target.find_last_of('/') + 1);
    std::string temp;
    int fd = -1;
    // O_EXCL with a per-process name: never share or clobber a temporary.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // The counter is atomic, so threads never build the same name. EEXIST moves on to the next
        // number, up to 100 tries.
        temp = folder + "/." + base + ".svoext-" + std::to_string(getpid()) + "-" +
               std::to_string(counter.fetch_add(1));
        fd = OpenRetry(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
        if (fd < 0 && errno != EEXIST) {
            return errno;
        }
    }
    if (fd < 0) {
        return EEXIST;
    }
    int error = WriteAll(fd, content);
    // open applies the umask to the mode, so fchmod sets the exact bits.
    if (error == 0 && exact && fchmod(fd, mode) != 0) {
        error = errno;
    }
    if (error == 0 && fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0 && errno != EINTR) {
        error = errno;
    }
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) {
        error = errno;
    }
    // Any failure after the temporary file was created removes it, leaving the target untouched.
    if (error != 0) {
        ::unlink(temp.c_str());
    }
    return error;
}

int MakeFolders(const std::string& path, std::vector<std::string>& created) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    }
    if (errno != ENOENT) {
        return errno;
    }
    const std::string parent = ParentOf(path);
    // ParentOf returns "/" for "/" and "." for ".", so the recursion stops there. Parents are
    // pushed before their children.
    if (parent != path) {
        if (const int error = MakeFolders(parent, created); error != 0) {
            return error;
        }
    }
    if (::mkdir(path.c_str(), 0755) != 0) {
        return errno;
    }
    created.push_back(path);
    return 0;
}

int RemoveFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return errno;
    }
    return 0;
}

std::string ParentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

} // namespace svo::shellext
