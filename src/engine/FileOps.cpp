#include "engine/FileOps.h"

#include <cerrno>

#include "platform/File.h"

namespace svo {

SplitPath SplitFilePath(std::string_view path) {
    SplitPath parts;
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    parts.folder = path.substr(0, nameStart);
    const std::string_view last = path.substr(nameStart);
    const std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos) {
        parts.name = last;
    } else {
        parts.name = last.substr(0, dot);
        parts.extension = last.substr(dot);
    }
    return parts;
}

void RemoveTrailingBackslash(std::string& path) {
    if (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
}

void AddTrailingBackslash(std::string& path) {
    if (!path.empty() && path.back() != '/') {
        path.push_back('/');
    }
}

void RemoveTrailingBackslashKeepRoot(std::string& path) {
    if (path != "/") {
        RemoveTrailingBackslash(path);
    }
}

bool CreateFolderTree(const std::string& path) {
    if (path.empty() || path == "/" || platform::IsDirectory(path)) {
        return true;
    }
    int error = 0;
    // Every folder above it, from the top; these fail for folders that
    // exist already, which is fine.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        (void)platform::MakeDirectory(path.substr(0, slash), error);
    }
    if (platform::MakeDirectory(path, error)) {
        return true;
    }
    // "a/b/" names the folder that the loop above has just created.
    return error == EEXIST && platform::IsDirectory(path);
}

} // namespace svo
