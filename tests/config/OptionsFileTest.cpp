/*
 * Exercises the binary configuration format through COptions::Save and Load and through CArchive's
 * string and time forms. Bytes builds files field by field in older layouts, which the loader must
 * read, upgrade and save again as version 5. DamagedFileTest cuts and corrupts a good file to
 * check that loads keep what was fully read and never crash. FailedSaveTest fakes failing system
 * calls or a full disk to check that a failed save leaves the old file whole.
 * DamagedUserConfigTest runs LoadUserConfig on the user's cut file: it must be copied aside under
 * a fresh name before any save, and saving is forbidden when no copy can be made.
 */
#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "config/Archive.h"
#include "config/Options.h"
#include "platform/StringTable.h"
#include "platform/posix/Sys.h"
#include "support/TempDir.h"
#include "support/Tmpfs.h"

namespace svo {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Builds configuration files byte by byte, in any historic form.
class Bytes {
public:
    // Little-endian: byte i holds bits 8i to 8i+7, and the unsigned cast writes negative values in
    // two's complement, so -1 becomes four 0xFF bytes.
    Bytes& I32(std::int32_t v) {
        for (int i = 0; i < 4; ++i) {
            m_data += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
        }
        return *this;
    }
    Bytes& Raw(std::string_view raw) {
        m_data += raw;
        return *this;
    }
    // A tagged UTF-16 string of ASCII text with a 1-byte length.
    Bytes& Str(std::string_view ascii) {
        // The length takes one byte, so only text under 256 characters fits; each character is
        // followed by a zero byte, its UTF-16 form for ASCII.
        m_data += "\xFF\xFE\xFF";
        m_data += static_cast<char>(ascii.size());
        for (char c : ascii) {
            m_data += c;
            m_data += '\0';
        }
        return *this;
    }
    // An untagged 8-bit string.
    Bytes& Str8(std::string_view bytes) {
        // One length byte, then the bytes as they are.
        m_data += static_cast<char>(bytes.size());
        m_data += bytes;
        return *this;
    }
    const std::string& data() const { return m_data; }

private:
    std::string m_data;
};

// Returns the options as Load left them, even when the status reports no file or damage.
COptions LoadFrom(const std::string& path, LoadStatus& status) {
    COptions options;
    options.m_strConfigPath = path;
    status = options.Load();
    return options;
}

CCategory MakeCategory(std::string name, int action) {
    CCategory c;
    c.m_strName = std::move(name);
    c.m_strTargetFolder = "Sorted/%yyyy%-%mm%";
    c.m_strMasks = "*.jpg *.png";
    c.m_strRegExpMasks = "^IMG_\\d+";
    c.m_strExtra = "extra";
    c.m_nIcon = 3;
    // The three actions give three different mixes: 0 is enabled with filter 0, 1 is disabled with
    // filter 1, and 2 is enabled with filter 0.
    c.m_nFilterType = action % 2;
    c.m_bEnabled = action != 1;
    c.m_nAction = action;
    return c;
}

COptions FullOptions() {
    COptions o;
    o.m_strSourceFolder =
        "/home/ann/Downloads \xD0\x9F\xD1\x80\xD0\xB8 \xFF\xFE"; // Cyrillic and invalid bytes
    o.m_bSubfolders = 1;
    o.m_bKeepStructure = 1;
    o.m_nReserved = 77;
    o.m_bOverwrite = 1;
    o.m_bLogging = 1;
    o.m_nLogLimitKB = 2048;
    o.m_bShellIntegration = 1;
    o.m_strCategoryHistory = "/a\r\n/b";
    o.m_bRecycleBin = 0;
    o.m_nDateFormat = 2;
    // 254 and 255 characters fall on either side of the point where the string length form grows,
    // as StringLengthForms shows.
    o.m_strHistory = std::string(254, 'h');
    o.m_nConnectionType = 2;
    o.m_strProxyAddress = std::string(255, 'p');
    o.m_strProxyPort = "3128";
    o.m_bUseAuthentication = 1;
    o.m_strLogin = "alice";
    o.m_strPassword = std::string(70000, 's'); // needs the 32-bit length form
    o.m_bScheduleUpdates = 1;
    o.m_nUpdateIntervalDays = 30;
    // Needs more than 32 bits, so a time cut to four bytes would not survive.
    o.m_tLastUpdateCheck = 0x1'2345'6789LL;
    o.m_aCategories = {MakeCategory("Pictures", 0), MakeCategory("Music \xF0\x9F\x8E\xB5", 1),
                       MakeCategory("Junk", 2)};
    return o;
}

TEST(OptionsFileTest, FreshRecordStartsWithVersionAndEmptyFolder) {
    TempDir dir;
    COptions o;
    o.m_strConfigPath = dir / "sortivo.cfg";
    ASSERT_EQ(o.Save(), SaveStatus::Saved);
    const std::string bytes = ReadFile(o.m_strConfigPath);
    // The version, 5, in four bytes, then the prefix of an empty string: the same four bytes as
    // the length-0 case in StringLengthForms.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x05\x00\x00\x00\xFF\xFE\xFF\x00", 8));
    LoadStatus status;
    COptions back = LoadFrom(o.m_strConfigPath, status);
    EXPECT_EQ(status, LoadStatus::Loaded);
    EXPECT_EQ(back, o);
}

TEST(OptionsFileTest, SaveLoadSaveIsByteIdentical) {
    TempDir dir;
    COptions o = FullOptions();
    o.m_strConfigPath = dir / "a.cfg";
    ASSERT_EQ(o.Save(), SaveStatus::Saved);
    LoadStatus status;
    COptions back = LoadFrom(o.m_strConfigPath, status);
    ASSERT_EQ(status, LoadStatus::Loaded);
    back.m_strConfigPath = o.m_strConfigPath;
    EXPECT_EQ(back, o);
    back.m_strConfigPath = dir / "b.cfg";
    ASSERT_EQ(back.Save(), SaveStatus::Saved);
    // Loading and saving again reproduces the file exactly, so nothing is lost or reordered on the
    // way.
    EXPECT_EQ(ReadFile(dir / "a.cfg"), ReadFile(dir / "b.cfg"));
}

TEST(OptionsFileTest, StringLengthForms) {
    // Lengths on each side of the limits where the prefix grows from 4 to 6 to 10 bytes.
    const std::pair<std::size_t, std::string> cases[] = {
        {0, std::string("\xFF\xFE\xFF\x00", 4)},
        {254, std::string("\xFF\xFE\xFF\xFE", 4)},
        {255, std::string("\xFF\xFE\xFF\xFF\xFF\x00", 6)},
        {0xFFFD, std::string("\xFF\xFE\xFF\xFF\xFD\xFF", 6)},
        {0xFFFE, std::string("\xFF\xFE\xFF\xFF\xFF\xFF\xFE\xFF\x00\x00", 10)},
    };
    for (const auto& [length, prefix] : cases) {
        SCOPED_TRACE(length);
        CArchive out = CArchive::ForStoring();
        out.WriteString(std::string(length, 'x'));
        // After the prefix come two bytes per character.
        ASSERT_EQ(out.Data().size(), prefix.size() + 2 * length);
        EXPECT_EQ(out.Data().substr(0, prefix.size()), prefix);
        CArchive in = CArchive::ForLoading(out.Data());
        EXPECT_EQ(in.ReadString(), std::string(length, 'x'));
    }
}

TEST(OptionsFileTest, OldFormsOfValues) {
    // Untagged 8-bit strings (Windows-1252 when not UTF-8), the 4-byte time
    // and a 64-bit length beyond the limit.
    const Bytes old = Bytes().Str8("Caf\xE9").Str8("ok").I32(-5);
    CArchive in = CArchive::ForLoading(old.data());
    // The byte that is not valid UTF-8 is read as Windows-1252 and comes back in its two-byte
    // UTF-8 form, while valid text such as "ok" is kept as it is.
    EXPECT_EQ(in.ReadString(), "Caf\xC3\xA9");
    EXPECT_EQ(in.ReadString(), "ok");
    // A four-byte time is sign-extended, so -5 stays -5.
    EXPECT_EQ(in.ReadTime(), -5);

    const std::string hugeLength("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00\x00\x00\x80\x00\x00\x00\x00", 15);
    CArchive huge = CArchive::ForLoading(hugeLength);
    EXPECT_THROW((void)huge.ReadString(), ArchiveError);
    // A plausible length that runs past the end never allocates it.
    const std::string pastEnd("\xFF\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 10);
    CArchive past = CArchive::ForLoading(pastEnd);
    EXPECT_THROW((void)past.ReadString(), ArchiveError);
}

TEST(OptionsFileTest, Version1WithLegacyCategory) {
    TempDir dir;
    WriteFile(dir / "v1.cfg", Bytes()
                                  .I32(1)
                                  .Str("C:\\In")
                                  .I32(1)
                                  .I32(0)
                                  .I32(1)
                                  .I32(1)
                                  .Str("Music")
                                  .Str("D:\\Music")
                                  .Str("  mp3 wav ")
                                  .I32(4)
                                  .data());
    LoadStatus status;
    COptions o = LoadFrom(dir / "v1.cfg", status);
    ASSERT_EQ(status, LoadStatus::Loaded);
    ASSERT_EQ(o.m_aCategories.size(), 1u);
    const CCategory& c = o.m_aCategories[0];
    // Bare extensions become wildcards: "  mp3 wav " is read as " *.mp3 *.wav".
    EXPECT_EQ(c.m_strMasks, " *.mp3 *.wav");
    EXPECT_EQ(c.m_strName, "Music");
    EXPECT_EQ(c.m_nIcon, 4);
    // The version 1 category gives only a name, folder, masks and icon, so filter, enabled flag
    // and action take the values checked here.
    EXPECT_EQ(c.m_nFilterType, 0);
    EXPECT_EQ(c.m_bEnabled, 1);
    EXPECT_EQ(c.m_nAction, 0);
    EXPECT_EQ(o.m_bSubfolders, 1);
    EXPECT_EQ(o.m_bOverwrite, 1);
    // Fields that version 1 lacks keep their defaults.
    EXPECT_EQ(o.m_bRecycleBin, 1);
    EXPECT_EQ(o.m_nDateFormat, 0);
    EXPECT_EQ(o.m_nLogLimitKB, 1024);
}

TEST(OptionsFileTest, Version4WithOlderCategoriesAndShortTime) {
    TempDir dir;
    Bytes file;
    file.I32(4).Str("/in").I32(0).I32(0).I32(0).I32(2);
    file.I32(2).Str("v2").Str("/t").Str("*.a").I32(1).I32(1).Str("re").Str("x"); // category version 2
    file.I32(3).Str("v3").Str("/t").Str("*.b").I32(2).I32(0).Str("").Str("").I32(0);
    file.I32(1).I32(500).I32(0).Str("hist");
    file.I32(0); // recycle bin
    file.I32(1).Str("h").I32(0).Str("").Str("").I32(0).Str("").Str("").I32(1).I32(7);
    file.I32(123456); // old 4-byte time, nothing more for that field
    WriteFile(dir / "v4.cfg", file.data());

    LoadStatus status;
    COptions o = LoadFrom(dir / "v4.cfg", status);
    ASSERT_EQ(status, LoadStatus::Loaded);
    // Categories of versions 2 and 3, each in its own layout, are read from the same file.
    ASSERT_EQ(o.m_aCategories.size(), 2u);
    EXPECT_EQ(o.m_aCategories[0].m_nFilterType, 1);
    EXPECT_EQ(o.m_aCategories[0].m_strRegExpMasks, "re");
    EXPECT_EQ(o.m_aCategories[0].m_bEnabled, 1);
    EXPECT_EQ(o.m_aCategories[1].m_bEnabled, 0);
    EXPECT_EQ(o.m_aCategories[1].m_nAction, 0);
    EXPECT_EQ(o.m_nLogLimitKB, 500);
    EXPECT_EQ(o.m_bRecycleBin, 0);
    EXPECT_EQ(o.m_nDateFormat, 1);
    EXPECT_EQ(o.m_nUpdateIntervalDays, 7);
    EXPECT_EQ(o.m_tLastUpdateCheck, 123456);
    // Keep structure is not stored by version 4 and stays 0.
    EXPECT_EQ(o.m_bKeepStructure, 0);

    // Saving writes version 5, category version 4, and the extra field.
    o.m_strConfigPath = dir / "v5.cfg";
    ASSERT_EQ(o.Save(), SaveStatus::Saved);
    const std::string saved = ReadFile(o.m_strConfigPath);
    // Saved as version 5, whatever version was read.
    EXPECT_EQ(saved.substr(0, 4), std::string("\x05\x00\x00\x00", 4));
    EXPECT_EQ(saved.substr(saved.size() - 4), std::string(4, '\0'));
    COptions again = LoadFrom(o.m_strConfigPath, status);
    // The first category, read as version 2, comes back as version 4.
    EXPECT_EQ(again.m_aCategories[0].m_nVersion, 4);
}

TEST(OptionsFileTest, NegativeCountAndNewerVersion) {
    TempDir dir;
    Bytes file;
    // A version newer than 5 and a negative category count.
    file.I32(9).Str("/in").I32(0).I32(0).I32(0).I32(-1);
    file.I32(1).I32(64).I32(0).Str("").I32(1).I32(2).Str("").I32(1).Str("").Str("").I32(0).Str("").Str("");
    file.I32(0).I32(90).Raw(std::string("\x0A\x00\x00\x80", 4)).Raw(std::string(8, '\0')).I32(1);
    file.Raw("trailing data from a newer version");
    WriteFile(dir / "v9.cfg", file.data());
    LoadStatus status;
    COptions o = LoadFrom(dir / "v9.cfg", status);
    // Read as far as the known fields go; the trailing bytes are ignored, and the load still
    // succeeds.
    EXPECT_EQ(status, LoadStatus::Loaded);
    // A negative count gives no categories.
    EXPECT_TRUE(o.m_aCategories.empty());
    EXPECT_EQ(o.m_bLogging, 1);
    EXPECT_EQ(o.m_nLogLimitKB, 64);
    EXPECT_EQ(o.m_nDateFormat, 2);
    EXPECT_EQ(o.m_tLastUpdateCheck, 0);
    EXPECT_EQ(o.m_bKeepStructure, 1);
}

class DamagedFileTest : public testing::Test {
protected:
    void SetUp() override {
        COptions o = FullOptions();
        // A short password keeps the file small: the 70000-character one would make it over 140000
        // bytes, and the truncation test loads once per byte.
        o.m_strPassword = "pw";
        o.m_strConfigPath = m_dir / "good.cfg";
        ASSERT_EQ(o.Save(), SaveStatus::Saved);
        m_good = ReadFile(o.m_strConfigPath);
        m_full = o;
    }

    COptions LoadBytes(const std::string& bytes, LoadStatus& status) {
        WriteFile(m_dir / "bad.cfg", bytes);
        return LoadFrom(m_dir / "bad.cfg", status);
    }

    TempDir m_dir;
    std::string m_good;
    COptions m_full;
};

TEST_F(DamagedFileTest, TruncatedInThirdCategoryKeepsTwo) {
    // The third category starts after the name and folder of the second one's end;
    // find it by its name.
    const auto third = m_good.find(std::string("J\0u\0n\0k\0", 8));
    ASSERT_NE(third, std::string::npos);
    LoadStatus status;
    // Stops after the "J" of the third name and its zero byte.
    COptions o = LoadBytes(m_good.substr(0, third + 2), status);
    EXPECT_EQ(status, LoadStatus::Damaged);
    ASSERT_EQ(o.m_aCategories.size(), 2u);
    EXPECT_EQ(o.m_aCategories[1], m_full.m_aCategories[1]);
    EXPECT_EQ(o.m_strSourceFolder, m_full.m_strSourceFolder);
    // Fields stored after the categories are lost and keep their defaults, while the source
    // folder, stored before them, is kept.
    EXPECT_EQ(o.m_bLogging, 0);
    EXPECT_EQ(o.m_nLogLimitKB, 1024);
    EXPECT_EQ(o.m_bRecycleBin, 1);
}

TEST_F(DamagedFileTest, EveryTruncationPointKeepsTheCompletedCategories) {
    std::size_t previous = 0;
    // Every prefix shorter than the whole file must be reported damaged.
    for (std::size_t length = 0; length < m_good.size(); ++length) {
        LoadStatus status;
        COptions o = LoadBytes(m_good.substr(0, length), status);
        ASSERT_EQ(status, LoadStatus::Damaged) << length;
        ASSERT_LE(o.m_aCategories.size(), m_full.m_aCategories.size());
        // A longer prefix never keeps fewer categories, and each kept one is whole.
        ASSERT_GE(o.m_aCategories.size(), previous) << length;
        for (std::size_t i = 0; i < o.m_aCategories.size(); ++i) {
            ASSERT_EQ(o.m_aCategories[i], m_full.m_aCategories[i]) << length;
        }
        previous = o.m_aCategories.size();
    }
    // Even the longest prefix, one byte short, keeps all three, so the last category ends before
    // the fields that follow it.
    EXPECT_EQ(previous, m_full.m_aCategories.size());
}

TEST_F(DamagedFileTest, RandomByteFlipsNeverCrash) {
    // A fixed seed makes every run change the same bytes.
    std::mt19937 rng(2024);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = m_good;
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < flips; ++i) {
            bytes[rng() % bytes.size()] = static_cast<char>(rng() % 256);
        }
        LoadStatus status;
        COptions o = LoadBytes(bytes, status);
        // The file exists, so whatever its bytes, a load never reports it missing.
        ASSERT_NE(status, LoadStatus::NoFile);
        // A flip can forge a huge count; categories never exceed the bytes read.
        ASSERT_LE(o.m_aCategories.size() * 20, bytes.size() + 20);
    }
}

// Saving over a good file that then fails must leave the good file as it was.
class FailedSaveTest : public DamagedFileTest {
protected:
    // The old file must be byte for byte the same and still load, and no file with ".tmp" in its
    // name may remain in the folder.
    void ExpectPreviousFileIntact() {
        EXPECT_EQ(ReadFile(m_dir / "good.cfg"), m_good);
        LoadStatus status;
        COptions back = LoadFrom(m_dir / "good.cfg", status);
        EXPECT_EQ(status, LoadStatus::Loaded);
        for (const auto& entry : fs::directory_iterator(m_dir.path())) {
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
        }
    }
    COptions Changed() {
        COptions o = m_full;
        o.m_strConfigPath = m_dir / "good.cfg";
        // A 4000-character name makes the new file larger than the good one and different from it.
        o.m_aCategories.push_back(MakeCategory(std::string(4000, 'n'), 0));
        return o;
    }
};

TEST_F(FailedSaveTest, FolderWithoutWritePermission) {
    // Without write permission on the folder, no new file can be made there.
    fs::permissions(m_dir.path(), fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(Changed().Save(), SaveStatus::CannotCreate);
    // Permission is given back before the checks read the folder and before TempDir removes it.
    fs::permissions(m_dir.path(), fs::perms::owner_write, fs::perm_options::add);
    ExpectPreviousFileIntact();
}

TEST_F(FailedSaveTest, DiskFullInTheMiddle) {
    // The disk fills after 100 bytes of the new file.
    static std::size_t written;
    written = 0;
    platform::posix::SysCalls calls = platform::posix::RealSysCalls();
    calls.write = [](int fd, const void* buffer, size_t count) -> ssize_t {
        // Fails with ENOSPC as soon as a write would bring the total past 100 bytes; earlier
        // writes go through to the real call.
        if (written + count > 100) {
            errno = ENOSPC;
            return -1;
        }
        written += count;
        return platform::posix::RealSysCalls().write(fd, buffer, count);
    };
    {
        platform::posix::ScopedSysCalls scoped(calls);
        EXPECT_EQ(Changed().Save(), SaveStatus::WriteError);
    }
    ExpectPreviousFileIntact();
}

TEST_F(FailedSaveTest, SmallFullTmpfs) {
    // A 16 KiB tmpfs; the test is skipped where it cannot be mounted.
    const test::Tmpfs disk("size=16k");
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.reason();
    }
    const std::string cfg = disk / "sortivo.cfg";
    COptions small;
    small.m_strConfigPath = cfg;
    ASSERT_EQ(small.Save(), SaveStatus::Saved);
    const std::string before = ReadFile(cfg);
    COptions big = small;
    // At two bytes per character, the password alone needs 40000 bytes, more than the disk holds.
    big.m_strPassword = std::string(20000, 'x');
    EXPECT_EQ(big.Save(), SaveStatus::WriteError);
    EXPECT_EQ(ReadFile(cfg), before);
    LoadStatus status;
    // The old file still loads to the same options.
    EXPECT_EQ(LoadFrom(cfg, status), small);
    EXPECT_EQ(status, LoadStatus::Loaded);
}

TEST(OptionsFileTest, SaveFollowsASymbolicLinkAndKeepsItsMode) {
    TempDir dir;
    COptions o;
    o.m_strConfigPath = dir / "real.cfg";
    ASSERT_EQ(o.Save(), SaveStatus::Saved);
    // Save creates the file owner read and write only.
    EXPECT_EQ(fs::status(o.m_strConfigPath).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(o.m_strConfigPath, fs::perms::group_read, fs::perm_options::add);
    // A relative link beside the real file.
    fs::create_symlink("real.cfg", dir / "link.cfg");
    o.m_strConfigPath = dir / "link.cfg";
    o.m_strSourceFolder = "/changed";
    ASSERT_EQ(o.Save(), SaveStatus::Saved);
    // The link itself is kept, not replaced by a plain file; the target gets the new contents and
    // keeps the group read bit added above.
    EXPECT_TRUE(fs::is_symlink(dir / "link.cfg"));
    LoadStatus status;
    EXPECT_EQ(LoadFrom(dir / "real.cfg", status).m_strSourceFolder, "/changed");
    EXPECT_TRUE((fs::status(dir / "real.cfg").permissions() & fs::perms::group_read) != fs::perms::none);
}

TEST(OptionsFileTest, MissingFileLeavesDefaults) {
    TempDir dir;
    LoadStatus status;
    COptions o = LoadFrom(dir / "none.cfg", status);
    EXPECT_EQ(status, LoadStatus::NoFile);
    COptions defaults;
    // The path and the last update check are taken from the loaded options, so the comparison
    // covers every other field.
    defaults.m_strConfigPath = o.m_strConfigPath;
    defaults.m_tLastUpdateCheck = o.m_tLastUpdateCheck;
    EXPECT_EQ(o, defaults);
    // Defaults that differ from zero.
    EXPECT_EQ(o.m_nConnectionType, 1);
    EXPECT_EQ(o.m_nUpdateIntervalDays, 90);
}

// The user's damaged configuration, loaded as the front ends load it: the
// whole file is kept aside before a save could cut it down.
class DamagedUserConfigTest : public testing::Test {
protected:
    // Starts from an empty user folder and builds the damaged bytes from a real save, so they
    // follow the current format.
    DamagedUserConfigTest() {
        CreateUserDataFolder();
        RemoveUserFiles();
        COptions full = FullOptions();
        full.m_strPassword = "pw";
        full.m_strConfigPath = m_config;
        EXPECT_EQ(full.Save(), SaveStatus::Saved);
        // Cut in the name of the third category: two can be read.
        const std::string good = ReadFile(m_config);
        // Cut two bytes into the third category's name.
        m_damaged = good.substr(0, good.find(std::string("J\0u\0n\0k\0", 8)) + 2);
    }
    ~DamagedUserConfigTest() override { RemoveUserFiles(); }

    // Removes every entry of the user's folder, both before and after each test.
    static void RemoveUserFiles() {
        for (const auto& entry : fs::directory_iterator(GetUserDataFolder(false))) {
            fs::remove(entry.path());
        }
    }
    void WriteDamaged() const { WriteFile(m_config, m_damaged); }
    static std::string LoadError() { return std::string(LoadString(StringId::IDS_CONFIG_LOAD_ERROR)); }

    TempDir m_dir;
    const std::string m_config = GetUserDataFolder(true) + kConfigFileName;
    std::string m_damaged;
};

TEST_F(DamagedUserConfigTest, KeptAsideWholeBeforeTheSave) {
    WriteDamaged();
    COptions options;
    const ConfigLoadResult result = options.LoadUserConfig(ConfigUse::ReadWrite);
    EXPECT_EQ(result.status, LoadStatus::Damaged);
    EXPECT_TRUE(result.maySave);
    // The first copy takes the plain .damaged name.
    EXPECT_EQ(result.keptCopy, m_config + ".damaged");
    EXPECT_EQ(result.message, LoadError() + "\n\nThe damaged file was kept as " + m_config + ".damaged");
    // The copy holds the whole damaged file, not only what the load could read of it.
    EXPECT_EQ(ReadFile(m_config + ".damaged"), m_damaged);
    // Owner only, like the configuration: it may hold the proxy password.
    EXPECT_EQ(fs::status(m_config + ".damaged").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(options.m_strConfigPath, m_config);
    // A save then replaces the configuration but leaves the copy as it was.
    ASSERT_EQ(options.Save(), SaveStatus::Saved);
    EXPECT_EQ(ReadFile(m_config + ".damaged"), m_damaged);
}

// Each damaged load keeps its own copy; no earlier copy, and nothing an
// existing name points to, is ever written.
TEST_F(DamagedUserConfigTest, EarlierCopiesAreNeverReplaced) {
    WriteFile(m_config + ".damaged", "an earlier copy");
    // A dangling link: the name is taken, though nothing exists at its target.
    fs::create_symlink(m_dir / "victim", m_config + ".damaged-3"); // dangling
    // Numbering skips every taken name. .damaged is a file, so the first copy is -2. Next, -2 is
    // taken and -3 is the link, so the copy is -4, and then -5.
    const std::string expected[] = {".damaged-2", ".damaged-4", ".damaged-5"};
    for (const std::string& suffix : expected) {
        SCOPED_TRACE(suffix);
        // The damaged bytes are written again before each load, since the previous save replaced
        // them.
        WriteDamaged();
        COptions options;
        const ConfigLoadResult result = options.LoadUserConfig(ConfigUse::ReadWrite);
        EXPECT_EQ(result.keptCopy, m_config + suffix);
        EXPECT_EQ(ReadFile(m_config + suffix), m_damaged);
        ASSERT_EQ(options.Save(), SaveStatus::Saved);
    }
    EXPECT_EQ(ReadFile(m_config + ".damaged"), "an earlier copy");
    EXPECT_TRUE(fs::is_symlink(m_config + ".damaged-3"));
    // No copy was written through the link.
    EXPECT_FALSE(fs::exists(m_dir / "victim"));
    // The saves left a readable file: the next load keeps nothing.
    COptions options;
    const ConfigLoadResult result = options.LoadUserConfig(ConfigUse::ReadWrite);
    EXPECT_EQ(result.status, LoadStatus::Loaded);
    EXPECT_EQ(result.keptCopy, "");
    EXPECT_EQ(result.message, "");
    // A good load makes no copy, so the next number stays unused.
    EXPECT_FALSE(fs::exists(m_config + ".damaged-6"));
}

// When the copy cannot be made, the load says why and forbids every save;
// nothing half-written is left behind.
TEST_F(DamagedUserConfigTest, CopyThatFailsForbidsTheSave) {
    using platform::posix::RealSysCalls;
    // The lambdas capture nothing, so the copy's descriptor is passed through this static.
    static int copyFd;
    struct Case {
        const char* name;
        platform::posix::SysCalls calls;
        const char* reason;
    };
    Case cases[] = {{"cannot create", RealSysCalls(), "Permission denied"},
                    {"disk full", RealSysCalls(), "No space left on device"}};
    // Refuses to open any path that names a .damaged copy.
    cases[0].calls.open = [](const char* path, int flags, mode_t mode) {
        if (std::string_view(path).find(".damaged") != std::string_view::npos) {
            errno = EACCES;
            return -1;
        }
        return RealSysCalls().open(path, flags, mode);
    };
    // Opens the copy for real but remembers its descriptor, so the write below fails on that file
    // alone.
    cases[1].calls.open = [](const char* path, int flags, mode_t mode) {
        const int fd = RealSysCalls().open(path, flags, mode);
        if (std::string_view(path).find(".damaged") != std::string_view::npos) {
            copyFd = fd;
        }
        return fd;
    };
    cases[1].calls.write = [](int fd, const void* buffer, size_t count) -> ssize_t {
        if (fd == copyFd) {
            errno = ENOSPC;
            return -1;
        }
        return RealSysCalls().write(fd, buffer, count);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, so a descriptor left from an earlier case cannot make other writes
        // fail.
        copyFd = -1;
        WriteDamaged();
        COptions options;
        ConfigLoadResult result;
        {
            const platform::posix::ScopedSysCalls fake(c.calls);
            result = options.LoadUserConfig(ConfigUse::ReadWrite);
        }
        EXPECT_EQ(result.status, LoadStatus::Damaged);
        // Without a copy no save is allowed, since a save would replace the only whole damaged
        // file.
        EXPECT_FALSE(result.maySave);
        EXPECT_EQ(result.keptCopy, "");
        // The message gives the system's reason for the failure.
        EXPECT_EQ(result.message, LoadError() + "\n\nThe damaged file " + m_config +
                                      " could not be kept aside (" + c.reason +
                                      "). It is left as it is: changes to the configuration are not saved.");
        // In the disk-full case the copy was created, yet nothing of it remains.
        EXPECT_FALSE(fs::exists(m_config + ".damaged"));
        EXPECT_EQ(ReadFile(m_config), m_damaged);
    }
}

// A start that only shows the configuration writes nothing, not even a copy.
TEST_F(DamagedUserConfigTest, ReadOnlyUseWritesNothing) {
    WriteDamaged();
    COptions options;
    const ConfigLoadResult result = options.LoadUserConfig(ConfigUse::ReadOnly);
    EXPECT_EQ(result.status, LoadStatus::Damaged);
    EXPECT_FALSE(result.maySave);
    EXPECT_EQ(result.message, LoadError());
    // Read-only use makes no copy.
    EXPECT_FALSE(fs::exists(m_config + ".damaged"));
    // The two readable categories are still loaded.
    EXPECT_EQ(options.m_aCategories.size(), 2u);
    EXPECT_EQ(ReadFile(m_config), m_damaged);
}

// A file that is there but cannot be read is no empty configuration: saving
// the defaults over it would lose every category.
TEST_F(DamagedUserConfigTest, UnreadableFileIsNeverSavedOver) {
    WriteDamaged();
    // No permission at all: the file exists but cannot be opened.
    fs::permissions(m_config, fs::perms::none);
    for (const ConfigUse use : {ConfigUse::ReadWrite, ConfigUse::ReadOnly}) {
        COptions options;
        const ConfigLoadResult result = options.LoadUserConfig(use);
        EXPECT_EQ(result.status, LoadStatus::Damaged);
        EXPECT_FALSE(result.maySave);
        // The message names the file and the reason, not the damaged-file text.
        EXPECT_EQ(result.message,
                  "The configuration file " + m_config +
                      " cannot be read (Permission denied). It is left as it is: changes to the "
                      "configuration are not saved.");
    }
    // Permission is given back so the file can be checked and later removed.
    fs::permissions(m_config, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadFile(m_config), m_damaged);
    EXPECT_FALSE(fs::exists(m_config + ".damaged"));
}

} // namespace
} // namespace svo
