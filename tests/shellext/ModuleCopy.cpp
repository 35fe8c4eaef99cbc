/*
 * Copies the built module into a folder of its own, optionally next to a stub sortivo script,
 * loads that copy with dlopen and resolves its four exported entry points, so each test gets a
 * separate instance. The stub writes each run it receives as a record file, and Runs waits for
 * those records and reads them back. ScopedHome points HOME and the XDG data and config variables
 * at a temporary home and restores the saved values when it is destroyed. RunProcess, ShellQuote,
 * XPath, WriteScript and Snapshot are the process, quoting and file helpers the launch and install
 * tests are built on.
 */
#include "ModuleCopy.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace svo::test {

ModuleCopy::ModuleCopy(bool withProgram) {
    const fs::path module = folder() / "SVOExt.so";
    // Each test loads its own copy, so dlopen gives it a separate instance with fresh counts
    // instead of reusing an instance already loaded.
    fs::copy_file(fs::path(SORTIVO_BIN_DIR) / "SVOExt.so", module);
    if (withProgram) {
        // Builtins only: the file managers' runs get a PATH without tools.
        WriteScript(folder() / "sortivo", "#!/bin/sh\nprintf '%s\\0' \"$PWD\" \"$@\" > '" +
                                              m_records.path().string() + "/run.'$$\n: > '" +
                                              m_records.path().string() + "/done.'$$\n");
    }
    // RTLD_NOW resolves every symbol during dlopen, so problems show up here and not at the first
    // call; RTLD_LOCAL keeps the copy's symbols away from later loads.
    m_handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr) {
        ADD_FAILURE() << "dlopen: " << dlerror();
        return;
    }
    Register = reinterpret_cast<SVOResult (*)()>(dlsym(m_handle, "DllRegisterServer"));
    Unregister = reinterpret_cast<SVOResult (*)()>(dlsym(m_handle, "DllUnregisterServer"));
    CanUnloadNow = reinterpret_cast<SVOResult (*)()>(dlsym(m_handle, "DllCanUnloadNow"));
    GetClassObject = reinterpret_cast<SVOResult (*)(const SVOGuid*, const SVOGuid*, void**)>(
        dlsym(m_handle, "DllGetClassObject"));
}

// Objects taken from the module have to be released before this runs, because dlclose can unmap
// their code.
ModuleCopy::~ModuleCopy() {
    if (m_handle != nullptr) {
        dlclose(m_handle);
    }
}

std::vector<std::vector<std::string>> ModuleCopy::Runs(std::size_t expected) const {
    auto count = [this] {
        std::size_t n = 0;
        for (const auto& entry : fs::directory_iterator(m_records.path())) {
            n += entry.path().filename().string().starts_with("done.") ? 1 : 0;
        }
        return n;
    };
    // Waits up to 200 × 25 ms, 5 seconds, until at least the expected number of done markers
    // exist; an expected count of 0 returns at once.
    for (int i = 0; i < 200 && count() < expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    std::vector<std::vector<std::string>> runs;
    // Directory order is unspecified, so callers compare runs by count and contents, never by
    // position.
    for (const auto& entry : fs::directory_iterator(m_records.path())) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("done.")) {
            continue;
        }
        // substr(5) drops "done.", leaving the pid that names the matching run file.
        const std::string record = ReadFile(m_records.path() / ("run." + name.substr(5)));
        std::vector<std::string> fields;
        std::size_t pos = 0;
        // Only text that ends with a NUL becomes a field; the stub ends every field with one.
        for (auto end = record.find('\0'); end != std::string::npos; end = record.find('\0', pos)) {
            fields.push_back(record.substr(pos, end - pos));
            pos = end + 1;
        }
        runs.push_back(std::move(fields));
    }
    return runs;
}

ScopedHome::ScopedHome() {
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
        const char* value = std::getenv(name);
        // An unset variable is recorded as an empty text, so the destructor sets it to an empty
        // value.
        m_saved[name] = value != nullptr ? value : "";
    }
    setenv("HOME", path().c_str(), 1);
    setenv("XDG_DATA_HOME", data().c_str(), 1);
    setenv("XDG_CONFIG_HOME", config().c_str(), 1);
}

void ScopedHome::UseDataFolder(const std::string& relative) {
    // The folder lies below the temporary home; this has to be called before anything reads
    // XDG_DATA_HOME, such as a Register call.
    m_data = m_home.path() / relative;
    setenv("XDG_DATA_HOME", m_data.c_str(), 1);
}

void ScopedHome::UseConfigFolder(const fs::path& folder) {
    // The folder is used exactly as given, relative to nothing.
    m_config = folder;
    setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
}

ScopedHome::~ScopedHome() {
    for (const auto& [name, value] : m_saved) {
        setenv(name.c_str(), value.c_str(), 1);
    }
}

// Maps each path below root to its type, permission bits and either its link target or its
// contents, so that comparing two snapshots reveals any change.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        // symlink_status describes a link itself rather than its target, and the iterator does not
        // descend through directory links.
        const fs::file_status status = it->symlink_status();
        std::string description = std::to_string(static_cast<int>(status.type())) + " " +
                                  std::to_string(static_cast<unsigned>(status.permissions()));
        if (fs::is_symlink(status)) {
            description += " -> " + fs::read_symlink(it->path()).string();
        } else if (fs::is_regular_file(status)) {
            description += "\n" + ReadFile(it->path());
        }
        entries[fs::relative(it->path(), root).string()] = description;
    }
    return entries;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const fs::path& cwd,
                         const std::vector<std::string>& environment) {
    int pipeFds[2];
    // With O_CLOEXEC the original pipe ends close at exec, while the copies that dup2 puts on
    // stdout and stderr stay open in the program.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return {};
    }
    // Copies give execve writable char pointers, and each list ends with a null pointer.
    std::vector<std::string> args = argv;
    std::vector<std::string> env = environment;
    std::vector<char*> argp;
    std::vector<char*> envp;
    for (auto& a : args) {
        argp.push_back(a.data());
    }
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    argp.push_back(nullptr);
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        if (chdir(cwd.c_str()) == 0) {
            // execve does no PATH search, so argv[0] has to be a full path; the environment is
            // exactly the given list.
            execve(argp[0], argp.data(), envp.data());
        }
        // 127 reports a failed chdir or exec.
        _exit(127);
    }
    // Closing the write end lets read see end of file once the child and every process that
    // inherited its output have exited.
    close(pipeFds[1]);
    ProcessResult result;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    // If fork failed, the loop read nothing and the wait is skipped; a status is set only when the
    // child exited normally.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    }
    return result;
}

std::string ShellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        // An embedded quote becomes '\'' (close, escaped quote, reopen), so it's turns into
        // 'it'\''s'; an empty text gives ''.
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

std::string XPath(const fs::path& file, const std::string& expression) {
    std::string value =
        RunProcess({"/usr/bin/xmllint", "--xpath", expression, file.string()}, fs::current_path(), {}).output;
    if (value.ends_with('\n')) {
        value.pop_back(); // xmllint ends what it prints with a line break
    }
    return value;
}

void WriteScript(const fs::path& path, const std::string& body) {
    WriteFile(path, body);
    // The execute bit lets execve and sh run the script; others get no access.
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

} // namespace svo::test
