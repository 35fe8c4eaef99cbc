/*
 * Tests the Qt update check end to end against real local servers: an HTTP server that holds the
 * version file and a proxy that requires a login, both started once per suite. A global
 * environment creates the GUI application on the offscreen platform, with a private runtime
 * directory. Each test publishes the version file it needs and runs CUpdateCheck over a
 * CCMNWebCheckUpdate, with a fixed own version and clock. It then checks the result, the messages
 * recorded by the prompter, the pages opened and the stored last-check time. A rise in the proxy's
 * log count shows that a request went through the proxy, and lower-level tests drive the
 * downloader directly.
 */
#include "update/qt/WebCheckUpdate.h"

#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QTimer>

#include "LocalServers.h"
#include "Version.h"
#include "config/Options.h"
#include "platform/StringTable.h"
#include "support/RecordingUi.h"
#include "support/TempDir.h"
#include "support/Tmpfs.h"

namespace svo {
namespace {

namespace fs = std::filesystem;

// The download needs an application object; the busy cursor a GUI one.
class QtApplication : public testing::Environment {
public:
    // The XDG base directory specification requires the runtime directory to be accessible by its
    // owner only, so the permissions are narrowed before the variable points at it.
    void SetUp() override {
        m_runtime = std::make_unique<test::TempDir>("runtime");
        fs::permissions(m_runtime->path(), fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", m_runtime->path().c_str(), 1);
        // The last argument 0 means an existing choice of platform is kept, and offscreen is used
        // only when none is set.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        m_app = std::make_unique<QGuiApplication>(m_argc, m_argv);
    }
    void TearDown() override {
        m_app.reset();
        m_runtime.reset();
    }

private:
    // QGuiApplication keeps references to argc and argv, so they are members declared before m_app
    // and live as long as the application does.
    int m_argc = 1;
    char m_name[16] = "test_updateqt";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<test::TempDir> m_runtime;
    std::unique_ptr<QGuiApplication> m_app;
};

// Registered during static initialisation. Google Test takes ownership of the environment and runs
// SetUp before any test.
[[maybe_unused]] testing::Environment* const kQtApplication =
    testing::AddGlobalTestEnvironment(new QtApplication);

std::string Text(StringId id) {
    return std::string(LoadString(id));
}

constexpr const char* kUser = "alice";
constexpr const char* kPassword = "s3cret";

// One HTTP server and one proxy for the whole suite; each test publishes the
// version file it needs.
class WebCheckUpdateTest : public testing::Test {
protected:
    // Any start failure is only recorded, so every test then fails in SetUp with the reason.
    // Because of the &&, the proxy is not started when the HTTP server fails.
    static void SetUpTestSuite() {
        s_work = new test::TempDir("servers");
        fs::create_directories(s_work->path() / "www/soft");
        s_http = new test::HttpServer;
        s_proxy = new test::AuthProxy;
        s_ready = s_http->Start(s_work->path() / "www", s_work->path(), s_reason) &&
                  s_proxy->Start(kUser, kPassword, s_work->path(), s_reason);
    }
    static void TearDownTestSuite() {
        // The servers go before the work folder that holds their logs and files.
        delete s_proxy;
        delete s_http;
        delete s_work;
    }

    void SetUp() override {
        ASSERT_TRUE(s_ready) << s_reason;
        // The machine's own proxy settings must play no part.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                 "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
            unsetenv(name);
        }
        // The check is pointed at the local /soft folder. The "BASE" case below expects this same
        // address as the page opened when the file names none.
        setenv("SORTIVO_UPDATE_BASE", (s_http->Address() + "/soft").c_str(), 1);
        // Starting from a known last-check time lets each test tell whether the check stored kNow.
        options.m_tLastUpdateCheck = kLastCheck;
    }
    void TearDown() override {
        unsetenv("SORTIVO_UPDATE_BASE");
        unsetenv("http_proxy");
        unsetenv("no_proxy");
        // Removing the version file makes the next test start without one on the server.
        fs::remove(s_work->path() / "www/soft/svo.ver");
    }

    static void Publish(std::string_view content) {
        test::WriteFile(s_work->path() / "www/soft/svo.ver", content);
    }

    // Builds a new downloader and check on every call. The own version 2.3 and the clock fixed at
    // kNow make both the comparison and the stored time predictable, and the lambda records pages
    // instead of opening them.
    UpdateCheckResult Check() {
        CCMNWebCheckUpdate web;
        CUpdateCheck check(options, web, prompter, [this](const std::string& a) { opened.push_back(a); });
        check.SetOwnVersion(2, 3);
        check.SetClock([] { return kNow; });
        return check.CheckForUpdate();
    }

    // Connection type 2, which these tests use for a named proxy, aimed at the local proxy with
    // the right login name and the given password.
    void UseProxy(const std::string& password) {
        options.m_nConnectionType = 2;
        options.m_strProxyAddress = "127.0.0.1";
        options.m_strProxyPort = std::to_string(s_proxy->Port());
        options.m_bUseAuthentication = 1;
        options.m_strLogin = kUser;
        options.m_strPassword = password;
    }

    // The log only grows across the suite, so callers compare counts taken before and after one
    // check, and only the difference means anything.
    static std::size_t ProxiedRequests() {
        const std::string log = s_proxy->Log();
        std::size_t count = 0;
        for (std::size_t pos = 0; (pos = log.find("/soft/svo.ver", pos)) != std::string::npos; ++pos) {
            ++count;
        }
        return count;
    }

    // Two distinct fixed times, so the test can see whether the check stored the clock's time or
    // left the old one.
    static constexpr std::int64_t kLastCheck = 1'600'000'000;
    static constexpr std::int64_t kNow = 1'700'000'000;
    static inline test::TempDir* s_work = nullptr;
    static inline test::HttpServer* s_http = nullptr;
    static inline test::AuthProxy* s_proxy = nullptr;
    static inline bool s_ready = false;
    static inline std::string s_reason;

    COptions options;
    test::RecordingUi prompter;
    std::vector<std::string> opened;
};

TEST_F(WebCheckUpdateTest, ChecksTheServersVersion) {
    const struct {
        const char* name;
        // nullptr means the case removes the file and publishes nothing, so the download fails.
        const char* file; // nullptr: not on the server
        UpdateCheckResult result;
        std::string message;
        std::vector<std::string> opened;
    } cases[] = {
        {"newer",
         "@version=2.4\r\n@urltoopen=http://127.0.0.1:9/get?file=svo\r\n",
         UpdateCheckResult::NewerVersion,
         Text(StringId::IDS_NEW_VERSION_FOUND),
         {"http://127.0.0.1:9/get?file"}},
        {"newer without a page",
         "@version=3.0\n",
         UpdateCheckResult::NewerVersion,
         Text(StringId::IDS_NEW_VERSION_FOUND),
         {"BASE"}},
        {"equal",
         "@version=2.3.9\n",
         UpdateCheckResult::NoNewerVersion,
         Text(StringId::IDS_NEW_VERSION_NOT_FOUND),
         {}},
        {"older",
         "@version=1.9\n",
         UpdateCheckResult::NoNewerVersion,
         Text(StringId::IDS_NEW_VERSION_NOT_FOUND),
         {}},
        {"missing",
         nullptr,
         UpdateCheckResult::DownloadFailed,
         Text(StringId::IDS_UPDATE_DOWNLOAD_FAILED),
         {}},
    };
    // Direct connection, so these cases never involve the proxy.
    options.m_nConnectionType = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(s_work->path() / "www/soft/svo.ver");
        if (c.file) {
            Publish(c.file);
        }
        // Each case gets a new prompter with one Yes answer queued, which accepts the offer to
        // open the page when a newer version is found.
        prompter = test::RecordingUi{};
        prompter.QueueAnswer(Answer::Yes);
        opened.clear();
        options.m_tLastUpdateCheck = kLastCheck;

        EXPECT_EQ(Check(), c.result);
        EXPECT_EQ(prompter.MessageTexts(), std::vector{c.message});
        std::vector<std::string> expected = c.opened;
        for (std::string& address : expected) {
            // "BASE" stands for the server's /soft address, which is known only at run time.
            if (address == "BASE") {
                address = s_http->Address() + "/soft";
            }
        }
        EXPECT_EQ(opened, expected);
        // The last-check time moves to kNow whenever the server answered, even with no newer
        // version, and stays unchanged when the download failed.
        EXPECT_EQ(options.m_tLastUpdateCheck,
                  c.result == UpdateCheckResult::DownloadFailed ? kLastCheck : kNow);
        // The downloaded version file must be gone after every check, whether or not it succeeded.
        EXPECT_FALSE(fs::exists(VersionFileLocalPath()));
    }
}

TEST_F(WebCheckUpdateTest, ComparesWithTheProgramsOwnVersion) {
    // Uses the real version constants and the real clock. Own major.minor with .99 appended is
    // still not newer, as in the 2.3.9 case above.
    Publish("@version=" + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + ".99\n");
    options.m_nConnectionType = 0;
    EXPECT_EQ(CheckForUpdate(options, prompter), UpdateCheckResult::NoNewerVersion);
    // Only inequality is checked, because the stored time comes from the real clock.
    EXPECT_NE(options.m_tLastUpdateCheck, kLastCheck);
}

TEST_F(WebCheckUpdateTest, ProxyLetsThroughOnlyTheRightLogin) {
    Publish("@version=1.0\n");
    const struct {
        const char* name;
        std::string password;
        bool authentication;
        UpdateCheckResult result;
        std::string message;
    } cases[] = {
        {"right password", kPassword, true, UpdateCheckResult::NoNewerVersion,
         Text(StringId::IDS_NEW_VERSION_NOT_FOUND)},
        {"wrong password", "wrong", true, UpdateCheckResult::DownloadFailed,
         Text(StringId::IDS_UPDATE_DOWNLOAD_FAILED)},
        {"no login", kPassword, false, UpdateCheckResult::DownloadFailed,
         Text(StringId::IDS_UPDATE_DOWNLOAD_FAILED)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseProxy(c.password);
        // Overrides the authentication flag that UseProxy always turns on, so the no-login case
        // sends no credentials.
        options.m_bUseAuthentication = c.authentication;
        prompter = test::RecordingUi{};
        const std::size_t before = ProxiedRequests();
        EXPECT_EQ(Check(), c.result);
        EXPECT_EQ(prompter.MessageTexts(), std::vector{c.message});
        // Every case, refused ones included, must show the request in the proxy log, so no failure
        // can come from bypassing the proxy.
        EXPECT_GT(ProxiedRequests(), before); // it went through the proxy
    }
}

TEST_F(WebCheckUpdateTest, SystemSettingsFollowTheEnvironmentDirectIgnoresIt) {
    Publish("@version=1.0\n");
    // The login is embedded in the proxy URL of the environment variable. The dead proxy uses a
    // port that was just released, so nothing is expected to listen there.
    const std::string viaProxy =
        "http://" + std::string(kUser) + ":" + kPassword + "@127.0.0.1:" + std::to_string(s_proxy->Port());
    const std::string deadProxy = "http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort());
    const struct {
        const char* name;
        std::int32_t connectionType;
        std::string httpProxy;
        const char* noProxy;
        UpdateCheckResult result;
        bool proxied;
    } cases[] = {
        {"system: the proxy named there", 1, viaProxy, "", UpdateCheckResult::NoNewerVersion, true},
        {"system: a dead proxy fails", 1, deadProxy, "", UpdateCheckResult::DownloadFailed, false},
        {"system: no_proxy bypasses it", 1, deadProxy, "127.0.0.1", UpdateCheckResult::NoNewerVersion, false},
        {"direct: never a proxy", 0, deadProxy, "", UpdateCheckResult::NoNewerVersion, false},
        {"unknown type is system", 7, viaProxy, "", UpdateCheckResult::NoNewerVersion, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        options.m_nConnectionType = c.connectionType;
        setenv("http_proxy", c.httpProxy.c_str(), 1);
        // Types 1 and 7 must honour both variables, and type 0 must ignore them.
        setenv("no_proxy", c.noProxy, 1);
        prompter = test::RecordingUi{};
        const std::size_t before = ProxiedRequests();
        EXPECT_EQ(Check(), c.result);
        // The proxy log must grow exactly in the cases that expect proxying. A bypass through
        // no_proxy or a direct connection must leave it as it was.
        EXPECT_EQ(ProxiedRequests() > before, c.proxied);
    }
}

TEST_F(WebCheckUpdateTest, ProxyTextMustNameAnAddressAndPort) {
    const struct {
        const char* address;
        const char* port;
        int result;
    } cases[] = {
        {"127.0.0.1", "3128", 0},
        {"http://proxy.example", "8080", 0},
        {" proxy.example ", "", 0}, // port 80
        {"proxy.example", "80a", CCMNWebCheckUpdate::kProxyFailed},
        {"proxy.example", "70000", CCMNWebCheckUpdate::kProxyFailed},
        {"proxy.example", "0", CCMNWebCheckUpdate::kProxyFailed},
        {"", "3128", CCMNWebCheckUpdate::kProxyFailed},
        {"proxy example", "3128", CCMNWebCheckUpdate::kProxyFailed},
        {"proxy.example/path", "3128", CCMNWebCheckUpdate::kProxyFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + ":" + c.port);
        CCMNWebCheckUpdate web;
        EXPECT_EQ(web.SetConnectionOptions(ProxyAccess::NamedProxy, c.address, c.port, true, "u", "p"),
                  c.result);
    }

    // A port that is no number stops the check before it goes anywhere.
    UseProxy(kPassword);
    options.m_strProxyPort = "80a";
    EXPECT_EQ(Check(), UpdateCheckResult::OptionsFailed);
    EXPECT_EQ(prompter.MessageTexts(), std::vector{Text(StringId::IDS_UPDATE_OPTIONS_FAILED)});
}

TEST_F(WebCheckUpdateTest, DownloadsNeedOptionsAndAWebAddress) {
    Publish("@version=5.5\n");
    const std::string local = fs::path(s_work->path()) / "local.ver";
    std::string cacheName;

    CCMNWebCheckUpdate web;
    web.SetBaseAddress(s_http->Address() + "/soft");
    web.SetVersionFileAddress(s_http->Address() + "/soft/svo.ver");
    // Before any SetConnectionOptions call, downloads return kOptionsNotSet and write no file.
    EXPECT_EQ(web.DownloadVersionFile(local, false, cacheName), CCMNWebCheckUpdate::kOptionsNotSet);
    // An access type of no known kind sets nothing.
    EXPECT_EQ(web.SetConnectionOptions(static_cast<ProxyAccess>(2), "", "", false, "", ""), 0);
    EXPECT_EQ(web.DownloadFile(local, "svo.ver", true, false, cacheName), CCMNWebCheckUpdate::kOptionsNotSet);
    EXPECT_FALSE(fs::exists(local));

    ASSERT_EQ(web.SetConnectionOptions(ProxyAccess::Direct, "", "", false, "", ""), 0);
    EXPECT_EQ(web.DownloadFile(local, "svo.ver", true, false, cacheName), 0);
    EXPECT_EQ(test::ReadFile(local), "@version=5.5\n");

    // With an empty local path and the cache flag set, the file goes to the SVO folder under
    // XDG_CACHE_HOME, and its name comes back in cacheName.
    EXPECT_EQ(web.DownloadVersionFile("", true, cacheName), 0);
    EXPECT_EQ(cacheName, std::string(std::getenv("XDG_CACHE_HOME")) + "/SVO/svo.ver");
    EXPECT_EQ(test::ReadFile(cacheName), "@version=5.5\n");

    // An address that is not HTTP is refused as a download failure. With the cache flag set, an
    // unreachable loopback port gives kCacheDownloadFailed instead.
    EXPECT_EQ(web.DownloadFile(local, "file:///etc/passwd", false, false, cacheName),
              CCMNWebCheckUpdate::kDownloadFailed);
    EXPECT_EQ(web.DownloadFile(local, "http://127.0.0.1:1/x", false, true, cacheName),
              CCMNWebCheckUpdate::kCacheDownloadFailed);
    std::string reason;
    EXPECT_TRUE(web.IsConnectionAvailable(reason)); // the server is on this machine
    EXPECT_EQ(reason, "");
}

// A server that accepts the connection and never answers.
class SilentServer {
public:
    // Binds to port 0 and listens but never accepts or reads. The kernel still completes
    // connections into the backlog of 4, so a client connects and then waits for a reply that
    // never comes. Port stays 0 if any step fails.
    SilentServer() {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && listen(m_fd, 4) == 0) {
            m_port = ntohs(address.sin_port);
        }
    }
    ~SilentServer() { close(m_fd); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

TEST_F(WebCheckUpdateTest, SilentServerTimesOutWithoutFreezingOrSpoilingTheFile) {
    SilentServer silent;
    ASSERT_NE(silent.Port(), 0);
    const std::string local = s_work->path() / "kept.ver";
    test::WriteFile(local, "earlier");

    CCMNWebCheckUpdate web;
    // The first limit is for idle time and the second for the whole download, so here the 300 ms
    // idle limit ends the wait.
    web.SetTimeouts(std::chrono::milliseconds(300), std::chrono::seconds(5));
    ASSERT_EQ(web.SetConnectionOptions(ProxyAccess::Direct, "", "", false, "", ""), 0);
    bool ranDuringDownload = false;
    Qt::CursorShape shape = Qt::ArrowCursor;
    // The timer can fire only if the download keeps the Qt event loop running. It records the
    // override cursor that is showing at that moment.
    QTimer::singleShot(50, [&] {
        ranDuringDownload = true;
        if (const QCursor* cursor = QGuiApplication::overrideCursor()) {
            shape = cursor->shape();
        }
    });
    std::string cacheName;
    EXPECT_EQ(web.DownloadFile(local, "http://127.0.0.1:" + std::to_string(silent.Port()) + "/svo.ver", false,
                               false, cacheName),
              CCMNWebCheckUpdate::kDownloadFailed);
    EXPECT_TRUE(ranDuringDownload);
    // A wait cursor is shown during the download and removed afterwards, and the earlier file is
    // not overwritten by a failed download.
    EXPECT_EQ(shape, Qt::WaitCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(test::ReadFile(local), "earlier");
    EXPECT_NE(web.LastResult(), 0);

    // The total time limit holds also when the idle limit is longer.
    web.SetTimeouts(std::chrono::seconds(60), std::chrono::milliseconds(300));
    EXPECT_EQ(web.DownloadFile(local, "http://127.0.0.1:" + std::to_string(silent.Port()) + "/svo.ver", false,
                               false, cacheName),
              CCMNWebCheckUpdate::kDownloadFailed);
    EXPECT_EQ(test::ReadFile(local), "earlier");
}

TEST_F(WebCheckUpdateTest, OversizedVersionFileIsRefused) {
    // One byte over the limit is enough to refuse the file, and the refused download leaves no
    // local copy behind.
    Publish(std::string(CCMNWebCheckUpdate::kMaxVersionFileBytes + 1, 'x'));
    options.m_nConnectionType = 0;
    EXPECT_EQ(Check(), UpdateCheckResult::DownloadFailed);
    EXPECT_FALSE(fs::exists(VersionFileLocalPath()));
}

TEST_F(WebCheckUpdateTest, FullDiskKeepsTheEarlierFile) {
    // A 64 KiB tmpfs cannot hold the 200 KiB file. The test is skipped when the tmpfs cannot be
    // mounted.
    const test::Tmpfs smallDisk("size=64k");
    if (!smallDisk.mounted()) {
        GTEST_SKIP() << smallDisk.reason();
    }
    const std::string local = smallDisk / "tempver.ver";
    test::WriteFile(local, "earlier");
    Publish(std::string(200 * 1024, 'x'));
    CCMNWebCheckUpdate web;
    ASSERT_EQ(web.SetConnectionOptions(ProxyAccess::Direct, "", "", false, "", ""), 0);
    web.SetVersionFileAddress(s_http->Address() + "/soft/svo.ver");
    std::string cacheName;
    EXPECT_EQ(web.DownloadVersionFile(local, false, cacheName), CCMNWebCheckUpdate::kDownloadFailed);
    EXPECT_EQ(test::ReadFile(local), "earlier");
    // Exactly one entry remains, the earlier file, so no partial or temporary file is left on the
    // full disk.
    EXPECT_EQ(std::distance(fs::directory_iterator(smallDisk.path()), fs::directory_iterator()), 1);
}

} // namespace
} // namespace svo
