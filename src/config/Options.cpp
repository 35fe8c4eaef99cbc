#include "config/Options.h"

#include <ctime>

#include "config/Archive.h"
#include "platform/Environment.h"
#include "platform/File.h"
#include "platform/ProgramFiles.h"

namespace svo {

namespace {

constexpr std::int32_t kOptionsVersion = 5;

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
    CArchive ar = CArchive::ForLoading(*data);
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

LoadStatus COptions::ResolveConfigLocation() {
    m_strSourceFolder.clear();
    m_strConfigPath = kConfigFileName;
    CreateUserDataFolder();
    m_strProgramFolder = GetProgramFolder();
    const std::string programCopy = WithTrailingSeparator(m_strProgramFolder) + kConfigFileName;
    const std::string userCopy = GetUserDataFolder(true) + kConfigFileName;
    if (platform::PathExists(programCopy) && !platform::PathExists(userCopy)) {
        m_strConfigPath = programCopy;
        const LoadStatus status = Load();
        m_strConfigPath = userCopy;
        return status;
    }
    m_strConfigPath = userCopy;
    return Load();
}

void COptions::FormatDateByOption(std::int64_t time, std::string& out) const {
    static constexpr const char* kFormats[] = {"%d-%m-%Y", "%m-%d-%Y", "%Y-%m-%d"};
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
    const std::size_t n = std::strftime(buffer, sizeof buffer, kFormats[m_nDateFormat], &local);
    out.assign(buffer, n);
}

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
        const std::string parent = home.substr(0, home.rfind('/'));
        if (!parent.empty() && !platform::IsDirectory(parent)) {
            platform::MakeDirectory(parent, error);
        }
        platform::MakeDirectory(home, error);
    }
    platform::MakeDirectory(GetUserDataFolder(false), error);
}

} // namespace svo
