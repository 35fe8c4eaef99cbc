#include "platform/Trash.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Copy.h"
#include "platform/Environment.h"
#include "platform/SystemError.h"
#include "platform/posix/Sys.h"

namespace svo::platform {

using posix::Sys;
using posix::UniqueFd;

namespace {

// Where a trashed file goes: the trash folder (holding files/ and info/) and,
// for the trash of another mount, that mount's top folder, to which the
// recorded path is relative.
struct TrashLocation {
    std::string root;
    std::string topdir;
};

std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A folder only this user can enter; an existing one must be a real folder
// (no link) that belongs to the user, as the trash holds private files.
int EnsurePrivateFolder(const std::string& path) {
    if (Sys().mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return errno;
    }
    struct stat st {};
    if (Sys().lstat(path.c_str(), &st) != 0) {
        return errno;
    }
    if (!S_ISDIR(st.st_mode)) {
        return ENOTDIR;
    }
    return st.st_uid == getuid() ? 0 : EACCES;
}

int EnsureTrash(const std::string& root) {
    for (const std::string& folder : {root, root + "/files", root + "/info"}) {
        if (const int error = EnsurePrivateFolder(folder)) {
            return error;
        }
    }
    return 0;
}

int EnsureHomeTrash(std::string& root) {
    const std::string data = DataHome();
    if (data.empty()) {
        return ENOENT;
    }
    // A fresh account may not have the data folder yet.
    for (std::size_t slash = data.find('/', 1); slash != std::string::npos;
         slash = data.find('/', slash + 1)) {
        Sys().mkdir(data.substr(0, slash).c_str(), 0700);
    }
    Sys().mkdir(data.c_str(), 0700);
    root = data + "/Trash";
    return EnsureTrash(root);
}

// The top folder of the mount that holds the folder.
std::string TopDirOf(std::string folder, dev_t device) {
    while (folder != "/") {
        const std::string parent = ParentOf(folder);
        struct stat st {};
        if (Sys().stat(parent.c_str(), &st) != 0 || st.st_dev != device) {
            break;
        }
        folder = parent;
    }
    return folder;
}

// Whether the device holds the user's data folder (or, where that is not
// there yet, the nearest folder above it that is).
bool OnHomeFileSystem(dev_t device) {
    std::string folder = DataHome();
    if (folder.empty()) {
        folder = HomeFolder();
    }
    while (!folder.empty()) {
        struct stat st {};
        if (Sys().stat(folder.c_str(), &st) == 0) {
            return st.st_dev == device;
        }
        std::string parent = ParentOf(folder);
        if (parent == folder) {
            break;
        }
        folder = std::move(parent);
    }
    return false;
}

int TopDirTrash(const std::string& topdir, TrashLocation& location) {
    const std::string uid = std::to_string(getuid());
    // The administrator's shared trash counts only when it is a real folder
    // with the sticky bit, so that users cannot remove each other's trash.
    const std::string shared = Join(topdir, ".Trash");
    struct stat st {};
    if (Sys().lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0 &&
        EnsureTrash(shared + "/" + uid) == 0) {
        location = {shared + "/" + uid, topdir};
        return 0;
    }
    const std::string own = Join(topdir, ".Trash-" + uid);
    const int error = EnsureTrash(own);
    if (error == 0) {
        location = {own, topdir};
    }
    return error;
}

std::string PercentEncode(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

std::string DeletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The n-th name tried in files/: the file's own name first, then
// "photo.2.jpg", "photo.3.jpg", ... Long names are cut (never inside a
// character) so that the name plus ".trashinfo" fits a file name.
std::string TrashName(const std::string& name, int n) {
    std::string base = name;
    const std::size_t limit = NAME_MAX - 32;
    if (base.size() > limit) {
        std::size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        base.resize(cut);
    }
    if (n == 1) {
        return base;
    }
    const std::size_t dot = base.rfind('.');
    const std::size_t split = (dot == std::string::npos || dot == 0) ? base.size() : dot;
    return base.substr(0, split) + "." + std::to_string(n) + base.substr(split);
}

// Copies a file or link to another file system and deletes the original;
// folders and special files are refused (EXDEV).
int CopyAcross(const std::string& source, const std::string& target) {
    struct stat st {};
    if (Sys().lstat(source.c_str(), &st) != 0) {
        return errno;
    }
    if (S_ISLNK(st.st_mode)) {
        std::string link(PATH_MAX, '\0');
        const ssize_t n = Sys().readlink(source.c_str(), link.data(), link.size());
        if (n < 0) {
            return errno;
        }
        link.resize(static_cast<std::size_t>(n));
        if (Sys().symlink(link.c_str(), target.c_str()) != 0) {
            return errno;
        }
    } else if (S_ISREG(st.st_mode)) {
        CopyOptions options;
        options.flushToDisk = true;
        options.replaceExisting = false;
        const CopyResult copied = CopyFileWithProgress(source, target, {}, options);
        if (!copied.ok()) {
            return copied.error;
        }
    } else {
        return EXDEV;
    }
    if (Sys().unlink(source.c_str()) != 0) {
        const int error = errno;
        Sys().unlink(target.c_str());
        return error;
    }
    return 0;
}

int MoveInto(const std::string& source, const std::string& target, bool mayCopy) {
    if (posix::RenameNoReplace(source.c_str(), target.c_str()) == 0) {
        return 0;
    }
    if (errno != EXDEV || !mayCopy) {
        return errno;
    }
    return CopyAcross(source, target);
}

int WriteRecord(int fd, const std::string& record) {
    if (posix::WriteAll(fd, record.data(), record.size()) != 0 || Sys().fsync(fd) != 0) {
        return errno;
    }
    return 0;
}

int PutInto(const TrashLocation& location, const std::string& source, const std::string& absolute,
            bool mayCopy, TrashedFile* where) {
    const std::string recorded =
        location.topdir.empty() ? absolute
                                : absolute.substr(location.topdir == "/" ? 1 : location.topdir.size() + 1);
    const std::string record =
        "[Trash Info]\nPath=" + PercentEncode(recorded) + "\nDeletionDate=" + DeletionDate() + "\n";
    const std::string name = absolute.substr(absolute.rfind('/') + 1);
    for (int n = 1; n <= 100000; ++n) {
        const std::string trashName = TrashName(name, n);
        const std::string info = location.root + "/info/" + trashName + ".trashinfo";
        const std::string file = location.root + "/files/" + trashName;
        UniqueFd fd(posix::Open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
        if (!fd) {
            if (errno == EEXIST) {
                continue;
            }
            return errno;
        }
        struct stat st {};
        int error = Sys().lstat(file.c_str(), &st) == 0 ? EEXIST : WriteRecord(fd.get(), record);
        if (posix::Close(fd.release()) != 0 && error == 0) {
            error = errno;
        }
        if (error == 0) {
            error = MoveInto(source, file, mayCopy);
        }
        if (error == 0) {
            if (where) {
                *where = {file, info};
            }
            return 0;
        }
        Sys().unlink(info.c_str());
        if (error != EEXIST) {
            return error;
        }
    }
    return EEXIST;
}

int Trash(const std::string& path, TrashedFile* where) {
    std::string source = path;
    while (source.size() > 1 && source.back() == '/') {
        source.pop_back();
    }
    if (source.empty()) {
        return ENOENT;
    }
    const std::string name = source.substr(source.rfind('/') + 1);
    if (name.empty() || name == "." || name == "..") {
        return EINVAL;
    }
    struct stat st {};
    if (Sys().lstat(source.c_str(), &st) != 0) {
        return errno;
    }
    // The recorded path is the absolute one, with the folders' links resolved
    // (the entry itself may be a link and is trashed as one).
    std::unique_ptr<char, decltype(&std::free)> real(realpath(ParentOf(source).c_str(), nullptr), &std::free);
    if (!real) {
        return errno;
    }
    const std::string folder = real.get();
    const std::string absolute = Join(folder, name);
    struct stat folderStat {};
    if (Sys().stat(folder.c_str(), &folderStat) != 0) {
        return errno;
    }
    std::string home;
    const int homeError = EnsureHomeTrash(home);
    struct stat homeStat {};
    if (homeError == 0 && Sys().lstat(home.c_str(), &homeStat) == 0 && homeStat.st_dev == folderStat.st_dev) {
        return PutInto({home, {}}, source, absolute, true, where);
    }
    // A file on the home file system belongs in the home trash; when that
    // cannot be used, a trash at the top of the file system (for the home
    // file system often the root) is no place for it.
    if (homeError != 0 && OnHomeFileSystem(folderStat.st_dev)) {
        return homeError;
    }
    TrashLocation top;
    if (TopDirTrash(TopDirOf(folder, folderStat.st_dev), top) == 0) {
        const int error = PutInto(top, source, absolute, false, where);
        if (error != EXDEV) {
            return error;
        }
    }
    // No trash on the file's own file system: the home trash takes a copy.
    if (homeError != 0) {
        return homeError;
    }
    return PutInto({home, {}}, source, absolute, true, where);
}

} // namespace

int MoveToTrash(const std::string& path, TrashedFile* where) {
    const int error = Trash(path, where);
    if (error != 0) {
        RecordError(error);
    }
    return error;
}

} // namespace svo::platform
