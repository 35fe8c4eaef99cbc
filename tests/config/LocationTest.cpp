/*
 * Checks where the configuration lives and how dates are written. The user's folder is built from
 * XDG_CONFIG_HOME, which the test run must set to a folder that does not exist yet.
 * ResolveConfigLocation and LoadUserConfig fall back to a copy beside the program only until the
 * user's own file exists, and they always point saves at the user's file. FormatDateByOption is
 * checked in UTC for each known format and for one out of range.
 */
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "config/Options.h"
#include "platform/StringTable.h"
#include "support/TempDir.h"

namespace svo {
namespace {

namespace fs = std::filesystem;

TEST(LocationTest, UserDataFolderFollowsXdg) {
    const std::string config = std::getenv("XDG_CONFIG_HOME");
    EXPECT_EQ(GetUserDataFolder(false), config + "/SVO");
    EXPECT_EQ(GetUserDataFolder(true), config + "/SVO/");
    ASSERT_FALSE(fs::exists(config));
    CreateUserDataFolder(); // also makes the missing configuration home
    EXPECT_TRUE(fs::is_directory(config + "/SVO"));
}

// A starting configuration next to the program serves a user without one;
// the user's own file wins as soon as it exists.
TEST(LocationTest, ProgramCopyOnlyUntilTheUserHasOne) {
    const std::string programCopy = GetProgramFolder() + "/sortivo.cfg";
    // Removes the program copy when the test ends, even after a failed ASSERT returns early.
    struct Remove {
        std::string path;
        ~Remove() { fs::remove(path); }
    } cleanup{programCopy};
    COptions none;
    // With neither file present, the path still points at the user's file, where a later save
    // goes.
    EXPECT_EQ(none.ResolveConfigLocation(), LoadStatus::NoFile);
    EXPECT_EQ(none.m_strConfigPath, GetUserDataFolder(true) + "sortivo.cfg");

    COptions shipped;
    shipped.m_strConfigPath = programCopy;
    shipped.m_strSourceFolder = "/ignored on load";
    shipped.m_aCategories.resize(1);
    shipped.m_aCategories[0].m_strName = "Shipped";
    ASSERT_EQ(shipped.Save(), SaveStatus::Saved);

    COptions first;
    // Loaded from the program copy, yet the path is the user's, so the save below creates the
    // user's own file.
    EXPECT_EQ(first.ResolveConfigLocation(), LoadStatus::Loaded);
    EXPECT_EQ(first.m_strConfigPath, GetUserDataFolder(true) + "sortivo.cfg");
    ASSERT_EQ(first.m_aCategories.size(), 1u);
    EXPECT_EQ(first.m_aCategories[0].m_strName, "Shipped");
    first.m_aCategories[0].m_strName = "Mine";
    ASSERT_EQ(first.Save(), SaveStatus::Saved);

    COptions second;
    // The user's file now exists and wins over the program copy.
    EXPECT_EQ(second.ResolveConfigLocation(), LoadStatus::Loaded);
    ASSERT_EQ(second.m_aCategories.size(), 1u);
    EXPECT_EQ(second.m_aCategories[0].m_strName, "Mine");
    EXPECT_EQ(COptions().m_strProgramFolder, GetProgramFolder());

    // A damaged starting copy is reported, but nothing needs keeping: saves
    // go to the user's own file and never touch it.
    fs::remove(GetUserDataFolder(true) + "sortivo.cfg");
    const std::string damaged("\x05\x00\x00\x00garbage", 11);
    // Written over the program copy, so only that copy is damaged.
    test::WriteFile(programCopy, damaged);
    COptions fresh;
    const ConfigLoadResult result = fresh.LoadUserConfig(ConfigUse::ReadWrite);
    EXPECT_EQ(result.status, LoadStatus::Damaged);
    EXPECT_TRUE(result.maySave);
    // No copy is kept, since the damaged file is not the user's and saves leave it alone.
    EXPECT_EQ(result.keptCopy, "");
    EXPECT_EQ(result.message, LoadString(StringId::IDS_CONFIG_LOAD_ERROR));
    EXPECT_EQ(fresh.m_strConfigPath, GetUserDataFolder(true) + "sortivo.cfg");
    ASSERT_EQ(fresh.Save(), SaveStatus::Saved);
    EXPECT_EQ(test::ReadFile(programCopy), damaged);
    EXPECT_FALSE(fs::exists(programCopy + ".damaged"));
}

TEST(FormatDateTest, Formats) {
    // A fixed zone, so the timestamp falls on the same day on any machine.
    setenv("TZ", "UTC", 1);
    tzset();
    const std::int64_t christmasEve = 1450945500; // 2015-12-24 08:25 UTC
    const std::pair<int, const char*> cases[] = {
        {0, "24-12-2015"},
        {1, "12-24-2015"},
        {2, "2015-12-24"},
    };
    COptions o;
    for (const auto& [format, expected] : cases) {
        o.m_nDateFormat = format;
        std::string out = "old";
        o.FormatDateByOption(christmasEve, out);
        EXPECT_EQ(out, expected);
    }
    // An unknown format leaves the output as it was.
    o.m_nDateFormat = 3;
    std::string untouched = "old";
    o.FormatDateByOption(christmasEve, untouched);
    EXPECT_EQ(untouched, "old");
}

} // namespace
} // namespace svo
