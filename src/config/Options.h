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

    // Formats the local date of a calendar time by m_nDateFormat; an unknown
    // format leaves the text unchanged, a failed conversion makes it empty.
    void FormatDateByOption(std::int64_t time, std::string& out) const;

    bool operator==(const COptions&) const = default;

    std::int32_t m_nVersion = 5;
    std::string m_strConfigPath = "sortivo.cfg";
    std::string m_strProgramFolder;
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
