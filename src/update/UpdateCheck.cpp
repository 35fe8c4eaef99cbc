/*
 * Runs the update check and its messages, with the downloader, prompter, browser opener and clock
 * all supplied from outside. CheckForUpdate lets only one check run at a time, using a file-level
 * flag that a scoped object sets and clears. Check then sets the downloader's connection from the
 * stored options and points it at the server addresses. It tests connectivity, downloads the
 * version file into the user folder, reads it and deletes it, stamps the last-check time, compares
 * versions and asks whether to open the page. Each failing step shows a warning and returns its
 * own result. RunScheduledCheck asks first, and only when the schedule is due by the clock.
 */
#include "update/UpdateCheck.h"

#include <cstdlib>

#include "config/Options.h"
#include "platform/Environment.h"
#include "platform/File.h"
#include "platform/StringTable.h"
#include "platform/Text.h"
#include "update/VersionFile.h"

namespace svo {

namespace {

constexpr std::string_view kDefaultUpdateBase = "http://www.sortivo.example/soft";
constexpr std::int64_t kSecondsPerDay = 86400;

// Only one check at a time: the download keeps the window's events flowing,
// so a second request could otherwise start while the first one waits.
bool g_checkRunning = false;

// The destructor clears the flag on every return path of Check, so a failed check never blocks
// later ones.
class RunningFlag {
public:
    RunningFlag() { g_checkRunning = true; }
    ~RunningFlag() { g_checkRunning = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;
};

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    // The size test comes first, so substr never cuts a prefix longer than the string.
    return s.size() >= prefix.size() && text::EqualsNoCaseAscii(s.substr(0, prefix.size()), prefix);
}

// The page to offer comes from a downloaded file; handing anything but a web
// address to the desktop's "open" could start a local program.
bool IsWebAddress(std::string_view address) {
    return StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://");
}

void RemoveLocalCopy(const std::string& path) {
    int error = 0;
    platform::DeleteFile(path, error);
}

} // namespace

// Stored types 1 and any unknown value both map to SystemSettings.
ProxyAccess AccessForConnectionType(std::int32_t connectionType) {
    switch (connectionType) {
    case 0:
        return ProxyAccess::Direct;
    case 2:
        return ProxyAccess::NamedProxy;
    default:
        return ProxyAccess::SystemSettings;
    }
}

UpdateAddresses GetUpdateAddresses() {
    const char* fromEnvironment = std::getenv("SORTIVO_UPDATE_BASE");
    // An unset or empty variable falls back to the built-in base.
    std::string base = (fromEnvironment && *fromEnvironment) ? std::string(fromEnvironment)
                                                             : std::string(kDefaultUpdateBase);
    // Trailing slashes are stripped so the join adds exactly one; for example, a base ending in
    // "soft//" gives a file address ending in "soft/svo.ver".
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return {base, base + "/svo.ver"};
}

std::string VersionFileLocalPath() {
    return GetUserDataFolder(true) + "tempver.ver";
}

bool IsScheduledCheckDue(const COptions& options, std::int64_t now) {
    // A schedule that is off, or a last check later than now, is never due.
    if (!options.m_bScheduleUpdates || options.m_tLastUpdateCheck > now) {
        return false;
    }
    std::int64_t elapsed = 0;
    if (__builtin_sub_overflow(now, options.m_tLastUpdateCheck, &elapsed)) {
        return true; // a last check further back than 64 bits reach
    }
    // The interval is widened to 64 bits before it is multiplied by 86400. For example, 7 days
    // needs more than 604800 seconds to have passed.
    return elapsed > static_cast<std::int64_t>(options.m_nUpdateIntervalDays) * kSecondsPerDay;
}

CUpdateCheck::CUpdateCheck(COptions& options, IUpdateDownloader& downloader, IPrompter& prompter,
                           OpenAddress openAddress)
    : m_options(options), m_downloader(downloader), m_prompter(prompter),
      m_openAddress(std::move(openAddress)), m_now(&platform::Now), m_nOwnMajor(OwnVersion().m_nMajor),
      m_nOwnMinor(OwnVersion().m_nMinor) {}

void CUpdateCheck::Show(std::string_view text, Icon icon) {
    m_prompter.Ask({std::string(text), Buttons::Ok, icon});
}

UpdateCheckResult CUpdateCheck::CheckForUpdate() {
    if (g_checkRunning) {
        return UpdateCheckResult::AlreadyRunning;
    }
    RunningFlag running;
    return Check();
}

UpdateCheckResult CUpdateCheck::Check() {
    const std::string localPath = VersionFileLocalPath();

    // Connection options are applied before anything else, so that the connectivity test and the
    // download both use the stored proxy settings.
    const int optionsResult = m_downloader.SetConnectionOptions(
        AccessForConnectionType(m_options.m_nConnectionType), m_options.m_strProxyAddress,
        m_options.m_strProxyPort, m_options.m_bUseAuthentication != 0, m_options.m_strLogin,
        m_options.m_strPassword);
    if (optionsResult != 0) {
        Show(LoadString(StringId::IDS_UPDATE_OPTIONS_FAILED), Icon::Warning);
        return UpdateCheckResult::OptionsFailed;
    }

    const UpdateAddresses addresses = GetUpdateAddresses();
    m_downloader.SetVersionFileAddress(addresses.m_strVersionFile);
    m_downloader.SetBaseAddress(addresses.m_strBase);

    std::string reason;
    if (!m_downloader.IsConnectionAvailable(reason)) {
        // The system's reason, when there is one, comes first as a separate information box; the
        // no-connection warning follows in every case.
        if (!reason.empty()) {
            Message error{reason, Buttons::Ok, Icon::Information};
            error.title = LoadString(StringId::IDS_ERROR_TITLE);
            m_prompter.Ask(error);
        }
        Show(LoadString(StringId::IDS_NO_INTERNET), Icon::Warning);
        return UpdateCheckResult::NoConnection;
    }

    // The download needs the folder; a new user may not have it yet.
    CreateUserDataFolder();
    std::string cacheFileName;
    if (m_downloader.DownloadVersionFile(localPath, false, cacheFileName) != 0) {
        Show(LoadString(StringId::IDS_UPDATE_DOWNLOAD_FAILED), Icon::Warning);
        return UpdateCheckResult::DownloadFailed;
    }

    UpdateInfo info;
    const bool read = ReadVersionFile(localPath, info);
    // The downloaded copy is deleted whether or not it could be read, and any error from the
    // delete is ignored.
    RemoveLocalCopy(localPath);
    if (!read) {
        Show(LoadString(StringId::IDS_UPDATE_FILE_CORRUPT), Icon::Warning);
        return UpdateCheckResult::FileUnreadable;
    }

    // If the address from the file is not http or https, the server base is opened instead.
    const std::string page = IsWebAddress(info.m_strUrlToOpen) ? info.m_strUrlToOpen : addresses.m_strBase;
    // The time is stamped only after a successful read, and before the comparison. So both
    // outcomes count as a check, while any earlier failure leaves a scheduled check still due.
    m_options.m_tLastUpdateCheck = m_now();

    if (!IsNewerVersion(info, {m_nOwnMajor, m_nOwnMinor})) {
        Show(LoadString(StringId::IDS_NEW_VERSION_NOT_FOUND), Icon::Information);
        return UpdateCheckResult::NoNewerVersion;
    }
    const Answer answer = m_prompter.Ask({std::string(LoadString(StringId::IDS_NEW_VERSION_FOUND)),
                                          Buttons::YesNo, Icon::Question, Answer::Yes});
    // Without an opener, Yes only ends the check with NewerVersion.
    if (answer == Answer::Yes && m_openAddress) {
        m_openAddress(page);
    }
    return UpdateCheckResult::NewerVersion;
}

bool CUpdateCheck::RunScheduledCheck() {
    if (!IsScheduledCheckDue(m_options, m_now())) {
        return false;
    }
    const Answer answer = m_prompter.Ask({std::string(LoadString(StringId::IDS_SCHEDULED_UPDATE_CHECK)),
                                          Buttons::YesNo, Icon::Question, Answer::Yes});
    if (answer != Answer::Yes) {
        return false;
    }
    // The result is not examined; a true return only means the user agreed to the check.
    CheckForUpdate();
    return true;
}

} // namespace svo
