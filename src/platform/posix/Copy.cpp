#include "platform/Copy.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/SystemError.h"
#include "platform/posix/Sys.h"

namespace svo::platform {

using posix::Sys;
using posix::UniqueFd;

bool CopyResult::cancelled() const {
    return error == ECANCELED;
}

namespace {

constexpr std::string_view kTemporaryPrefix = ".sortivo-";
constexpr std::string_view kTemporarySuffix = ".part";

// The writing process of a temporary name ".sortivo-PID-N.part"; 0 for any
// other name.
pid_t TemporaryWriter(std::string_view name) {
    if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) {
        return 0;
    }
    name.remove_prefix(kTemporaryPrefix.size());
    name.remove_suffix(kTemporarySuffix.size());
    pid_t pid = 0;
    const auto [pidEnd, pidError] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (pidError != std::errc() || pid <= 0 || pidEnd == name.data() + name.size() || *pidEnd != '-') {
        return 0;
    }
    const std::string_view counter(pidEnd + 1,
                                   static_cast<std::size_t>(name.data() + name.size() - pidEnd - 1));
    if (counter.empty() || counter.find_first_not_of("0123456789") != std::string_view::npos) {
        return 0;
    }
    return pid;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A name beside the target, hidden and such that it cannot be mistaken for a
// finished file.
std::string TemporaryName(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = target.rfind('/');
    return (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) +
           std::string(kTemporaryPrefix) + std::to_string(getpid()) + "-" + std::to_string(counter++) +
           std::string(kTemporarySuffix);
}

// A new, empty file under such a name.
UniqueFd CreateTemporary(const std::string& target, std::string& tempPath) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = TemporaryName(target);
        UniqueFd fd(posix::Open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
        if (fd || errno != EEXIST) {
            return fd;
        }
    }
    return UniqueFd();
}

bool FallBackToReadWrite(int error) {
    // Older kernels and some file systems refuse the kernel copy between
    // file systems or for special files; plain reads and writes still work.
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EBADF ||
           error == ETXTBSY;
}

// Moves the data and calls the progress routine per chunk. Returns 0 or the
// errno of the failure (ECANCELED when the routine said stop).
int CopyData(int in, int out, std::uint64_t total, const CopyProgress& progress, std::size_t chunkSize) {
    std::uint64_t copied = 0;
    std::uint64_t reported = 0;
    auto report = [&](bool force) {
        if (!progress || (!force && copied - reported < chunkSize)) {
            return true;
        }
        reported = copied;
        return progress(total, copied);
    };
    if (!report(true)) {
        return ECANCELED;
    }
    bool kernelCopy = true;
    while (kernelCopy) {
        const ssize_t n = Sys().copy_file_range(in, nullptr, out, nullptr, chunkSize, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (!FallBackToReadWrite(errno)) {
                return errno;
            }
            kernelCopy = false;
        } else if (n == 0) {
            // End of file, or a file whose size the kernel copy cannot see
            // (some pseudo files); the reads below find out which.
            kernelCopy = false;
        } else {
            copied += static_cast<std::uint64_t>(n);
            if (!report(true)) {
                return ECANCELED;
            }
        }
    }
    // Where the kernel copy reached the size the file had when it was
    // opened, the end it met is the file's: no read needs to confirm it.
    if (total == 0 || copied < total) {
        // Left uninitialised: zeroing a megabyte per file would cost more
        // than copying a small one.
        const std::size_t bufferSize = std::min<std::size_t>(chunkSize, std::size_t{1} << 20);
        const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
        for (;;) {
            const ssize_t n = posix::ReadSome(in, buffer.get(), bufferSize);
            if (n < 0) {
                return errno;
            }
            if (n == 0) {
                break;
            }
            if (posix::WriteAll(out, buffer.get(), static_cast<std::size_t>(n)) != 0) {
                return errno;
            }
            copied += static_cast<std::uint64_t>(n);
            if (!report(false)) {
                return ECANCELED;
            }
        }
    }
    if (copied != reported && !report(true)) {
        return ECANCELED;
    }
    return 0;
}

// The permission bits a copy may carry. The setuid, setgid and sticky bits
// stay only where the copy keeps the source's owner and group: otherwise a
// run as root would make another user's setuid program a root one.
mode_t CopiedMode(const struct stat& source, const struct stat& copy) {
    mode_t mode = source.st_mode & 07777;
    if (copy.st_uid != source.st_uid || copy.st_gid != source.st_gid) {
        mode &= 0777;
    }
    return mode;
}

// Gives the finished temporary file the source's permission bits and
// last-write time, then closes it; 0 or errno.
int FinishTemporary(UniqueFd fd, const struct stat& source, bool flush) {
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    struct stat copy {};
    int error = 0;
    if (Sys().fstat(fd.get(), &copy) != 0 || Sys().fchmod(fd.get(), CopiedMode(source, copy)) != 0 ||
        Sys().futimens(fd.get(), times) != 0 || (flush && Sys().fsync(fd.get()) != 0)) {
        error = errno;
    }
    // Network file systems may report a failed write only here.
    if (posix::Close(fd.release()) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

void SyncFolder(const std::string& folder) {
    UniqueFd fd(posix::Open(folder.c_str(), O_RDONLY | O_DIRECTORY));
    if (fd) {
        Sys().fsync(fd.get());
    }
}

// How often a copy that may not replace looks for another name when the one
// it was given is taken at the last moment; each try asks for a fresh name.
constexpr int kNameRetries = 100;

// Gives the finished temporary file the target's name; 0 or errno. Without
// replaceExisting the name is taken only while it is free, and a name taken
// meanwhile is replaced by the next one the caller offers.
int Publish(const std::string& temp, std::string& target, const CopyOptions& options) {
    if (options.replaceExisting) {
        return Sys().rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
    }
    for (int attempt = 0;; ++attempt) {
        if (posix::RenameNoReplace(temp.c_str(), target.c_str()) == 0) {
            return 0;
        }
        const int error = errno;
        if (error != EEXIST || attempt == kNameRetries || !options.nextName || !options.nextName(target)) {
            return error;
        }
    }
}

// The names of an absolute path, cleaned as text: no ".", "..", or empty ones.
std::vector<std::string_view> PathParts(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
            continue;
        }
        parts.push_back(part);
    }
    return parts;
}

// The folder with links resolved, as the system resolves a relative link's
// text from it; the text itself when that fails.
std::string RealFolder(const std::string& folder) {
    std::unique_ptr<char, decltype(&std::free)> real(realpath(folder.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : folder;
}

// The text for a link in newFolder that leads where text leads from
// oldFolder. Absolute texts stay; relative ones are rewritten so a moved or
// copied link does not dangle.
std::string RetargetLink(const std::string& text, const std::string& oldFolder,
                         const std::string& newFolder) {
    if (text.starts_with('/')) {
        return text;
    }
    const std::string from = RealFolder(oldFolder);
    const std::string to = RealFolder(newFolder);
    if (from == to) {
        return text;
    }
    const std::string destination = from + "/" + text;
    const std::vector<std::string_view> dest = PathParts(destination);
    const std::vector<std::string_view> base = PathParts(to);
    std::size_t common = 0;
    while (common < dest.size() && common < base.size() && dest[common] == base[common]) {
        ++common;
    }
    std::string relative;
    for (std::size_t i = common; i < base.size(); ++i) {
        relative += "../";
    }
    for (std::size_t i = common; i < dest.size(); ++i) {
        relative.append(dest[i]).push_back('/');
    }
    if (relative.empty()) {
        return ".";
    }
    relative.pop_back();
    return relative;
}

// A link as a new link beside the target, leading to the same file.
int CopyLink(const std::string& source, const struct stat& st, std::string& target,
             const CopyProgress& progress, const CopyOptions& options) {
    if (progress && !progress(0, 0)) {
        return ECANCELED;
    }
    std::string text(PATH_MAX, '\0');
    const ssize_t n = Sys().readlink(source.c_str(), text.data(), text.size());
    if (n < 0) {
        return errno;
    }
    text.resize(static_cast<std::size_t>(n));
    text = RetargetLink(text, FolderOf(source), FolderOf(target));
    std::string temp;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        temp = TemporaryName(target);
        error = Sys().symlink(text.c_str(), temp.c_str()) == 0 ? 0 : errno;
    }
    if (error != 0) {
        return error;
    }
    // The link's own time, as for files; a file system may not keep it.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    Sys().utimensat(AT_FDCWD, temp.c_str(), times, AT_SYMLINK_NOFOLLOW);
    error = Publish(temp, target, options);
    if (error != 0) {
        Sys().unlink(temp.c_str());
        return error;
    }
    if (options.flushToDisk) {
        SyncFolder(FolderOf(target));
    }
    return 0;
}

int Copy(const std::string& source, std::string& target, const CopyProgress& progress,
         const CopyOptions& options) {
    struct stat link {};
    if (Sys().lstat(source.c_str(), &link) != 0) {
        return errno;
    }
    // Non-blocking, so that a named pipe that matched a mask cannot hang the run.
    UniqueFd in(posix::Open(source.c_str(), O_RDONLY | O_NONBLOCK));
    struct stat st {};
    if (in && Sys().fstat(in.get(), &st) != 0) {
        return errno;
    }
    if (!in && !S_ISLNK(link.st_mode)) {
        return errno;
    }
    if (in && S_ISDIR(st.st_mode)) {
        return EISDIR;
    }
    struct stat existing {};
    if (Sys().lstat(target.c_str(), &existing) == 0 && existing.st_dev == link.st_dev &&
        existing.st_ino == link.st_ino) {
        return EINVAL;
    }
    if (Sys().stat(target.c_str(), &existing) == 0) {
        // Also a link's own file: a link put in its place would lead to itself.
        if (in && existing.st_dev == st.st_dev && existing.st_ino == st.st_ino) {
            return EINVAL;
        }
        if (S_ISDIR(existing.st_mode)) {
            return EISDIR;
        }
    }
    if (S_ISLNK(link.st_mode)) {
        return CopyLink(source, link, target, progress, options);
    }
    if (!S_ISREG(st.st_mode)) {
        return ENOTSUP;
    }
    std::string temp;
    UniqueFd out = CreateTemporary(target, temp);
    if (!out) {
        return errno;
    }
    int error = CopyData(in.get(), out.get(), static_cast<std::uint64_t>(st.st_size), progress,
                         std::max<std::size_t>(options.chunkSize, 4096));
    if (error == 0) {
        error = FinishTemporary(std::move(out), st, options.flushToDisk);
    }
    if (error == 0) {
        error = Publish(temp, target, options);
    }
    if (error != 0) {
        out.reset();
        Sys().unlink(temp.c_str());
        return error;
    }
    if (options.flushToDisk) {
        SyncFolder(FolderOf(target));
    }
    return 0;
}

} // namespace

CopyResult CopyFileWithProgress(const std::string& source, const std::string& target,
                                const CopyProgress& progress, const CopyOptions& options) {
    CopyResult result{0, target};
    result.error = Copy(source, result.target, progress, options);
    if (result.error != 0) {
        RecordError(result.error);
    }
    return result;
}

bool IsCopyTemporaryName(std::string_view name) {
    return TemporaryWriter(name) != 0;
}

bool RemoveAbandonedCopyTemporary(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const pid_t writer =
        TemporaryWriter(slash == std::string::npos ? path : std::string_view(path).substr(slash + 1));
    // A process of that number that is alive, or that we may not signal, may
    // still be writing; so may a copy on another machine sharing the folder,
    // which only the file's age tells.
    if (writer == 0 || writer == getpid() || kill(writer, 0) == 0 || errno != ESRCH) {
        return false;
    }
    constexpr std::time_t kQuietSeconds = 10 * 60;
    struct stat st {};
    if (Sys().lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        std::time(nullptr) - st.st_mtim.tv_sec < kQuietSeconds) {
        return false;
    }
    return Sys().unlink(path.c_str()) == 0;
}

} // namespace svo::platform
