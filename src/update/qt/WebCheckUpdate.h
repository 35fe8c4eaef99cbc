#pragma once

// The update check's web client: downloads over HTTP with Qt Network through
// the configured connection (direct, the system's proxy configuration, or an
// HTTP proxy with an optional login).

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <QNetworkProxy>

#include "update/UpdateCheck.h"

class QNetworkAccessManager;

namespace svo {

class CCMNWebCheckUpdate : public IUpdateDownloader {
public:
    // Results of SetConnectionOptions.
    static constexpr int kSystemSettingsFailed = -1;
    static constexpr int kDirectFailed = -2;
    static constexpr int kProxyFailed = -3; // the proxy text names no usable address and port
    static constexpr int kUserNameFailed = -4;
    static constexpr int kPasswordFailed = -5;
    // Results of DownloadFile.
    static constexpr int kOptionsNotSet = -1;
    static constexpr int kDownloadFailed = -2;
    static constexpr int kCacheDownloadFailed = -3;

    // A version file larger than this is not one.
    static constexpr std::int64_t kMaxVersionFileBytes = 1 << 20;

    CCMNWebCheckUpdate();
    ~CCMNWebCheckUpdate() override;
    CCMNWebCheckUpdate(const CCMNWebCheckUpdate&) = delete;
    CCMNWebCheckUpdate& operator=(const CCMNWebCheckUpdate&) = delete;

    // Tells the system's verdict when it has one; a server (or a proxy) on
    // this machine needs no network.
    bool IsConnectionAvailable(std::string& errorText) override;
    int SetConnectionOptions(ProxyAccess access, std::string_view proxyAddress, std::string_view proxyPort,
                             bool useAuthentication, std::string_view login,
                             std::string_view password) override;
    // Downloads to the local path, or into the per-user download cache (its
    // file name returned). The file appears complete or not at all; while it
    // downloads the window keeps painting, ignores input and shows the busy
    // cursor.
    int DownloadFile(const std::string& localPath, const std::string& address, bool relativeToBase,
                     bool intoCache, std::string& cacheFileName) override;
    int DownloadVersionFile(const std::string& localPath, bool intoCache,
                            std::string& cacheFileName) override;
    void SetBaseAddress(const std::string& address) override { m_strBaseAddress = address; }
    void SetVersionFileAddress(const std::string& address) override { m_strVersionFileAddress = address; }

    // The network error of the last download (0 when it succeeded, -1 for a
    // local file error), and a readable reason.
    [[nodiscard]] int LastResult() const { return m_nLastResult; }
    [[nodiscard]] const std::string& LastErrorText() const { return m_strLastError; }

    // A download fails when no data arrives for the idle time or when it takes
    // longer than the total time.
    void SetTimeouts(std::chrono::milliseconds idle, std::chrono::milliseconds total) {
        m_idleTimeout = idle;
        m_totalTimeout = total;
    }

private:
    enum class ProxyMode { System, Direct, Manual };

    // maxBytes < 0: no limit.
    bool Download(const std::string& localPath, const std::string& address, std::int64_t maxBytes);
    QNetworkAccessManager& Manager();
    [[nodiscard]] std::string FirstHopHost() const;

    std::string m_strBaseAddress;
    std::string m_strVersionFileAddress;
    bool m_bOptionsSet = false;
    int m_nLastResult = 0;
    std::string m_strLastError;
    ProxyMode m_proxyMode = ProxyMode::System;
    QNetworkProxy m_proxy;
    std::chrono::milliseconds m_idleTimeout{20000};
    std::chrono::milliseconds m_totalTimeout{60000};
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

// Hands a web address to the desktop's browser.
void OpenInBrowser(const std::string& address);

// The check as the program runs it: through a fresh web client, opening the
// page in the browser. The scheduled form asks first when the schedule is due.
UpdateCheckResult CheckForUpdate(COptions& options, IPrompter& prompter);
bool RunScheduledUpdateCheck(COptions& options, IPrompter& prompter);

} // namespace svo
