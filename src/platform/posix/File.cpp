/*
 * Reads and writes whole files, queries and changes file attributes, and provides InputFile for
 * positioned reads of one regular file. A write goes to a file created exclusively, which is
 * written, fsynced and closed before anything else happens. ReplaceFile then renames a temporary
 * over the target, so readers see either the old content or the new one, while CreateNewFile
 * refuses an existing name. Most calls go through posix::Sys() and its EINTR-retrying wrappers.
 * Failing functions hand back the errno, and some also record it with RecordError.
 */
#include "platform/File.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/SystemError.h"
#include "platform/posix/Sys.h"

namespace svo::platform {

using posix::Sys;
using posix::UniqueFd;

// Reads in 4096-byte chunks until read returns 0 rather than trusting the reported size; on a read
// error the data gathered so far is dropped.
std::optional<std::string> ReadWholeFile(const std::string& path, int& error) {
    UniqueFd fd(posix::Open(path.c_str(), O_RDONLY));
    if (!fd) {
        error = errno;
        return std::nullopt;
    }
    std::string data;
    char buffer[4096];
    for (;;) {
        const ssize_t n = posix::ReadSome(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            error = errno;
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
    error = 0;
    return data;
}

namespace {

// The file a path finally names, following symbolic links; the path itself
// when it is no link or the link dangles.
std::string ResolveLinks(const std::string& path) {
    // Only a link is resolved; a plain file, or a path lstat cannot see, comes back unchanged.
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        return path;
    }
    // realpath with a null buffer allocates its result, which free releases; the result is
    // absolute with every link in it resolved.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : path;
}

WriteResult Failed(WriteFailure failure, int error) {
    return {failure, error};
}

// Writes all the data, flushes it to disk and closes; 0 or the errno of the
// first failure (a network file system may report one only at the close).
int WriteFlushAndClose(UniqueFd fd, std::string_view data) {
    // The first failure wins, but close still runs after a failed write or fsync, so the
    // descriptor is always given up.
    int error = 0;
    if (posix::WriteAll(fd.get(), data.data(), data.size()) != 0 || Sys().fsync(fd.get()) != 0) {
        error = errno;
    }
    // release hands the descriptor over, so UniqueFd does not close it a second time.
    if (posix::Close(fd.release()) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

} // namespace

WriteResult ReplaceFile(const std::string& path, std::string_view data, unsigned newMode) {
    // Writing to the link's target replaces the file the link names and leaves the link itself in
    // place.
    const std::string target = ResolveLinks(path);
    mode_t mode = static_cast<mode_t>(newMode);
    struct stat st {};
    // An existing file keeps its permission, setuid, setgid and sticky bits, for example 0640, and
    // newMode applies only to a new file; open still applies the umask.
    if (stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    }
    // O_EXCL with a per-process name: two instances never share a temporary.
    const std::string temp = target + ".tmp-" + std::to_string(getpid());
    // A temporary left behind by an earlier process with the same id would make the O_EXCL open
    // fail.
    Sys().unlink(temp.c_str());
    UniqueFd fd(posix::Open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode));
    if (!fd) {
        return Failed(WriteFailure::Create, errno);
    }
    int error = WriteFlushAndClose(std::move(fd), data);
    // The rename comes only after the data is flushed, and it replaces the target in one step
    // within its folder.
    if (error == 0 && Sys().rename(temp.c_str(), target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        // On any failure the temporary goes and the target keeps its old content.
        Sys().unlink(temp.c_str());
        return Failed(WriteFailure::Write, error);
    }
    return {};
}

WriteResult CreateNewFile(const std::string& path, std::string_view data, unsigned mode) {
    // O_EXCL fails with EEXIST on any existing name, a dangling link included.
    UniqueFd fd(posix::Open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, static_cast<mode_t>(mode)));
    if (!fd) {
        return Failed(WriteFailure::Create, errno);
    }
    const int error = WriteFlushAndClose(std::move(fd), data);
    if (error != 0) {
        // The partly written file is removed, so no truncated file is left under the name.
        Sys().unlink(path.c_str());
        return Failed(WriteFailure::Write, error);
    }
    return {};
}

bool PathExists(const std::string& path) {
    struct stat st {};
    // An empty path is false without a system call; stat follows links, so a dangling link counts
    // as absent here but present for EntryExists.
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirectory(const std::string& path, int& error) {
    // The umask trims the 0777 mode.
    if (Sys().mkdir(path.c_str(), 0777) != 0) {
        error = errno;
        return false;
    }
    error = 0;
    return true;
}

bool InputFile::Open(const std::string& path, int& error) {
    // Any file already open is closed first, so a failed Open leaves the object closed.
    Close();
    // O_NONBLOCK: opening a FIFO must not wait for a writer; the type test
    // below refuses it anyway.
    UniqueFd fd(posix::Open(path.c_str(), O_RDONLY | O_NONBLOCK));
    struct stat st {};
    if (!fd || Sys().fstat(fd.get(), &st) != 0) {
        error = errno;
        return false;
    }
    // Folders report EISDIR; every other non-regular type reports EINVAL.
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    m_fd = fd.release();
    // The size is the one seen at open time.
    m_size = static_cast<std::uint64_t>(st.st_size);
    m_position = 0;
    error = 0;
    return true;
}

void InputFile::Close() {
    if (m_fd >= 0) {
        posix::Close(m_fd);
        m_fd = -1;
    }
    m_size = 0;
    m_position = 0;
}

std::ptrdiff_t InputFile::Read(void* buffer, std::size_t count) {
    // The position moves by the bytes read; at the end of the file 0 is returned and the position
    // stays.
    const std::ptrdiff_t n = ReadAt(m_position, buffer, count);
    if (n > 0) {
        m_position += static_cast<std::uint64_t>(n);
    }
    return n;
}

// Loops on pread until count bytes or the end of the file without moving the position, so a short
// count means the end was reached; an error part way returns -1.
std::ptrdiff_t InputFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) {
    if (m_fd < 0) {
        errno = EBADF;
        return -1;
    }
    char* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = posix::ReadSomeAt(m_fd, p + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::ptrdiff_t>(done);
}

std::optional<std::int64_t> LastWriteTime(const std::string& path) {
    struct stat st {};
    if (path.empty() || Sys().stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

std::string ErrorText(int error) {
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not be in the buffer.
    return strerror_r(error, buffer, sizeof buffer);
}

namespace {

bool Recorded(int& error) {
    error = errno;
    RecordError(error);
    return false;
}

} // namespace

bool EntryExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && Sys().lstat(path.c_str(), &st) == 0;
}

std::optional<std::uint64_t> FreeBytes(const std::string& path, int& error) {
    struct statvfs st {};
    if (Sys().statvfs(path.c_str(), &st) != 0) {
        Recorded(error);
        return std::nullopt;
    }
    error = 0;
    // f_bavail counts the blocks free to unprivileged users in f_frsize units, for example 1000
    // blocks of 4096 bytes give 4096000.
    const std::uint64_t blocks = st.f_bavail;
    const std::uint64_t blockSize = st.f_frsize;
    // Saturates instead of wrapping on absurd block counts.
    if (blockSize != 0 && blocks > UINT64_MAX / blockSize) {
        return UINT64_MAX;
    }
    return blocks * blockSize;
}

std::optional<unsigned> FileMode(const std::string& path, int& error) {
    struct stat st {};
    if (Sys().stat(path.c_str(), &st) != 0) {
        Recorded(error);
        return std::nullopt;
    }
    error = 0;
    return static_cast<unsigned>(st.st_mode & 07777);
}

bool SetFileMode(const std::string& path, unsigned mode, int& error) {
    if (Sys().chmod(path.c_str(), static_cast<mode_t>(mode)) != 0) {
        return Recorded(error);
    }
    error = 0;
    return true;
}

bool DeleteFile(const std::string& path, int& error) {
    if (Sys().unlink(path.c_str()) != 0) {
        return Recorded(error);
    }
    error = 0;
    return true;
}

} // namespace svo::platform
