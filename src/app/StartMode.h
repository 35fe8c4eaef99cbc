#pragma once

// How the program was asked to start, read from its command line. The GUI and
// the console share this, so both accept exactly the same switches.

#include <optional>
#include <string>
#include <string_view>

#include "app/CommandLine.h"
#include "engine/Run.h"

namespace svo {

struct StartRequest {
    int m_nStartMode = StartNone;
    // The folder to process, without quotes; absolute when the mode is 0 or
    // higher (a relative folder is taken from the current folder).
    std::string m_strStartFolder;
    // Set when the parser rejected the command line: the error line followed
    // by the usage block, to be reported before the normal start.
    std::optional<COXCommandLineException> m_parseError;
};

// Registers pdq, pdm and pd, each taking one argument.
void AddStartSwitches(COXCommandOptions& options);

// Only a command line of exactly two tokens is parsed. A folder that is
// empty once its quotes are removed, or names nothing on disk, gives the
// ordinary start without a message.
[[nodiscard]] StartRequest ReadStartMode(const COXCommandLine& line);

// The folder as an absolute path: a relative one is taken from the current
// folder, with "." steps and doubled separators dropped.
[[nodiscard]] std::string MakeAbsoluteFolder(std::string_view folder);

} // namespace svo
