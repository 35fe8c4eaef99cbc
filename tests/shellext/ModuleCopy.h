#pragma once

// SVOExt.so copied into a throwaway installation folder and loaded from
// there, so that the module finds its "sortivo" (a stand-in or none) beside
// itself, as it would in an installation.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "shellext/SVOExt.h"
#include "support/TempDir.h"

namespace svo::test {

class ModuleCopy {
public:
    // withProgram: put a stand-in "sortivo" beside the module that records
    // its working folder and arguments.
    explicit ModuleCopy(bool withProgram = true);
    ~ModuleCopy();
    ModuleCopy(const ModuleCopy&) = delete;
    ModuleCopy& operator=(const ModuleCopy&) = delete;

    const std::filesystem::path& folder() const { return m_folder.path(); }

    SVOResult (*Register)() = nullptr;
    SVOResult (*Unregister)() = nullptr;
    SVOResult (*CanUnloadNow)() = nullptr;
    SVOResult (*GetClassObject)(const SVOGuid*, const SVOGuid*, void**) = nullptr;

    // The runs of the stand-in so far, each as {working folder, arguments...};
    // waits up to a few seconds for at least `expected` of them.
    std::vector<std::vector<std::string>> Runs(std::size_t expected) const;

private:
    TempDir m_folder{"install"};
    TempDir m_records{"runs"};
    void* m_handle = nullptr;
};

// A home folder for one test: HOME, XDG_DATA_HOME and XDG_CONFIG_HOME point
// into it while the object lives.
class ScopedHome {
public:
    ScopedHome();
    ~ScopedHome();
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

    const std::filesystem::path& path() const { return m_home.path(); }
    const std::filesystem::path& data() const { return m_data; }
    const std::filesystem::path& config() const { return m_config; }
    // Points XDG_DATA_HOME to another folder below the home.
    void UseDataFolder(const std::string& relative);
    // Points XDG_CONFIG_HOME to a folder anywhere.
    void UseConfigFolder(const std::filesystem::path& folder);

private:
    TempDir m_home{"home"};
    std::filesystem::path m_data = m_home.path() / ".local/share";
    std::filesystem::path m_config = m_home.path() / ".config";
    std::map<std::string, std::string> m_saved;
};

// Every entry below root with its type, permission bits and content (or
// link target), keyed by relative path: two equal snapshots mean nothing
// was added, removed or changed.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& root);

struct ProcessResult {
    int status = -1;    // exit status, or -1
    std::string output; // standard output and error
};
// Runs a program with the given environment (nothing else inherited) in cwd.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                         const std::vector<std::string>& environment);

// The text in single quotes, safe for a shell (as GLib and KDE quote paths).
std::string ShellQuote(const std::string& text);

// What xmllint finds for the XPath expression in the file.
std::string XPath(const std::filesystem::path& file, const std::string& expression);

// Writes an executable script.
void WriteScript(const std::filesystem::path& path, const std::string& body);

} // namespace svo::test
