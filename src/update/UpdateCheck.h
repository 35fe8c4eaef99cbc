#pragma once

// The update check: asks the update server for its version file through a
// downloader, compares, and offers the download page. The downloader, the
// message boxes and the browser are seams, so the whole flow runs without a
// network or a window.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/Prompt.h"

namespace svo {

class COptions;

// How the downloader reaches the server (the values of the system's
// download-option call).
enum class ProxyAccess : int {
    SystemSettings = 0,
    Direct = 1,
    NamedProxy = 3,
};

// The stored connection type (0 direct, 1 system settings, 2 manual proxy)
// as an access type; an unknown stored value means system settings, the
// default of the options.
[[nodiscard]] ProxyAccess AccessForConnectionType(std::int32_t connectionType);

// What the update check needs from a web client. Result codes: 0 success,
// negative failures (see the implementation).
class IUpdateDownloader {
public:
    virtual ~IUpdateDownloader() = default;

    // True when a connection can be made; otherwise false with the system's
    // reason in errorText (empty when there is none).
    virtual bool IsConnectionAvailable(std::string& errorText) = 0;
    // 0 on success, which allows downloads; an access type other than the
    // three known ones sets nothing and returns 0.
    virtual int SetConnectionOptions(ProxyAccess access, std::string_view proxyAddress,
                                     std::string_view proxyPort, bool useAuthentication,
                                     std::string_view login, std::string_view password) = 0;
    // Downloads an address (taken below the base address when relative) to the
    // local path, or into the download cache whose file name is returned.
    virtual int DownloadFile(const std::string& localPath, const std::string& address, bool relativeToBase,
                             bool intoCache, std::string& cacheFileName) = 0;
    virtual int DownloadVersionFile(const std::string& localPath, bool intoCache,
                                    std::string& cacheFileName) = 0;

    virtual void SetBaseAddress(const std::string& address) = 0;
    virtual void SetVersionFileAddress(const std::string& address) = 0;
};

struct UpdateAddresses {
    std::string m_strBase;        // the server folder, also the default download page
    std::string m_strVersionFile; // the base followed by "/svo.ver"
};

// The update server: $SORTIVO_UPDATE_BASE (the http address of the folder
// that holds svo.ver) when set, else the built-in address.
[[nodiscard]] UpdateAddresses GetUpdateAddresses();

// Where the version file is downloaded to: "tempver.ver" in the per-user
// folder, or in the current folder when there is none.
[[nodiscard]] std::string VersionFileLocalPath();

// Whether the scheduled check should ask now: the schedule is on and more
// than the interval has passed since the last check. A last check in the
// future (the clock was set back) never asks until the clock passes it.
[[nodiscard]] bool IsScheduledCheckDue(const COptions& options, std::int64_t now);

enum class UpdateCheckResult {
    AlreadyRunning, // another check is under way; nothing shown
    OptionsFailed,
    NoConnection,
    DownloadFailed,
    FileUnreadable,
    NewerVersion, // the question was asked (the page opened on Yes)
    NoNewerVersion,
};

class CUpdateCheck {
public:
    using OpenAddress = std::function<void(const std::string& address)>;

    CUpdateCheck(COptions& options, IUpdateDownloader& downloader, IPrompter& prompter,
                 OpenAddress openAddress);

    // The whole check with its messages. The last-check time changes only
    // once the version file has been read.
    UpdateCheckResult CheckForUpdate();

    // At start-up: when the schedule is due, asks and on Yes checks. True
    // when a check ran.
    bool RunScheduledCheck();

    // Tests replace the clock and the program's version.
    void SetClock(std::function<std::int64_t()> now) { m_now = std::move(now); }
    void SetOwnVersion(std::uint16_t major, std::uint16_t minor) {
        m_nOwnMajor = major;
        m_nOwnMinor = minor;
    }

private:
    UpdateCheckResult Check();
    void Show(std::string_view text, Icon icon);

    COptions& m_options;
    IUpdateDownloader& m_downloader;
    IPrompter& m_prompter;
    OpenAddress m_openAddress;
    std::function<std::int64_t()> m_now;
    std::uint16_t m_nOwnMajor;
    std::uint16_t m_nOwnMinor;
};

} // namespace svo
