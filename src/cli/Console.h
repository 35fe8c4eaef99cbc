#pragma once

// The console front end: the same command line and run as the GUI, with the
// terminal in place of windows.

#include <span>
#include <string>

namespace svo::cli {

// Exit statuses of sortivo-cli.
enum ExitStatus : int {
    ExitSuccess = 0,   // no category failed
    ExitFailed = 1,    // some category failed
    ExitUsage = 2,     // usage error or unusable folder
    ExitCancelled = 3, // cancelled (Ctrl-C, or the confirmation declined)
};

// The text of --help.
[[nodiscard]] std::string ConsoleUsage();

// Runs the program on its arguments (without the program name).
[[nodiscard]] int RunConsole(std::span<const std::string> arguments);

} // namespace svo::cli
