// A log that cannot be written: the run goes on, every file arrives, and a
// log that filled up in the middle of the run is reported, not passed over.
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "FaultFixture.h"
#include "engine/ActivityLog.h"
#include "engine/Driver.h"
#include "support/Tmpfs.h"

namespace fs = std::filesystem;

namespace svo {
namespace {

// Points the user's configuration folder (which holds the log) elsewhere for
// the lifetime of the object.
class ConfigHome {
public:
    explicit ConfigHome(const std::string& folder) : m_saved(std::getenv("XDG_CONFIG_HOME")) {
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        fs::create_directories(GetUserDataFolder(false));
    }
    ~ConfigHome() { setenv("XDG_CONFIG_HOME", m_saved.c_str(), 1); }
    ConfigHome(const ConfigHome&) = delete;
    ConfigHome& operator=(const ConfigHome&) = delete;

private:
    std::string m_saved;
};

class LogFaultTest : public test::FaultTest {
protected:
    ProceedResult Proceed() {
        options.m_strSourceFolder = in;
        options.m_bLogging = 1;
        CCategory move;
        move.m_strName = "Move";
        move.m_nAction = ActionMove;
        move.m_strTargetFolder = out;
        move.m_strMasks = "*";
        options.m_aCategories = {move};
        ProceedHooks hooks;
        hooks.quietMessage = [this](const Message& message) { quiet.push_back(message.text); };
        CRunDriver driver(ui, ui, StartProcessAndExit, hooks);
        return driver.OnProceed(options);
    }

    std::vector<std::string> quiet;
};

TEST_F(LogFaultTest, LogThatCannotBeOpened) {
    const ConfigHome home(dir / "Config");
    fs::create_directories(GetLogPath()); // a folder where the log file should be
    files.Make(in, 4, 4096, 4096);
    EXPECT_EQ(Proceed().outcome, ProceedOutcome::Completed);
    ExpectNothingLost({out});
    EXPECT_EQ(fs::directory_iterator(in), fs::directory_iterator());
}

TEST_F(LogFaultTest, LogVolumeFillsUpDuringTheRun) {
    test::Tmpfs volume("size=1m");
    if (!volume.mounted()) {
        GTEST_SKIP() << volume.reason();
    }
    const ConfigHome home(volume.path());
    // Enough lines to need more than the log's last partly used page.
    files.Make(in, 100, 1024, 1024);
    ui.onFile = [&](const std::string&) { test::FillFileSystem(volume.path()); };
    const ProceedResult result = Proceed();
    EXPECT_EQ(result.outcome, ProceedOutcome::Completed);
    EXPECT_EQ(result.failures, 0);
    ExpectNothingLost({out});
    EXPECT_EQ(fs::directory_iterator(in), fs::directory_iterator());
    const auto full = std::find_if(quiet.begin(), quiet.end(), [](const std::string& text) {
        return text.find("No space left on device") != std::string::npos;
    });
    EXPECT_NE(full, quiet.end()) << testing::PrintToString(quiet) << "\n" << test::ReadFile(GetLogPath());
}

} // namespace
} // namespace svo
