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

// Gives the finished copy the source's permission bits and last-write time
// and, when asked, flushes it to disk; 0 or errno.
int FinishCopy(int fd, const struct stat& source, bool flush) {
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    mode_t mode = source.st_mode & 07777;
    // Only the special bits depend on who owns the copy.
    if ((mode & 07000) != 0) {
        struct stat copy {};
        if (Sys().fstat(fd, &copy) != 0) {
            return errno;
        }
        mode = CopiedMode(source, copy);
    }
    if (Sys().fchmod(fd, mode) != 0 || Sys().futimens(fd, times) != 0 || (flush && Sys().fsync(fd) != 0)) {
        return errno;
    }
    return 0;
}

// FinishCopy, then closes; 0 or errno.
int FinishTemporary(UniqueFd fd, const struct stat& source, bool flush) {
    int error = FinishCopy(fd.get(), source, flush);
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

// The source as the copy found it: the entry itself, and the file it leads
// to when that could be opened.
struct Source {
    struct stat entry {};
    struct stat file {};
    bool opened = false;
};

bool SameId(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// EINVAL when the entry at the target is the source itself, also through
// links (a link put in place of its own file would lead to itself); EISDIR
// when it is a folder; else 0.
int CheckTarget(const std::string& target, const Source& source) {
    struct stat existing {};
    if (Sys().lstat(target.c_str(), &existing) == 0 && SameId(existing, source.entry)) {
        return EINVAL;
    }
    if (Sys().stat(target.c_str(), &existing) == 0) {
        if (source.opened && SameId(existing, source.file)) {
            return EINVAL;
        }
        if (S_ISDIR(existing.st_mode)) {
            return EISDIR;
        }
    }
    return 0;
}

// How often a copy that may not replace looks for another name when the one
// it was given is taken at the last moment; each try asks for a fresh name.
constexpr int kNameRetries = 100;

// Gives a finished copy a name that may not replace anything: give(name)
// returns 0 or errno, EEXIST when the name is taken. A taken name gives way
// to the next one the caller offers, unless the source itself holds it: then
// there is nothing to copy (EINVAL).
template <typename Give>
int PublishNoReplace(std::string& target, const Source& source, const CopyOptions& options, Give give) {
    for (int attempt = 0;; ++attempt) {
        const int error = give(target);
        if (error != EEXIST) {
            return error;
        }
        if (CheckTarget(target, source) == EINVAL) {
            return EINVAL;
        }
        if (attempt == kNameRetries || !options.nextName || !options.nextName(target)) {
            return EEXIST;
        }
    }
}

// Gives the finished temporary file the target's name; 0 or errno. Without
// replaceExisting the name is taken only while it is free.
int Publish(const std::string& temp, std::string& target, const Source& source, const CopyOptions& options) {
    if (options.replaceExisting) {
        return Sys().rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
    }
    return PublishNoReplace(target, source, options, [&temp](const std::string& name) {
        return posix::RenameNoReplace(temp.c_str(), name.c_str()) == 0 ? 0 : errno;
    });
}

// How a finished unnamed (O_TMPFILE) copy gets its name: linkat on its
// descriptor (AT_EMPTY_PATH: for the descriptor's opener since Linux 6.10,
// before only with CAP_DAC_READ_SEARCH), else through its link in
// /proc/self/fd. Learnt at the first copy (posix::UnnamedLinkWay); with
// neither, copies go back to named temporary files.
enum UnnamedLink : int { kLinkEmptyPath, kLinkProcFd, kLinkNone };

// What LinkUnnamed returns when this system cannot name an unnamed file.
constexpr int kCannotName = -1;

// Gives the unnamed file at fd the name; linkat never replaces, so this is
// also the no-replace publish. 0, errno, or kCannotName.
int LinkUnnamed(int fd, const std::string& target) {
    const int how = posix::UnnamedLinkWay().load(std::memory_order_relaxed);
    // ENOENT is a refusal, or a target folder that is gone; the proc link
    // tells the two apart.
    if (how == kLinkEmptyPath) {
        if (Sys().linkat(fd, "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH) == 0) {
            return 0;
        }
        if (errno != ENOENT) {
            return errno;
        }
    }
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    if (Sys().linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        posix::UnnamedLinkWay().store(kLinkProcFd, std::memory_order_relaxed);
        return 0;
    }
    const int error = errno;
    struct stat st {};
    if (error == ENOENT && Sys().lstat(proc.c_str(), &st) != 0) {
        posix::UnnamedLinkWay().store(kLinkNone, std::memory_order_relaxed);
        return kCannotName;
    }
    return error;
}

// A file system may report a failed write only when a descriptor is closed.
// Closing a duplicate brings such a failure out while the copy can still
// vanish unnamed.
int FlushThroughDuplicate(int fd) {
    const int duplicate = Sys().dup(fd);
    if (duplicate < 0) {
        return errno;
    }
    return posix::Close(duplicate) == 0 ? 0 : errno;
}

bool UnnamedUnsupported(int error) {
    // EISDIR: a kernel that does not know O_TMPFILE sees O_DIRECTORY only.
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// A regular file's data to the target through a temporary that takes the
// target's name when complete.
int CopyRegular(int in, const Source& source, std::string& target, const CopyProgress& progress,
                const CopyOptions& options) {
    const std::uint64_t size = static_cast<std::uint64_t>(source.file.st_size);
    const std::size_t chunkSize = std::max<std::size_t>(options.chunkSize, 4096);
    // Without replacing, the copy is written to an unnamed file in the
    // target's folder: a killed run leaves nothing behind, and linkat both
    // names it and refuses a taken name. Replacing needs a named one, which
    // rename can put over the old file.
    if (!options.replaceExisting && posix::UnnamedLinkWay().load(std::memory_order_relaxed) != kLinkNone) {
        UniqueFd out(posix::Open(FolderOf(target).c_str(), O_TMPFILE | O_WRONLY, 0600));
        if (out) {
            int error = CopyData(in, out.get(), size, progress, chunkSize);
            if (error == 0) {
                error = FinishCopy(out.get(), source.file, options.flushToDisk);
            }
            if (error == 0) {
                error = FlushThroughDuplicate(out.get());
            }
            if (error == 0) {
                error = PublishNoReplace(target, source, options, [&out](const std::string& name) {
                    return LinkUnnamed(out.get(), name);
                });
            }
            // Complete and named, so a failure to close changes nothing; a
            // copy that failed vanishes with its descriptor.
            out.reset();
            if (error != kCannotName) {
                if (error == 0 && options.flushToDisk) {
                    SyncFolder(FolderOf(target));
                }
                return error;
            }
            // Again from the start, under a named temporary file.
            if (Sys().lseek(in, 0, SEEK_SET) != 0) {
                return errno;
            }
        } else if (!UnnamedUnsupported(errno)) {
            return errno;
        }
    }
    std::string temp;
    UniqueFd out = CreateTemporary(target, temp);
    if (!out) {
        return errno;
    }
    int error = CopyData(in, out.get(), size, progress, chunkSize);
    if (error == 0) {
        error = FinishTemporary(std::move(out), source.file, options.flushToDisk);
    }
    if (error == 0) {
        error = Publish(temp, target, source, options);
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
int CopyLink(const std::string& source, const Source& found, std::string& target,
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
    const struct timespec times[2] = {found.entry.st_atim, found.entry.st_mtim};
    Sys().utimensat(AT_FDCWD, temp.c_str(), times, AT_SYMLINK_NOFOLLOW);
    error = Publish(temp, target, found, options);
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
    Source found;
    // Non-blocking, so that a named pipe that matched a mask cannot hang the
    // run. Links are not followed: a link is copied as a link, so only a link
    // needs a look at the entry itself.
    UniqueFd in(posix::Open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW));
    if (in) {
        if (Sys().fstat(in.get(), &found.file) != 0) {
            return errno;
        }
        found.entry = found.file;
        found.opened = true;
    } else {
        if (errno != ELOOP) {
            return errno;
        }
        if (Sys().lstat(source.c_str(), &found.entry) != 0) {
            return errno;
        }
        if (!S_ISLNK(found.entry.st_mode)) {
            return ELOOP;
        }
        // The file the link leads to, when there is one.
        in = UniqueFd(posix::Open(source.c_str(), O_RDONLY | O_NONBLOCK));
        if (in && Sys().fstat(in.get(), &found.file) != 0) {
            return errno;
        }
        found.opened = static_cast<bool>(in);
    }
    if (found.opened && S_ISDIR(found.file.st_mode)) {
        return EISDIR;
    }
    // Replacing must not put the copy over the source itself or a folder.
    // Without replacing a taken name is found when the copy takes its name.
    if (options.replaceExisting) {
        if (const int error = CheckTarget(target, found); error != 0) {
            return error;
        }
    }
    if (S_ISLNK(found.entry.st_mode)) {
        return CopyLink(source, found, target, progress, options);
    }
    if (!S_ISREG(found.file.st_mode)) {
        return ENOTSUP;
    }
    return CopyRegular(in.get(), found, target, progress, options);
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
