/*
 * Tests CUpdateCheck through a FakeDownloader and a RecordingUi. Each Run builds a check on the
 * fixture's options, with a fixed clock at kNow and own version 2.3, and opened records the pages
 * it would open. The tests then check the result code, the boxes asked, the stored last-check time
 * and whether the local version file remains. Table-driven tests rebuild the fakes for every case,
 * because calls, answers and messages would otherwise carry over. SetUp and TearDown clear
 * SORTIVO_UPDATE_BASE and the local copy so the tests do not affect one another.
 */
#include "update/UpdateCheck.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "config/Options.h"
#include "platform/StringTable.h"
#include "support/RecordingUi.h"
#include "support/TempDir.h"

namespace svo {
namespace {

namespace fs = std::filesystem;

// Seconds in a day; the schedule tests express intervals in these.
constexpr std::int64_t kDay = 86400;
// The fixed clock value; a successful check stores it as the last-check time.
constexpr std::int64_t kNow = 1'700'000'000;

// A web client that "downloads" a prepared content.
class FakeDownloader : public IUpdateDownloader {
public:
    // Hands out the scripted error text; when it is not empty the check shows it as its own box
    // before the no-internet message.
    bool IsConnectionAvailable(std::string& errorText) override {
        errorText = connectionError;
        return connected;
    }
    // Keeps what the check passed so a test can compare it field by field; a non-zero
    // optionsResult, such as -3, ends the check with OptionsFailed.
    int SetConnectionOptions(ProxyAccess access, std::string_view address, std::string_view port,
                             bool useAuthentication, std::string_view login,
                             std::string_view password) override {
        options = {access,
                   std::string(address),
                   std::string(port),
                   useAuthentication,
                   std::string(login),
                   std::string(password)};
        return optionsResult;
    }
    int DownloadFile(const std::string&, const std::string&, bool, bool, std::string&) override { return -1; }
    // Counts calls and requires the version file to go to the given local path, not to a cache.
    // The hook runs before the content is written so it can create or spoil the file; with content
    // reset nothing is written, and with downloadResult 0 the check then finds no readable file.
    int DownloadVersionFile(const std::string& localPath, bool intoCache, std::string&) override {
        ++downloads;
        EXPECT_FALSE(intoCache);
        if (duringDownload) {
            duringDownload();
        }
        if (content) {
            test::WriteFile(localPath, *content);
        }
        return downloadResult;
    }
    void SetBaseAddress(const std::string& address) override { base = address; }
    void SetVersionFileAddress(const std::string& address) override { versionFile = address; }

    struct Options {
        ProxyAccess access;
        std::string address, port;
        bool useAuthentication;
        std::string login, password;
        bool operator==(const Options&) const = default;
    };

    int optionsResult = 0;
    bool connected = true;
    std::string connectionError;
    int downloadResult = 0;
    // The default content equals the own version 2.3 set in Run, so a default run ends with
    // NoNewerVersion.
    std::optional<std::string> content = "@version=2.3\n";
    std::function<void()> duringDownload;
    std::optional<Options> options;
    int downloads = 0;
    std::string base, versionFile;
};

// Loads the same localized text the check shows, so the expectations do not depend on the
// language.
std::string Text(StringId id) {
    return std::string(LoadString(id));
}

class UpdateCheckTest : public testing::Test {
protected:
    void SetUp() override {
        unsetenv("SORTIVO_UPDATE_BASE");
        // A last-check time different from kNow lets each test see whether the check stored a new
        // one.
        options.m_tLastUpdateCheck = kLastCheck;
    }
    void TearDown() override {
        unsetenv("SORTIVO_UPDATE_BASE");
        // Removes any local copy, so a leftover file cannot change the next test.
        fs::remove(VersionFileLocalPath());
    }

    UpdateCheckResult Run() {
        // The open callback only records the address, so no page is actually opened.
        CUpdateCheck check(options, downloader, prompter,
                           [this](const std::string& a) { opened.push_back(a); });
        check.SetClock([] { return kNow; });
        check.SetOwnVersion(2, 3);
        return check.CheckForUpdate();
    }

    static constexpr std::int64_t kLastCheck = 1'600'000'000;
    COptions options;
    FakeDownloader downloader;
    test::RecordingUi prompter;
    std::vector<std::string> opened;
};

// Every failure path shows only Ok boxes, opens no page and leaves the last-check time at
// kLastCheck, so a later scheduled check still counts from the last successful one.
TEST_F(UpdateCheckTest, FailuresShowTheirMessageAndKeepTheLastCheckTime) {
    const struct {
        const char* name;
        std::function<void(FakeDownloader&)> setUp;
        UpdateCheckResult result;
        std::vector<std::string> messages;
    } cases[] = {
        {"options refused",
         [](FakeDownloader& d) { d.optionsResult = -3; },
         UpdateCheckResult::OptionsFailed,
         {Text(StringId::IDS_UPDATE_OPTIONS_FAILED)}},
        {"offline with a reason",
         [](FakeDownloader& d) {
             d.connected = false;
             d.connectionError = "Network is down";
         },
         UpdateCheckResult::NoConnection,
         {"Network is down", Text(StringId::IDS_NO_INTERNET)}},
        {"offline without a reason",
         [](FakeDownloader& d) { d.connected = false; },
         UpdateCheckResult::NoConnection,
         {Text(StringId::IDS_NO_INTERNET)}},
        {"download fails",
         [](FakeDownloader& d) {
             d.downloadResult = -2;
             d.content.reset();
         },
         UpdateCheckResult::DownloadFailed,
         {Text(StringId::IDS_UPDATE_DOWNLOAD_FAILED)}},
        {"nothing arrived",
         [](FakeDownloader& d) { d.content.reset(); },
         UpdateCheckResult::FileUnreadable,
         {Text(StringId::IDS_UPDATE_FILE_CORRUPT)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh fakes per case; assigning a new RecordingUi also drops the messages of the
        // previous case.
        downloader = FakeDownloader{};
        prompter = test::RecordingUi{};
        c.setUp(downloader);
        EXPECT_EQ(Run(), c.result);
        EXPECT_EQ(prompter.MessageTexts(), c.messages);
        EXPECT_EQ(options.m_tLastUpdateCheck, kLastCheck);
        EXPECT_TRUE(opened.empty());
        for (const Message& m : prompter.Messages()) {
            EXPECT_EQ(m.buttons, Buttons::Ok);
        }
    }
}

// A system error text is shown first in a box titled Error with the Information icon, then the
// untitled no-internet box whose effective icon is Warning. Zero downloads shows that the
// connection is tested before anything is fetched.
TEST_F(UpdateCheckTest, SystemErrorBoxIsTitledError) {
    downloader.connected = false;
    downloader.connectionError = "Network is unreachable";
    Run();
    ASSERT_EQ(prompter.Messages().size(), 2u);
    EXPECT_EQ(prompter.Messages()[0].title, "Error");
    EXPECT_EQ(prompter.Messages()[0].icon, Icon::Information);
    EXPECT_EQ(prompter.Messages()[1].title, "");
    EXPECT_EQ(EffectiveIcon(prompter.Messages()[1]), Icon::Warning);
    EXPECT_EQ(downloader.downloads, 0);
}

// A failed download must leave an existing local copy of the version file in place.
TEST_F(UpdateCheckTest, FailedDownloadLeavesAnEarlierLocalCopy) {
    CreateUserDataFolder();
    test::WriteFile(VersionFileLocalPath(), "@version=1.0\n");
    downloader.downloadResult = -2;
    downloader.content.reset();
    EXPECT_EQ(Run(), UpdateCheckResult::DownloadFailed);
    EXPECT_TRUE(fs::exists(VersionFileLocalPath()));
}

// The hook writes a file and removes all its permissions, so the file exists but cannot be opened.
// TestMain drops the permission override, so this holds even when the tests run as root. Deleting
// the file needs only the folder's permissions, so the check can still remove it.
TEST_F(UpdateCheckTest, UnreadableLocalCopyIsDeleted) {
    // It arrives but cannot be read.
    downloader.duringDownload = [] {
        test::WriteFile(VersionFileLocalPath(), "@version=9.0\n");
        fs::permissions(VersionFileLocalPath(), fs::perms::none);
    };
    downloader.content.reset();
    EXPECT_EQ(Run(), UpdateCheckResult::FileUnreadable);
    EXPECT_EQ(prompter.MessageTexts(), std::vector{Text(StringId::IDS_UPDATE_FILE_CORRUPT)});
    EXPECT_FALSE(fs::exists(VersionFileLocalPath()));
}

// A newer version asks a Yes/No question: Yes opens the file's urltoopen when it is an http or
// https address, and otherwise the base address; No opens nothing. 2.3.9 counts as 2.3 and so is
// not newer than 2.3. Every case that reaches the comparison stores kNow and deletes the local
// copy.
TEST_F(UpdateCheckTest, ComparesAndOffersThePage) {
    const struct {
        const char* file;
        Answer answer;
        UpdateCheckResult result;
        std::vector<std::string> opened;
    } cases[] = {
        {"@version=2.4\n@urltoopen=http://example.org/new",
         Answer::Yes,
         UpdateCheckResult::NewerVersion,
         {"http://example.org/new"}},
        {"@version=3.0\n@urltoopen=https://example.org/new", Answer::No, UpdateCheckResult::NewerVersion, {}},
        {"@version=2.4", Answer::Yes, UpdateCheckResult::NewerVersion, {"http://server.test/soft"}},
        // Only web addresses reach the desktop's "open"; anything else offers the base.
        {"@version=2.4\n@urltoopen=file:///usr/bin/xterm",
         Answer::Yes,
         UpdateCheckResult::NewerVersion,
         {"http://server.test/soft"}},
        {"@version=2.4\n@urltoopen=/usr/bin/xterm",
         Answer::Yes,
         UpdateCheckResult::NewerVersion,
         {"http://server.test/soft"}},
        {"@version=2.3.9\n@urltoopen=http://example.org/new",
         Answer::Ok,
         UpdateCheckResult::NoNewerVersion,
         {}},
        {"@version=1.9", Answer::Ok, UpdateCheckResult::NoNewerVersion, {}},
        {"no version at all", Answer::Ok, UpdateCheckResult::NoNewerVersion, {}},
    };
    setenv("SORTIVO_UPDATE_BASE", "http://server.test/soft/", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        downloader = FakeDownloader{};
        downloader.content = c.file;
        prompter = test::RecordingUi{};
        prompter.QueueAnswer(c.answer);
        opened.clear();
        // Reset per case so that each case must store kNow again on its own.
        options.m_tLastUpdateCheck = kLastCheck;

        EXPECT_EQ(Run(), c.result);
        ASSERT_EQ(prompter.Messages().size(), 1u);
        const Message& box = prompter.Messages()[0];
        if (c.result == UpdateCheckResult::NewerVersion) {
            EXPECT_EQ(box.text, Text(StringId::IDS_NEW_VERSION_FOUND));
            EXPECT_EQ(box.buttons, Buttons::YesNo);
            EXPECT_EQ(EffectiveIcon(box), Icon::Question);
        } else {
            EXPECT_EQ(box.text, Text(StringId::IDS_NEW_VERSION_NOT_FOUND));
            EXPECT_EQ(box.icon, Icon::Information);
        }
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(options.m_tLastUpdateCheck, kNow);
        EXPECT_FALSE(fs::exists(VersionFileLocalPath()));
        EXPECT_EQ(downloader.base, "http://server.test/soft");
        EXPECT_EQ(downloader.versionFile, "http://server.test/soft/svo.ver");
    }
}

// Stored connection type 0 maps to Direct and 2 to NamedProxy; every other value, including 1, 3,
// -1 and INT32_MAX, maps to SystemSettings. The strings pass through unchanged, including a port
// such as "80a", and a stored 1 for authentication arrives as true.
TEST_F(UpdateCheckTest, PassesTheConnectionSettings) {
    options.m_strProxyAddress = "proxy.lan";
    options.m_strProxyPort = "80a";
    options.m_bUseAuthentication = 1;
    options.m_strLogin = "ann";
    options.m_strPassword = "pw";
    const struct {
        std::int32_t stored;
        ProxyAccess access;
    } cases[] = {
        {0, ProxyAccess::Direct},          {1, ProxyAccess::SystemSettings},
        {2, ProxyAccess::NamedProxy},      {3, ProxyAccess::SystemSettings},
        {-1, ProxyAccess::SystemSettings}, {INT32_MAX, ProxyAccess::SystemSettings},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        options.m_nConnectionType = c.stored;
        downloader = FakeDownloader{};
        Run();
        ASSERT_TRUE(downloader.options);
        EXPECT_EQ(*downloader.options,
                  (FakeDownloader::Options{c.access, "proxy.lan", "80a", true, "ann", "pw"}));
    }
}

TEST_F(UpdateCheckTest, AddressesComeFromTheEnvironmentOrTheDefault) {
    const UpdateAddresses builtIn = GetUpdateAddresses();
    EXPECT_EQ(builtIn.m_strBase.rfind("http://", 0), 0u);
    EXPECT_TRUE(builtIn.m_strBase.ends_with("/soft"));
    EXPECT_EQ(builtIn.m_strVersionFile, builtIn.m_strBase + "/svo.ver");

    setenv("SORTIVO_UPDATE_BASE", "http://127.0.0.1:8080/files", 1);
    EXPECT_EQ(GetUpdateAddresses().m_strVersionFile, "http://127.0.0.1:8080/files/svo.ver");
    setenv("SORTIVO_UPDATE_BASE", "", 1);
    EXPECT_EQ(GetUpdateAddresses().m_strBase, builtIn.m_strBase);
}

// A check started while another is downloading returns AlreadyRunning without downloading or
// asking anything, so only the outer check's single box appears. It shares the same options and
// prompter as the outer check.
TEST_F(UpdateCheckTest, SecondCheckDuringADownloadDoesNothing) {
    std::optional<UpdateCheckResult> nested;
    downloader.duringDownload = [&] {
        FakeDownloader other;
        CUpdateCheck again(options, other, prompter, {});
        nested = again.CheckForUpdate();
        EXPECT_EQ(other.downloads, 0);
    };
    EXPECT_EQ(Run(), UpdateCheckResult::NoNewerVersion);
    EXPECT_EQ(nested, UpdateCheckResult::AlreadyRunning);
    EXPECT_EQ(prompter.Messages().size(), 1u);
    // The guard is released afterwards.
    downloader.duringDownload = nullptr;
    EXPECT_EQ(Run(), UpdateCheckResult::NoNewerVersion);
}

// A check is due only when the schedule is on and now minus the last check exceeds the interval.
// For 30 days: kNow - last = 30 * 86400 = 2,592,000 is not more than the interval, so not due; one
// second more is due. A last check in the future is never due, and the INT64_MIN and INT64_MAX
// extremes must not overflow the subtraction.
TEST(ScheduleTest, AsksOnlyAfterTheInterval) {
    const struct {
        const char* name;
        std::int32_t scheduled;
        std::int32_t days;
        std::int64_t last;
        bool due;
    } cases[] = {
        {"29 of 30 days", 1, 30, kNow - 29 * kDay, false},
        {"31 of 30 days", 1, 30, kNow - 31 * kDay, true},
        {"exactly the interval", 1, 30, kNow - 30 * kDay, false},
        {"a second past it", 1, 30, kNow - 30 * kDay - 1, true},
        {"schedule off", 0, 30, kNow - 31 * kDay, false},
        {"never checked", 1, 365, 0, true},
        {"a year interval", 1, 365, kNow - 364 * kDay, false},
        {"last check in the future", 1, 1, kNow + 1, false},
        {"far in the future", 1, 1, INT64_MAX, false},
        {"far in the past", 1, 365, INT64_MIN, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        COptions options;
        options.m_bScheduleUpdates = c.scheduled;
        options.m_nUpdateIntervalDays = c.days;
        options.m_tLastUpdateCheck = c.last;
        EXPECT_EQ(IsScheduledCheckDue(options, kNow), c.due);
    }
}

// A last check in the future counts as a real time: with a one-day interval, nothing is due until
// more than a day after it. At kNow + 11 days the difference is exactly one day, so it is not due;
// one second later it is.
TEST(ScheduleTest, FutureLastCheckAsksOnceTheClockPassesIt) {
    COptions options;
    options.m_bScheduleUpdates = 1;
    options.m_nUpdateIntervalDays = 1;
    options.m_tLastUpdateCheck = kNow + 10 * kDay; // the clock was set back
    EXPECT_FALSE(IsScheduledCheckDue(options, kNow));
    EXPECT_FALSE(IsScheduledCheckDue(options, kNow + 11 * kDay));
    EXPECT_TRUE(IsScheduledCheckDue(options, kNow + 11 * kDay + 1));
}

// A due scheduled check first asks whether to check. No returns false, downloads nothing and keeps
// the old last-check time, so it asks again on the next start. Yes downloads and, with the default
// 2.3 file, shows the not-found box, returns true and stores kNow. When the check is not due, it
// returns false without asking.
TEST_F(UpdateCheckTest, ScheduledCheckAsksFirst) {
    options.m_bScheduleUpdates = 1;
    options.m_nUpdateIntervalDays = 30;
    const auto runScheduled = [&] {
        CUpdateCheck check(options, downloader, prompter, {});
        check.SetClock([] { return kNow; });
        check.SetOwnVersion(2, 3);
        return check.RunScheduledCheck();
    };

    options.m_tLastUpdateCheck = kNow - 29 * kDay;
    EXPECT_FALSE(runScheduled());
    EXPECT_TRUE(prompter.Messages().empty());

    options.m_tLastUpdateCheck = kNow - 31 * kDay;
    prompter.QueueAnswer(Answer::No);
    EXPECT_FALSE(runScheduled());
    ASSERT_EQ(prompter.Messages().size(), 1u);
    EXPECT_EQ(prompter.Messages()[0].text, Text(StringId::IDS_SCHEDULED_UPDATE_CHECK));
    EXPECT_EQ(prompter.Messages()[0].buttons, Buttons::YesNo);
    EXPECT_EQ(downloader.downloads, 0);
    EXPECT_EQ(options.m_tLastUpdateCheck, kNow - 31 * kDay); // asks again next start

    prompter = test::RecordingUi{};
    prompter.QueueAnswer(Answer::Yes);
    prompter.QueueAnswer(Answer::Ok);
    EXPECT_TRUE(runScheduled());
    EXPECT_EQ(downloader.downloads, 1);
    EXPECT_EQ(prompter.MessageTexts(), (std::vector{Text(StringId::IDS_SCHEDULED_UPDATE_CHECK),
                                                    Text(StringId::IDS_NEW_VERSION_NOT_FOUND)}));
    EXPECT_EQ(options.m_tLastUpdateCheck, kNow);
}

} // namespace
} // namespace svo
