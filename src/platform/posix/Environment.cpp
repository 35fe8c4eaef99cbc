/*
 * Finds the folders the program works from: home, the XDG config, data and state folders, the
 * executable's folder and the current folder, and also gives the current time in whole seconds. An
 * XDG folder comes from its environment variable when that holds an absolute path, and otherwise
 * from a fixed subfolder of home. Home comes from HOME, else from the password database. An empty
 * string means the folder could not be found.
 */
#include "platform/Environment.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <pwd.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace svo::platform {

namespace {

std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    // The XDG rules ignore relative values.
    return (value && value[0] == '/') ? std::string(value) : std::string();
}

// For example, with XDG_DATA_HOME unset and HOME=/home/u, DataHome gives "/home/u/.local/share";
// without any home the result is empty.
std::string XdgFolder(const char* name, std::string_view fallbackBelowHome) {
    std::string folder = AbsoluteEnv(name);
    if (!folder.empty()) {
        return folder;
    }
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/" + std::string(fallbackBelowHome);
}

} // namespace

std::string HomeFolder() {
    std::string home = AbsoluteEnv("HOME");
    if (!home.empty()) {
        return home;
    }
    // sysconf reports -1 when it has no limit to give, and 16384 bytes is then used.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    // A zero return with a null result means the user id has no password entry.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_dir) {
        return result->pw_dir;
    }
    return {};
}

std::string ConfigHome() {
    return XdgFolder("XDG_CONFIG_HOME", ".config");
}

std::string DataHome() {
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

std::string StateHome() {
    return XdgFolder("XDG_STATE_HOME", ".local/state");
}

std::string ExecutableFolder() {
    std::vector<char> buffer(4096);
    for (;;) {
        // readlink neither terminates nor reports truncation, so a result filling the whole buffer
        // may be cut and is read again into a buffer twice the size.
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return {};
        }
        if (static_cast<std::size_t>(n) < buffer.size()) {
            std::string exe(buffer.data(), static_cast<std::size_t>(n));
            const auto slash = exe.rfind('/');
            // "/usr/bin/tool" gives "/usr/bin", while "/tool" gives "/" rather than an empty
            // string.
            return slash == 0 ? "/" : exe.substr(0, slash);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::int64_t Now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::string CurrentFolder() {
    std::vector<char> buffer(4096);
    for (;;) {
        // getcwd fails with ERANGE when the buffer is too small, so the buffer doubles until the
        // path fits; any other failure gives an empty string.
        if (getcwd(buffer.data(), buffer.size())) {
            return buffer.data();
        }
        if (errno != ERANGE) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace svo::platform
