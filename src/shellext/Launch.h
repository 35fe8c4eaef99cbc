#pragma once

// Where the module is installed, and starting the launcher program.

#include <string>

namespace svo::shellext {

// The folder where `sortivo` is looked for, for a module in moduleFolder:
// that folder itself when the program is beside the module (the build tree),
// else the folder of the installed executables relative to it (lib/ARCH/sortivo
// -> bin) when that folder exists, else the module's folder again.
[[nodiscard]] std::string ProgramFolderFor(const std::string& moduleFolder);

// ProgramFolderFor the folder that holds this module, without a trailing
// '/'; empty when it cannot be found.
[[nodiscard]] std::string InstallFolder();

// Runs the launcher program for the installation folder and the folder as a
// process of its own (not a child of the host, which need not reap it), with
// standard input from /dev/null, no inherited descriptors beyond standard
// output and error, and default signal handling. False when it could not be
// started.
bool StartLauncher(const std::string& installFolder, const std::string& folder);

} // namespace svo::shellext
