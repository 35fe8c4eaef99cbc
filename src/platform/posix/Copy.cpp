#include "platform/Copy.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <ctime>
#include <fcntl.h>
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

// A new, empty file beside the target, hidden and named so that it cannot be
// mistaken for a finished file.
UniqueFd CreateTemporary(const std::string& target, std::string& tempPath) {
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = target.rfind('/');
    const std::string prefix = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) +
                               std::string(kTemporaryPrefix) + std::to_string(getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = prefix + std::to_string(counter++) + std::string(kTemporarySuffix);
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
    std::vector<char> buffer(std::min<std::size_t>(chunkSize, std::size_t{1} << 20));
    for (;;) {
        const ssize_t n = posix::ReadSome(in, buffer.data(), buffer.size());
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            break;
        }
        if (posix::WriteAll(out, buffer.data(), static_cast<std::size_t>(n)) != 0) {
            return errno;
        }
        copied += static_cast<std::uint64_t>(n);
        if (!report(false)) {
            return ECANCELED;
        }
    }
    if (copied != reported && !report(true)) {
        return ECANCELED;
    }
    return 0;
}

// Gives the finished temporary file the source's permission bits and
// last-write time, then closes it; 0 or errno.
int FinishTemporary(UniqueFd fd, const struct stat& source, bool flush) {
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    int error = 0;
    if (Sys().fchmod(fd.get(), source.st_mode & 07777) != 0 || Sys().futimens(fd.get(), times) != 0 ||
        (flush && Sys().fsync(fd.get()) != 0)) {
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

int Copy(const std::string& source, const std::string& target, const CopyProgress& progress,
         const CopyOptions& options) {
    // Non-blocking, so that a named pipe that matched a mask cannot hang the run.
    UniqueFd in(posix::Open(source.c_str(), O_RDONLY | O_NONBLOCK));
    if (!in) {
        return errno;
    }
    struct stat st {};
    if (Sys().fstat(in.get(), &st) != 0) {
        return errno;
    }
    if (S_ISDIR(st.st_mode)) {
        return EISDIR;
    }
    if (!S_ISREG(st.st_mode)) {
        return ENOTSUP;
    }
    struct stat existing {};
    if (Sys().stat(target.c_str(), &existing) == 0) {
        if (existing.st_dev == st.st_dev && existing.st_ino == st.st_ino) {
            return EINVAL;
        }
        if (S_ISDIR(existing.st_mode)) {
            return EISDIR;
        }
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
    if (error == 0 && Sys().rename(temp.c_str(), target.c_str()) != 0) {
        error = errno;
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
    const int error = Copy(source, target, progress, options);
    if (error != 0) {
        RecordError(error);
    }
    return {error};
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
