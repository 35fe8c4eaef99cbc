/*
 * Turns a command line of exactly two tokens into a start request. The three start switches are
 * registered and parsed, and the first one set, checked in the order pdq, pdm, pd, gives the mode
 * and its folder. A folder that exists is then made absolute against the current folder; any other
 * outcome leaves the mode at StartNone.
 */
#include "app/StartMode.h"

#include <algorithm>

#include "platform/Environment.h"
#include "platform/File.h"

namespace svo {

void AddStartSwitches(COXCommandOptions& options) {
    options.AddSwitch("pdq", SwitchTakesArgument, "Process given folder and exit", "");
    options.AddSwitch("pdm", SwitchTakesArgument, "Starts with given folder and asks before proceed", "");
    options.AddSwitch("pd", SwitchTakesArgument, "Starts with given folder without proceeding", "");
}

StartRequest ReadStartMode(const COXCommandLine& line) {
    StartRequest request;
    // Any other count, none included, returns the default request with mode StartNone and no
    // error.
    if (line.GetTokenCount() != 2) {
        return request;
    }
    COXCommandOptions options;
    AddStartSwitches(options);
    try {
        (void)options.ParseTokens(line);
    } catch (const COXCommandLineException& error) {
        request.m_parseError = error;
        return request;
    }
    static constexpr std::pair<const char*, StartMode> kModes[] = {
        {"pdq", StartProcessAndExit},
        {"pdm", StartProcessAfterPrompt},
        {"pd", StartOpenFolder},
    };
    for (const auto& [name, mode] : kModes) {
        if (options.IsSwitchSet(name)) {
            request.m_strStartFolder = options.GetSwitchArgument(name);
            request.m_nStartMode = mode;
            break;
        }
    }
    // Every double quote is removed, wherever it stands, not only those at the ends.
    std::erase(request.m_strStartFolder, '"');
    if (request.m_strStartFolder.empty() || !platform::PathExists(request.m_strStartFolder)) {
        request.m_nStartMode = StartNone;
    }
    if (request.m_nStartMode != StartNone) {
        request.m_strStartFolder = MakeAbsoluteFolder(request.m_strStartFolder);
    }
    return request;
}

std::string MakeAbsoluteFolder(std::string_view folder) {
    if (folder.starts_with('/')) {
        return std::string(folder);
    }
    std::string path = platform::CurrentFolder();
    if (path.empty()) {
        return std::string(folder);
    }
    std::size_t pos = 0;
    // The loop runs while pos is at most the size, so the step after the last '/' is taken too.
    // With current folder "/home", "a//./b" gives steps "a", "", "." and "b", and the result is
    // "/home/a/b"; ".." is kept as an ordinary step.
    while (pos <= folder.size()) {
        const std::size_t end = std::min(folder.find('/', pos), folder.size());
        const std::string_view step = folder.substr(pos, end - pos);
        if (!step.empty() && step != ".") {
            if (!path.ends_with('/')) {
                path += '/';
            }
            path += step;
        }
        pos = end + 1;
    }
    return path;
}

} // namespace svo
