// The configuration as TOML text: what export writes, import reads back to
// the same bytes, and a file that is wrong anywhere changes nothing.
#include "config/ConfigText.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "config/Options.h"
#include "support/MakeCategory.h"
#include "support/TempDir.h"

namespace svo {
namespace {

namespace fs = std::filesystem;
using test::MakeCategory;
using test::ReadFile;
using test::WriteFile;

// Every option away from its default and every kind of category: non-ASCII
// names, masks texts with extra spaces (kept as texts), both masks texts,
// regular expressions with backslashes, an empty delete target, the extra
// text, a disabled category.
COptions EverythingSet(const std::string& path) {
    COptions options;
    options.m_strConfigPath = path;
    options.m_strSourceFolder = "/home/ann/Downloads";
    options.m_bSubfolders = 1;
    options.m_bKeepStructure = 1;
    options.m_nReserved = 7;
    options.m_bOverwrite = 1;
    options.m_bLogging = 1;
    options.m_nLogLimitKB = 77;
    options.m_bShellIntegration = 1;
    // Histories are single strings with entries separated by \r\n.
    options.m_strCategoryHistory = "/a\r\n/b";
    options.m_bRecycleBin = 0;
    options.m_nDateFormat = 1;
    options.m_strHistory = "/c\r\n/d";
    options.m_nConnectionType = 2;
    options.m_strProxyAddress = "proxy.example";
    options.m_strProxyPort = "3128";
    options.m_bUseAuthentication = 1;
    options.m_strLogin = "ann";
    // Spaces and double quotes; the export writes this as a single-quoted TOML literal, where
    // double quotes need no escape.
    options.m_strPassword = "s3cret \"quoted\"";
    options.m_bScheduleUpdates = 1;
    options.m_nUpdateIntervalDays = 30;
    options.m_tLastUpdateCheck = 1700000000;
    CCategory photos =
        MakeCategory("Fotos ü Ω 写真", ActionMove, "Bilder/%yyyy%/%jpgcameramodel%", "*.jpg *.JPEG");
    photos.m_nIcon = 15;
    // A regular expression next to wildcard masks, so the category carries both texts.
    photos.m_strRegExpMasks = "^IMG_\\d+\\.jpg$";
    photos.m_strExtra = "kept as it is";
    // Extra spaces in the masks text must survive the round trip, and this category is exported as
    // disabled.
    CCategory spaced = MakeCategory("Spaced 'quote'", ActionCopy, "/tmp/x y", "  *.a   *.b ");
    spaced.m_bEnabled = 0;
    CCategory regExp = MakeCategory("Regex", ActionCopy, "R", "");
    regExp.m_nFilterType = FilterRegExp;
    regExp.m_strRegExpMasks = "\\.mp3$  ^a+";
    // A delete category with no target and a tab in its name.
    CCategory junk = MakeCategory("Junk\ttab", ActionDelete, "", "*.tmp");
    options.m_aCategories = {photos, spaced, regExp, junk};
    return options;
}

class ConfigTextTest : public testing::Test {
protected:
    // Fails the test if export reports an error; the text is returned either way.
    std::string Export(const COptions& options, bool withPassword = true) {
        std::string text;
        EXPECT_EQ(ExportConfigText(options, withPassword, text), std::nullopt);
        return text;
    }

    test::TempDir dir;
    // Declared after dir, so the folder exists when this path is built from it.
    const std::string config = dir / "sortivo.cfg";
};

TEST_F(ConfigTextTest, ExportThenImportGivesTheSameFile) {
    // The starting configuration beside the built program, so the shipped categories are covered
    // too.
    const std::string starting = std::string(SORTIVO_BIN_DIR) + "/sortivo.cfg";
    COptions shipped;
    shipped.m_strConfigPath = starting;
    ASSERT_EQ(shipped.Load(), LoadStatus::Loaded);
    const COptions everything = EverythingSet(config);
    COptions none = everything;
    none.m_aCategories.clear();
    // Each original is a copy, so changing its path leaves the three sources untouched; the third
    // checks that an empty category list also round-trips.
    for (COptions original : {shipped, everything, none}) {
        SCOPED_TRACE(original.m_aCategories.size());
        original.m_strConfigPath = config;
        ASSERT_EQ(original.Save(), SaveStatus::Saved);
        // The bytes Save writes are the reference that the imported configuration must reproduce.
        const std::string bytes = ReadFile(config);
        const std::string text = Export(original);

        // Into a configuration that differs in every exported field but
        // keeps the program's own state: the text carries all the rest.
        COptions other;
        other.m_strConfigPath = config;
        other.m_strSourceFolder = original.m_strSourceFolder;
        other.m_nReserved = original.m_nReserved;
        other.m_bShellIntegration = original.m_bShellIntegration;
        other.m_strCategoryHistory = original.m_strCategoryHistory;
        other.m_strHistory = original.m_strHistory;
        other.m_tLastUpdateCheck = original.m_tLastUpdateCheck;
        // These fields are set away from every original, so only the import can bring their values
        // back.
        other.m_nLogLimitKB = 5;
        other.m_nConnectionType = 0;
        other.m_strPassword = "other";
        other.m_aCategories = {MakeCategory("Other", ActionCopy, "O", "*")};
        // nullopt means the import succeeded.
        ASSERT_EQ(ImportConfigText(text, "exported.toml", other), std::nullopt);
        ASSERT_EQ(other.Save(), SaveStatus::Saved);
        // The same bytes after import and save: every exported field came back, and nothing the
        // text lacks was touched.
        EXPECT_EQ(ReadFile(config), bytes);
        // Exporting again gives the same text, so export and import agree in both directions.
        EXPECT_EQ(Export(other), text);
    }
}

TEST_F(ConfigTextTest, ThePasswordOnlyWhenAsked) {
    COptions options = EverythingSet(config);
    const std::string text = Export(options, false);
    // Neither the key nor its value appears when the password is left out.
    EXPECT_EQ(text.find("proxy_password"), std::string::npos);
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    EXPECT_NE(Export(options, true).find("proxy_password = 's3cret \"quoted\"'\n"), std::string::npos);
    // A file without it keeps the password the configuration has.
    options.m_strPassword = "kept";
    ASSERT_EQ(ImportConfigText(text, "f.toml", options), std::nullopt);
    EXPECT_EQ(options.m_strPassword, "kept");
}

TEST_F(ConfigTextTest, ReadableForm) {
    COptions options;
    options.m_nDateFormat = 2;
    CCategory music = MakeCategory("Music", ActionMove, "Sorted/%mp3artist%", "*.mp3 *.ogg");
    music.m_nIcon = 3;
    options.m_aCategories = {music};
    const std::string text = Export(options, false);
    // The options table opens with TOML booleans; here subfolders is off by default.
    EXPECT_NE(text.find("\n[options]\nsubfolders = false\n"), std::string::npos) << text;
    // Date format 2 is written as its pattern, not its number; FormatDateTest shows that 2 gives
    // year-month-day.
    EXPECT_NE(text.find("date_format = 'YYYY-MM-DD'\n"), std::string::npos) << text;
    // The default connection type, 1 as MissingFileLeavesDefaults shows, is written as 'system'.
    EXPECT_NE(text.find("connection = 'system'\n"), std::string::npos) << text;
    // The category comes last, with its masks text split into a list and its keys in this order.
    EXPECT_TRUE(text.ends_with("\n[[category]]\nname = 'Music'\nenabled = true\naction = 'move'\n"
                               "target = 'Sorted/%mp3artist%'\nwildcards = [ '*.mp3', '*.ogg' ]\nicon = 3\n"))
        << text;
    // Keys left out keep their values; categories stay when none are named.
    COptions kept = options;
    ASSERT_EQ(ImportConfigText("[options]\nlogging = true\n", "f.toml", kept), std::nullopt);
    EXPECT_EQ(kept.m_bLogging, 1);
    // The categories are compared whole: an import that names no [[category]] leaves them as they
    // were.
    EXPECT_EQ(kept.m_aCategories, options.m_aCategories);
    // An explicit empty list, unlike a missing key, removes every category.
    ASSERT_EQ(ImportConfigText("category = []\n", "f.toml", kept), std::nullopt);
    EXPECT_TRUE(kept.m_aCategories.empty());
}

TEST_F(ConfigTextTest, TextThatIsNoUtf8IsRefused) {
    COptions options;
    // The byte 0xFF never occurs in UTF-8, so the target cannot be written as TOML text.
    options.m_aCategories = {MakeCategory("ok", ActionCopy, "/tmp/\xFF", "*")};
    std::string text;
    const auto refused = ExportConfigText(options, false, text);
    ASSERT_TRUE(refused.has_value());
    // The category is numbered from one, and the field is named by its TOML key.
    EXPECT_EQ(refused->message,
              "category 1: \"target\" holds bytes that are no UTF-8 text, which TOML cannot hold");
    // A refused export leaves the output empty, not partly written.
    EXPECT_TRUE(text.empty());
}

// Each bad file gives its message with the line it is about, and neither
// the configuration file nor the options change; no .bak appears.
TEST_F(ConfigTextTest, BadFilesChangeNothing) {
    const std::string good = "[[category]]\nname = 'A'\naction = 'copy'\ntarget = 'T'\nwildcards = ['*']\n";
    const struct {
        const char* name;
        std::string text;
        std::string error; // the start of the message: the library words syntax errors
    } cases[] = {
        {"syntax", "[options]\nlogging = yes\n", "bad.toml:2: Error while parsing value"},
        {"unterminated", good + "extra = 'x\n", "bad.toml:6: Error while parsing"},
        {"unknown action", "[[category]]\nname = 'A'\naction = 'shred'\n",
         "bad.toml:3: unknown action \"shred\": use \"copy\", \"move\" or \"delete\""},
        {"no action", "[[category]]\nname = 'A'\ntarget = 'T'\nwildcards = ['*']\n",
         "bad.toml:1: Please select the action for the category"},
        {"empty target", "\n[[category]]\naction = 'move'\ntarget = ''\nwildcards = ['*']\n",
         "bad.toml:4: Category folder cannot be empty"},
        {"no target", "[[category]]\naction = 'copy'\nwildcards = ['*']\n",
         "bad.toml:1: Category folder cannot be empty"},
        {"empty masks", good + "[[category]]\naction = 'delete'\nwildcards = '   '\n",
         "bad.toml:8: Category masks cannot be empty"},
        {"empty list", "[[category]]\naction = 'delete'\nwildcards = []\n",
         "bad.toml:3: Category masks cannot be empty"},
        {"empty regex", "[[category]]\naction = 'delete'\nregex = []\n",
         "bad.toml:3: Regular expression string is empty"},
        {"bad regex", "[[category]]\naction = 'delete'\nregex = ['a+',\n  '[b']\n",
         "bad.toml:3: Regular expression [b is incorrect"},
        {"mask with a space", "[[category]]\naction = 'delete'\nwildcards = ['*.a',\n  'my file.txt']\n",
         "bad.toml:4: the mask \"my file.txt\" holds a space, which separates masks: a mask cannot hold one"},
        {"empty mask", "[[category]]\naction = 'delete'\nwildcards = ['']\n",
         "bad.toml:3: a mask in \"wildcards\" is empty"},
        {"wrong type bool", "[options]\n\nsubfolders = 1\n",
         "bad.toml:3: \"subfolders\" must be true or false"},
        {"wrong type int", "[options]\nlog_limit_kb = '9'\n",
         "bad.toml:2: \"log_limit_kb\" must be a whole number from -2147483648 to 2147483647"},
        {"out of range", "[options]\nupdate_interval_days = 400\n",
         "bad.toml:2: \"update_interval_days\" must be a whole number from 1 to 365, not 400"},
        {"name not a string", "[[category]]\nname = 5\n", "bad.toml:2: \"name\" must be a string"},
        {"masks not a list", "[[category]]\nwildcards = 5\n",
         "bad.toml:2: \"wildcards\" must be a list of masks, like [\"*.jpg\", \"*.png\"]"},
        {"icon", "[[category]]\nicon = 16\n",
         "bad.toml:2: \"icon\" must be a whole number from 0 to 15, not 16"},
        {"unknown date format", "[options]\ndate_format = 'YYYY'\n",
         "bad.toml:2: unknown date_format \"YYYY\": use \"DD-MM-YYYY\", \"MM-DD-YYYY\" or \"YYYY-MM-DD\""},
        {"unknown option", "[options]\nlogging = true\nlogs = true\n",
         "bad.toml:3: unknown key \"logs\" in [options]"},
        {"unknown category key", good + "colour = 'red'\n",
         "bad.toml:6: unknown key \"colour\" in [[category]]"},
        {"unknown table", "[option]\n",
         "bad.toml:1: unknown key \"option\": the file holds [options] and [[category]] "
         "tables"},
        {"category as a table", "[category]\nname = 'A'\n",
         "bad.toml:1: \"category\" must be a list of tables: one [[category]] per category"},
        {"both masks", "[[category]]\naction = 'delete'\nwildcards = ['*']\nregex = ['x']\n",
         "bad.toml:1: both \"wildcards\" and \"regex\" are given: say which one is used with filter = "
         "\"wildcards\" or "
         "filter = \"regex\""},
        {"NUL", "[[category]]\ntarget = \"a\\u0000b\"\n", "bad.toml:2: \"target\" holds a NUL character"},
    };
    // The saved file and a copy of the options are the reference every refused import is checked
    // against.
    COptions options = EverythingSet(config);
    ASSERT_EQ(options.Save(), SaveStatus::Saved);
    const std::string bytes = ReadFile(config);
    const COptions before = options;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same file, so nothing of one case is left for the next.
        WriteFile(dir / "bad.toml", c.text);
        const auto refused = ImportConfigFile(dir / "bad.toml", options);
        ASSERT_TRUE(refused.has_value());
        // The message starts with the file's path: dir / c.error joins the folder and
        // "bad.toml:<line>: ..." into the full expected start.
        EXPECT_TRUE(refused->Text().starts_with(dir / c.error)) << refused->Text();
        // Checked after each case, so a partial apply would show at the case that caused it.
        EXPECT_EQ(options, before);
        EXPECT_EQ(ReadFile(config), bytes);
        // A refused import makes no backup of the configuration file.
        EXPECT_FALSE(fs::exists(config + kBackupSuffix));
    }
}

TEST_F(ConfigTextTest, ImportKeepsThePreviousFile) {
    COptions options = EverythingSet(config);
    ASSERT_EQ(options.Save(), SaveStatus::Saved);
    const std::string before = ReadFile(config);
    // The new file names one category and holds no password.
    WriteFile(dir / "new.toml", "[[category]]\nname = 'New'\naction = 'delete'\nwildcards = ['*.tmp']\n");
    ASSERT_EQ(ImportConfigFile(dir / "new.toml", options), std::nullopt);
    // A successful import first keeps the file it replaces, byte for byte, under the backup
    // suffix.
    EXPECT_EQ(ReadFile(config + kBackupSuffix), before);
    // The backup is owner read and write only, the mode Save gives the configuration itself.
    EXPECT_EQ((fs::status(config + kBackupSuffix).permissions() & fs::perms::all),
              fs::perms::owner_read | fs::perms::owner_write);
    COptions saved;
    saved.m_strConfigPath = config;
    ASSERT_EQ(saved.Load(), LoadStatus::Loaded);
    ASSERT_EQ(saved.m_aCategories.size(), 1u);
    EXPECT_EQ(saved.m_aCategories[0].m_strName, "New");
    // The password stays, since the imported text has none.
    EXPECT_EQ(saved.m_strPassword, "s3cret \"quoted\"");
    EXPECT_EQ(saved.m_aCategories, options.m_aCategories);

    // A binary file given as TOML is named as such.
    const auto refused = ImportConfigFile(config, options);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->Text(), config + ": is no TOML text (a binary configuration?)");
}

} // namespace
} // namespace svo
