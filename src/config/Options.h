#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Category.h"

namespace svo {

class CArchive;

enum class LoadStatus {
    NoFile,  // nothing to read: every field keeps its value
    Loaded,  // read completely
    Damaged, // read up to a damaged value; show the load-error message
};

enum class SaveStatus {
    Saved,
    CannotCreate, // the file could not be created; nothing written, no message
    WriteError,   // writing failed; the previous file is intact; show the save-error message
};

// What a front end does with the configuration it loads.
enum class ConfigUse {
    ReadOnly,  // shows it and saves nothing when it is damaged
    ReadWrite, // may save it, which would cut a damaged file down to what was read
};

// The outcome of COptions::LoadUserConfig.
struct ConfigLoadResult {
    LoadStatus status = LoadStatus::NoFile;
    // False when a save must not replace the file: it is damaged and was not
    // kept aside (or the use was read-only).
    bool maySave = true;
    // Where the damaged file was kept; empty when it was not.
    std::string keptCopy;
    // The text to show the user; empty when the file was not damaged.
    std::string message;
};

// Everything the program remembers between runs, and the configuration file.
class COptions {
public:
    COptions();

    // Reads or writes the whole record; the only place that knows the file's
    // byte layout (with CCategory::Serialize).
    void Serialize(CArchive& ar);

    LoadStatus Load();
    SaveStatus Save();

    // Chooses the file to use: the user's own copy, or, for a user who has none
    // yet, the copy next to the program as a starting point (saved to the
    // user's copy). Loads it.
    LoadStatus ResolveConfigLocation();

    // What both front ends call at start: ResolveConfigLocation, and for a
    // damaged file the policy that no configuration is ever silently cut
    // down. For ReadWrite use the user's damaged file is first kept whole
    // beside it as NAME.damaged (NAME.damaged-2, ... when that exists; an
    // earlier copy is never replaced); when that fails, maySave is false and
    // the front end must not save this configuration at all. A damaged
    // starting copy needs nothing kept: saves go to the user's path. For
    // ReadOnly use nothing is written and a damaged file gives maySave false.
    [[nodiscard]] ConfigLoadResult LoadUserConfig(ConfigUse use);
    // The same policy for a file the user names in place of their own
    // (sortivo-cli --config): it is read, and saved to, at that path. A
    // missing file is no error (NoFile).
    [[nodiscard]] ConfigLoadResult LoadConfigFile(const std::string& path, ConfigUse use);

    // Formats the local date of a calendar time by m_nDateFormat; an unknown
    // format leaves the text unchanged, a failed conversion makes it empty.
    void FormatDateByOption(std::int64_t time, std::string& out) const;

    bool operator==(const COptions&) const = default;

    std::int32_t m_nVersion = 5;
    std::string m_strConfigPath = "sortivo.cfg";
    std::string m_strProgramFolder;
    // Where a run writes the activity log; empty: GetLogPath(). Not stored.
    std::string m_strLogPath;
    std::string m_strSourceFolder;
    std::int32_t m_bSubfolders = 0;
    std::int32_t m_bKeepStructure = 0;
    std::int32_t m_nReserved = 0;
    std::int32_t m_bOverwrite = 0;
    std::int32_t m_bLogging = 0;
    std::int32_t m_nLogLimitKB = 1024;
    std::int32_t m_bShellIntegration = 0;
    std::string m_strCategoryHistory;
    std::int32_t m_bRecycleBin = 1;
    std::int32_t m_nDateFormat = 0;
    std::string m_strHistory;
    std::int32_t m_nConnectionType = 1;
    std::string m_strProxyAddress;
    std::string m_strProxyPort;
    std::int32_t m_bUseAuthentication = 0;
    std::string m_strLogin;
    std::string m_strPassword;
    std::int32_t m_bScheduleUpdates = 0;
    std::int32_t m_nUpdateIntervalDays = 90;
    std::int64_t m_tLastUpdateCheck = 0;
    std::vector<CCategory> m_aCategories;

private:
    // Makes the user's path the one to save to; returns the file to read.
    std::string ChooseConfigFile();
    // Loads source, to be saved to m_strConfigPath, by the policy above.
    ConfigLoadResult LoadFrom(const std::string& source, ConfigUse use);
    LoadStatus LoadBytes(const std::string& data);
};

// The per-user folder for the configuration, the log and temporary files:
// $XDG_CONFIG_HOME/SVO (or ~/.config/SVO), with a trailing separator when
// asked; empty when the system names no such folder.
[[nodiscard]] std::string GetUserDataFolder(bool trailingSeparator);
// The folder of the running program's own files (the starting
// configuration, the readme), without a trailing separator: the folder of
// the executable in the build tree, the program's data folder when installed
// (platform/ProgramFiles.h).
[[nodiscard]] std::string GetProgramFolder();
// Creates the per-user folder (and a missing configuration home); failures
// are ignored, a later save reports them.
void CreateUserDataFolder();

inline constexpr const char* kConfigFileName = "sortivo.cfg";

} // namespace svo
