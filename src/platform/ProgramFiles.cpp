/*
 * Finds where the running program's data files and .so modules live. Each is the install-layout
 * path relative to the executable's folder when that folder exists, else the executable's folder
 * itself. The pair is computed once and then reused by ProgramFile.
 */
#include "platform/ProgramFiles.h"

#include <filesystem>
#include <system_error>

#include "InstallLayout.h"
#include "platform/Environment.h"

namespace svo::platform {

namespace {

std::string InstalledOrBeside(const std::string& executableFolder, const char* fromBin) {
    if (executableFolder.empty()) {
        return executableFolder;
    }
    // Normalizing folds any ".." steps without touching the disk. A check that errors counts as no
    // folder. A result ending in a separator is trimmed below, except for a lone "/".
    const std::filesystem::path installed =
        (std::filesystem::path(executableFolder) / fromBin).lexically_normal();
    std::error_code error;
    if (!std::filesystem::is_directory(installed, error)) {
        return executableFolder;
    }
    std::string folder = installed.string();
    if (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

} // namespace

ProgramFolders ProgramFoldersFor(const std::string& executableFolder) {
    return {InstalledOrBeside(executableFolder, kDataFolderFromBin),
            InstalledOrBeside(executableFolder, kModuleFolderFromBin)};
}

const ProgramFolders& RunningProgramFolders() {
    static const ProgramFolders folders = ProgramFoldersFor(ExecutableFolder());
    return folders;
}

std::string ProgramFile(std::string_view name) {
    const ProgramFolders& folders = RunningProgramFolders();
    // Names ending in ".so" are looked up among the modules; every other name is looked up among
    // the data files.
    const std::string& folder = name.ends_with(".so") ? folders.modules : folders.data;
    std::string path = folder;
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path.append(name);
}

} // namespace svo::platform
