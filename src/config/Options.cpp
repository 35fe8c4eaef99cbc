/*
 * Keeps the program options in their binary archive form and finds, loads and saves the
 * configuration file. Serialize describes the record once for both directions: the archive's mode
 * decides whether each field is written or read, and fields from later versions depend on the
 * version number that comes first. ChooseConfigFile points m_strConfigPath at the per-user file
 * and may return a program-folder copy to start from instead. LoadFrom parses that file's bytes
 * and, when they are damaged, decides whether a later save may replace it. Save always writes the
 * current version to m_strConfigPath.
 */
#include "config/Options.h"

#include <cerrno>
#include <ctime>
#include <optional>
#include <string_view>

#include "config/Archive.h"
#include "engine/PrintablePath.h"
#include "platform/Environment.h"
#include "platform/File.h"
#include "platform/ProgramFiles.h"
#include "platform/StringTable.h"

namespace svo {

namespace {

// Written into every saved record. Older records still load, and the fields they lack keep their
// current values.
constexpr std::int32_t kOptionsVersion = 5;

// More would mean something keeps damaging the file; the user has enough
// copies to look at by then.
constexpr int kMaxDamagedCopies = 1000;

// Writes the bytes of a damaged file beside it as NAME.damaged, or as the
// first free NAME.damaged-N. Each name is taken by creating it exclusively,
// so an earlier copy (or one another instance makes at the same moment) is
// never replaced. The copy's path, or nothing with the error.
std::optional<std::string> KeepDamagedCopy(const std::string& path, std::string_view data, int& error) {
    // Tries NAME.damaged for n = 1, then NAME.damaged-2, NAME.damaged-3 and so on.
    for (int n = 1; n <= kMaxDamagedCopies; ++n) {
        std::string copy = path + ".damaged";
        if (n > 1) {
            copy += "-" + std::to_string(n);
        }
        // Owner only: the file may hold the proxy password.
        const platform::WriteResult written = platform::CreateNewFile(copy, data, 0600);
        if (written.ok()) {
            return copy;
        }
        error = written.error;
        // Only a name that is already taken moves on to the next number; any other failure ends
        // the search with its error. When all 1000 names are taken, the result is nothing and
        // error is EEXIST.
        if (written.failure != platform::WriteFailure::Create || error != EEXIST) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// An empty folder stays empty, so the path built from it is just the file name.
std::string WithTrailingSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

} // namespace

COptions::COptions() : m_strProgramFolder(GetProgramFolder()), m_tLastUpdateCheck(platform::Now()) {}

void COptions::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        m_nVersion = kOptionsVersion;
    }
    ar.Int32(m_nVersion);
    const std::int32_t version = m_nVersion; // versions above 5 read like 5

    ar.String(m_strSourceFolder);
    ar.Int32(m_bSubfolders);
    ar.Int32(m_nReserved);
    ar.Int32(m_bOverwrite);
    // The count comes before the categories so that reading knows how many follow. Categories in a
    // version-1 record use the legacy layout; later records use each category's own versioned
    // layout.
    if (ar.IsStoring()) {
        ar.WriteInt32(static_cast<std::int32_t>(m_aCategories.size()));
        for (CCategory& category : m_aCategories) {
            category.Serialize(ar);
        }
    } else {
        const std::int32_t count = ar.ReadInt32();
        for (std::int32_t i = 0; i < count; ++i) {
            CCategory scratch;
            if (version >= 2) {
                scratch.Serialize(ar);
            } else {
                scratch.ReadLegacy(ar);
            }
            m_aCategories.push_back(std::move(scratch));
        }
    }
    if (version >= 2) {
        ar.Int32(m_bLogging);
        ar.Int32(m_nLogLimitKB);
        ar.Int32(m_bShellIntegration);
        ar.String(m_strCategoryHistory);
    }
    if (version >= 3) {
        ar.Int32(m_bRecycleBin);
    }
    if (version >= 4) {
        ar.Int32(m_nDateFormat);
        ar.String(m_strHistory);
        ar.Int32(m_nConnectionType);
        ar.String(m_strProxyAddress);
        ar.String(m_strProxyPort);
        ar.Int32(m_bUseAuthentication);
        ar.String(m_strLogin);
        ar.String(m_strPassword);
        ar.Int32(m_bScheduleUpdates);
        ar.Int32(m_nUpdateIntervalDays);
        ar.Time(m_tLastUpdateCheck);
    }
    if (version >= 5) {
        ar.Int32(m_bKeepStructure);
    }
}

LoadStatus COptions::Load() {
    int error = 0;
    const auto data = platform::ReadWholeFile(m_strConfigPath, error);
    if (!data) {
        return LoadStatus::NoFile;
    }
    return LoadBytes(*data);
}

LoadStatus COptions::LoadBytes(const std::string& data) {
    // A short or corrupt record surfaces as ArchiveError. bad_alloc covers a damaged count or
    // length that asks for more memory than there is. On Damaged, the fields read before the
    // failure have already been overwritten.
    CArchive ar = CArchive::ForLoading(data);
    try {
        Serialize(ar);
    } catch (const ArchiveError&) {
        return LoadStatus::Damaged;
    } catch (const std::bad_alloc&) {
        return LoadStatus::Damaged;
    }
    return LoadStatus::Loaded;
}

SaveStatus COptions::Save() {
    CArchive ar = CArchive::ForStoring();
    Serialize(ar);
    const platform::WriteResult result = platform::ReplaceFile(m_strConfigPath, ar.Data());
    // Any failure other than None or Create reports WriteError.
    switch (result.failure) {
    case platform::WriteFailure::None:
        return SaveStatus::Saved;
    case platform::WriteFailure::Create:
        return SaveStatus::CannotCreate;
    case platform::WriteFailure::Write:
        break;
    }
    return SaveStatus::WriteError;
}

// Example: when the program folder holds the file and the user folder does not, the program copy
// is returned for loading. m_strConfigPath still names the user copy, so saves go there. With no
// configuration home, the user copy is the bare file name.
std::string COptions::ChooseConfigFile() {
    m_strSourceFolder.clear();
    m_strConfigPath = kConfigFileName;
    CreateUserDataFolder();
    m_strProgramFolder = GetProgramFolder();
    const std::string programCopy = WithTrailingSeparator(m_strProgramFolder) + kConfigFileName;
    const std::string userCopy = GetUserDataFolder(true) + kConfigFileName;
    m_strConfigPath = userCopy;
    if (platform::PathExists(programCopy) && !platform::PathExists(userCopy)) {
        return programCopy;
    }
    return userCopy;
}

// Loads read-only, so a damaged file never gets a kept copy here, and only the status is returned.
LoadStatus COptions::ResolveConfigLocation() {
    return LoadUserConfig(ConfigUse::ReadOnly).status;
}

ConfigLoadResult COptions::LoadUserConfig(ConfigUse use) {
    return LoadFrom(ChooseConfigFile(), use);
}

ConfigLoadResult COptions::LoadConfigFile(const std::string& path, ConfigUse use) {
    m_strConfigPath = path;
    return LoadFrom(path, use);
}

ConfigLoadResult COptions::LoadFrom(const std::string& source, ConfigUse use) {
    ConfigLoadResult result;
    int error = 0;
    // The bytes that were parsed are the ones kept: the file may change
    // between two reads.
    const auto data = platform::ReadWholeFile(source, error);
    if (!data) {
        // A file that is there but cannot be read (permissions, a disk
        // error) must not be replaced by defaults on the next save.
        if (error != ENOENT && source == m_strConfigPath) {
            result.status = LoadStatus::Damaged;
            result.maySave = false;
            result.message = FormatString(StringId::IDS_CONFIG_UNREADABLE, PrintablePath(source),
                                          platform::ErrorText(error));
        }
        return result;
    }
    result.status = LoadBytes(*data);
    if (result.status != LoadStatus::Damaged) {
        return result;
    }
    result.message = LoadString(StringId::IDS_CONFIG_LOAD_ERROR);
    // A read-only use makes no damaged copy, so it must also forbid saving over the file.
    if (use == ConfigUse::ReadOnly) {
        result.maySave = false;
        return result;
    }
    if (source != m_strConfigPath) {
        return result; // the starting copy: no save ever replaces it
    }
    // Saving may replace the damaged file only once its bytes are kept; without a copy, maySave
    // turns false.
    if (const auto copy = KeepDamagedCopy(source, *data, error)) {
        result.keptCopy = *copy;
        result.message += "\n\n" + FormatString(StringId::IDS_CONFIG_DAMAGED_KEPT, PrintablePath(*copy));
    } else {
        result.maySave = false;
        result.message += "\n\n" + FormatString(StringId::IDS_CONFIG_DAMAGED_NOT_KEPT, PrintablePath(source),
                                                platform::ErrorText(error));
    }
    return result;
}

void COptions::FormatDateByOption(std::int64_t time, std::string& out) const {
    static constexpr const char* kFormats[] = {"%d-%m-%Y", "%m-%d-%Y", "%Y-%m-%d"};
    // An out-of-range format leaves out as it was.
    if (m_nDateFormat < 0 || m_nDateFormat > 2) {
        return;
    }
    out.clear();
    const auto t = static_cast<std::time_t>(time);
    std::tm local{};
    if (!localtime_r(&t, &local)) {
        return;
    }
    char buffer[128];
    // strftime returns 0 when the result does not fit, and out is then empty.
    const std::size_t n = std::strftime(buffer, sizeof buffer, kFormats[m_nDateFormat], &local);
    out.assign(buffer, n);
}

// With no configuration home the result is empty.
std::string GetUserDataFolder(bool trailingSeparator) {
    const std::string home = platform::ConfigHome();
    if (home.empty()) {
        return {};
    }
    return home + (trailingSeparator ? "/SVO/" : "/SVO");
}

std::string GetProgramFolder() {
    return platform::RunningProgramFolders().data;
}

void CreateUserDataFolder() {
    const std::string home = platform::ConfigHome();
    if (home.empty()) {
        return;
    }
    int error = 0;
    // A fresh account may have no configuration home yet.
    if (!platform::IsDirectory(home)) {
        // Only the direct parent of the home folder is created, not any level above it.
        const std::string parent = home.substr(0, home.rfind('/'));
        if (!parent.empty() && !platform::IsDirectory(parent)) {
            platform::MakeDirectory(parent, error);
        }
        platform::MakeDirectory(home, error);
    }
    platform::MakeDirectory(GetUserDataFolder(false), error);
}

} // namespace svo
