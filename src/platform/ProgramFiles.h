#pragma once

// Where the files shipped with the program live. In the build tree they sit
// beside the executables. Installed, the executables are in bin/, the data
// files (starting configuration, readme, syntax page) in the data folder and
// the loadable modules (SVOExt.so) in the module folder; both are found from
// the executable's folder by the relative paths of the install layout, so an
// installed tree keeps working when its prefix is moved.

#include <string>
#include <string_view>

namespace svo::platform {

struct ProgramFolders {
    std::string data;    // sortivo.cfg, readme_Eng.txt, regexp_syntax.html
    std::string modules; // SVOExt.so
};

// The folders for an executable in `executableFolder`: each installed folder
// when it exists relative to it, else the executable's folder itself.
[[nodiscard]] ProgramFolders ProgramFoldersFor(const std::string& executableFolder);

// The folders of the running program.
[[nodiscard]] const ProgramFolders& RunningProgramFolders();

// The full path of a file shipped with the program, by its name: a module
// ("*.so") in the module folder, any other file in the data folder.
[[nodiscard]] std::string ProgramFile(std::string_view name);

} // namespace svo::platform
