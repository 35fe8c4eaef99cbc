/*
 * Wraps stat, lstat, rmdir, rename and directory reading for the platform layer. The stat-family,
 * rmdir and rename calls go through the posix::Sys() table, so a test can substitute them. A
 * file's identity is its device and inode pair, and a stamp adds the size and the modification
 * time in nanoseconds. DirectoryReader opens a folder once, and each Next call then yields one
 * entry. Next classifies the entry from d_type where the file system supplies it and falls back to
 * stat calls where it does not.
 */
#include "platform/Directory.h"

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

#include "platform/SystemError.h"
#include "platform/posix/Sys.h"

namespace svo::platform {

namespace {

// Only folders and regular files get a kind of their own; FIFOs, sockets, devices and, for an
// lstat mode, links all become Other.
EntryKind KindOfMode(mode_t mode) {
    if (S_ISDIR(mode)) {
        return EntryKind::Folder;
    }
    return S_ISREG(mode) ? EntryKind::File : EntryKind::Other;
}

// Links are judged by what they point to; a dangling link is nothing to use.
EntryKind KindOfPath(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a folder reports Folder; any failure, such as a dangling
    // link or a vanished entry, yields Other.
    if (posix::Sys().stat(path.c_str(), &st) != 0) {
        return EntryKind::Other;
    }
    return KindOfMode(st.st_mode);
}

} // namespace

namespace {

// Shared tail of GetFileId and GetEntryId, taking the stat call's result; on failure id is left as
// it was.
bool IdOf(int result, const struct stat& st, FileId& id) {
    if (result != 0) {
        return false;
    }
    id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}

} // namespace

// stat follows links, so a link and its target share an id; GetEntryId uses lstat and identifies
// the link itself.
bool GetFileId(const std::string& path, FileId& id) {
    struct stat st {};
    return IdOf(posix::Sys().stat(path.c_str(), &st), st, id);
}

bool GetEntryId(const std::string& path, FileId& id) {
    struct stat st {};
    return IdOf(posix::Sys().lstat(path.c_str(), &st), st, id);
}

bool GetFileStamp(const std::string& path, FileStamp& stamp) {
    struct stat st {};
    // lstat makes the stamp describe the entry, so a link's stamp carries the link's own size and
    // time.
    if (posix::Sys().lstat(path.c_str(), &st) != 0) {
        return false;
    }
    stamp.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    // Seconds scaled to nanoseconds plus the fraction, for example tv_sec 2 and tv_nsec 500 give
    // 2000000500.
    stamp.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool RemoveEmptyFolder(const std::string& path, int& error) {
    if (posix::Sys().rmdir(path.c_str()) == 0) {
        error = 0;
        return true;
    }
    // errno is taken before RecordError runs, so the caller receives rmdir's reason.
    error = errno;
    RecordError(error);
    return false;
}

std::optional<std::uint64_t> FileSize(const std::string& path) {
    struct stat st {};
    if (posix::Sys().stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(st.st_size);
}

bool RenameFile(const std::string& from, const std::string& to, bool replace, int& error) {
    // With replace, plain rename overwrites an existing target; without it, RenameNoReplace fails
    // with EEXIST instead.
    const int rc = replace ? posix::Sys().rename(from.c_str(), to.c_str())
                           : posix::RenameNoReplace(from.c_str(), to.c_str());
    if (rc == 0) {
        error = 0;
        return true;
    }
    error = errno;
    RecordError(error);
    return false;
}

DirectoryReader::DirectoryReader(const std::string& folder) : m_strFolder(folder) {
    DIR* dir = nullptr;
    // An interrupted opendir is retried; any other failure ends the loop with dir null.
    do {
        dir = opendir(folder.c_str());
    } while (!dir && errno == EINTR);
    if (!dir) {
        // m_pDir stays null, so every Next returns false at once and m_nError keeps opendir's
        // reason.
        m_nError = errno;
    }
    m_pDir = dir;
    // The slash lets entry names be appended directly: "/tmp" becomes "/tmp/", while "/" stays as
    // it is.
    if (!m_strFolder.empty() && m_strFolder.back() != '/') {
        m_strFolder += '/';
    }
}

DirectoryReader::~DirectoryReader() {
    if (m_pDir) {
        closedir(static_cast<DIR*>(m_pDir));
    }
}

bool DirectoryReader::Next(DirEntry& entry) {
    if (!m_pDir) {
        return false;
    }
    // readdir returns null both at the end and on failure; clearing errno first leaves m_nError 0
    // at a plain end.
    errno = 0;
    const dirent* d = readdir(static_cast<DIR*>(m_pDir));
    if (!d) {
        m_nError = errno;
        return false;
    }
    entry.name = d->d_name;
    entry.link = false;
    switch (d->d_type) {
    case DT_DIR:
        entry.kind = EntryKind::Folder;
        break;
    case DT_REG:
        entry.kind = EntryKind::File;
        break;
    case DT_LNK:
        entry.link = true;
        // The link flag stays set while the kind comes from the target, so a dangling link is
        // Other.
        entry.kind = KindOfPath(m_strFolder + entry.name);
        break;
    // Some file systems leave d_type unfilled; lstat then tells whether the entry is a link, and
    // stat gives the kind.
    case DT_UNKNOWN: {
        struct stat st {};
        const std::string path = m_strFolder + entry.name;
        entry.link = posix::Sys().lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        entry.kind = KindOfPath(path);
        break;
    }
    default:
        // FIFOs, sockets and devices as reported by d_type.
        entry.kind = EntryKind::Other;
        break;
    }
    return true;
}

} // namespace svo::platform
