/*
 * Finds the folder that holds the `sortivo` program, starting from where this shared module itself
 * lies, and starts the launcher shell program as a process detached from the host. InstallFolder
 * resolves the module's own path with dladdr and realpath, then ProgramFolderFor picks either that
 * folder or the bin folder reached through the build's relative path. StartLauncher builds a
 * `/bin/sh -c` argument list and forks. It waits only for the short-lived intermediate child,
 * which forks again and exits, so the host never has to reap the launcher itself.
 */
#include "shellext/Launch.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "shellext/Actions.h"
#include "shellext/FileOps.h"

namespace svo::shellext {

std::string ProgramFolderFor(const std::string& moduleFolder) {
    struct stat info {};
    // An empty folder is returned unchanged, and a program lying beside the module (the build
    // tree) wins over the installed layout.
    if (moduleFolder.empty() || stat((moduleFolder + "/" + std::string(kProgramName)).c_str(), &info) == 0) {
        return moduleFolder;
    }
    std::unique_ptr<char, decltype(&std::free)> installed(
        realpath((moduleFolder + "/" SORTIVO_BIN_FROM_MODULES).c_str(), nullptr), &std::free);
    // A path that does not resolve, or that resolves to something other than a folder, falls back
    // to the module's own folder.
    if (!installed || stat(installed.get(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return moduleFolder;
    }
    return installed.get();
}

std::string InstallFolder() {
    Dl_info info{};
    // Asking dladdr about a function of this module gives the path of the shared object that
    // contains it, not the path of the host.
    if (dladdr(reinterpret_cast<void*>(&InstallFolder), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    std::unique_ptr<char, decltype(&std::free)> real(realpath(info.dli_fname, nullptr), &std::free);
    if (!real) {
        return {};
    }
    return ProgramFolderFor(ParentOf(real.get()));
}

namespace {

// Runs in the forked child: only async-signal-safe calls from here on.
[[noreturn]] void ExecDetached(char* const* argv) {
    // The new session detaches the child from the host's terminal, and the grandchild, which is
    // not a session leader, cannot acquire one again.
    setsid();
    const pid_t grandchild = fork();
    if (grandchild != 0) {
        // The intermediate child exits at once: 0 when the grandchild exists, 1 when the fork
        // failed; StartLauncher reads only this status.
        _exit(grandchild < 0 ? 1 : 0);
    }
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    // Handlers that the host set to ignore, and its blocked mask, would otherwise survive execv,
    // so both are reset here.
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) {
            sigaction(sig, &defaults, nullptr);
        }
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) {
        dup2(devnull, STDIN_FILENO);
    }
    // Closes every descriptor from 3 upward, leaving only stdin (now /dev/null), stdout and
    // stderr.
    close_range(3, ~0U, 0);
    execv(argv[0], argv);
    _exit(127);
}

} // namespace

bool StartLauncher(const std::string& installFolder, const std::string& folder) {
    // The arguments become $0 = kMessageTitle, $1 = installFolder and $2 = folder; after `dir=$1;
    // shift`, the body sees the folder as $1.
    const std::string program = "dir=$1; shift\n" + std::string(LauncherBody());
    std::vector<std::string> args{"/bin/sh",     "-c",  program, std::string(kMessageTitle),
                                  installFolder, folder};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        // execv needs non-const pointers, and `args` must stay alive until the fork, because the
        // child uses these same buffers.
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        ExecDetached(argv.data());
    }
    int status = 0;
    // Retries when a signal interrupts the wait, so that the intermediate child is always reaped.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    // True means only that the grandchild was forked; whether execv or the program succeeded is
    // not reported.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace svo::shellext
