// DllRegisterServer and DllUnregisterServer against a throwaway home, with
// desktop-file-validate and xmllint as judges of what was written.

#include <filesystem>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "ModuleCopy.h"
#include "support/Tmpfs.h"

namespace fs = std::filesystem;

namespace svo::test {
namespace {

// A Thunar action file of the user's with one action of its own. Tests put it in place before
// registering, then expect that action to stay first, the count to grow by exactly one, and
// unregistering to give back these exact bytes.
const char* const kUserThunarActions = R"(<?xml version="1.0" encoding="UTF-8"?>
<actions>
<action>
	<icon>utilities-terminal</icon>
	<name>Open Terminal Here</name>
	<unique-id>1589283762528133-1</unique-id>
	<command>exo-open --working-directory %f --launch TerminalEmulator</command>
	<description>Example for a custom action</description>
	<patterns>*</patterns>
	<startup-notify/>
	<directories/>
</action>
</actions>
)";

// Where registration is expected to put each of its files: the KDE service menu, two Nemo actions,
// the Nautilus script, the FileManager-Actions entry, the launcher and Thunar's uca.xml.
struct Written {
    fs::path kde, nemo, nemoBackground, nautilus, fileManager, launcher, thunar;
};

// The paths are built from home.data() and home.config() at call time, so they follow any
// UseDataFolder or UseConfigFolder made before the call.
Written WrittenFiles(const ScopedHome& home) {
    return {home.data() / "kio/servicemenus/sortivo-rearrange.desktop",
            home.data() / "nemo/actions/sortivo-rearrange.nemo_action",
            home.data() / "nemo/actions/sortivo-rearrange-here.nemo_action",
            home.data() / "nautilus/scripts/Rearrange files in this folder",
            home.data() / "file-manager/actions/sortivo-rearrange.desktop",
            home.data() / "SVO/sortivo-rearrange",
            home.config() / "Thunar/uca.xml"};
}

// Runs the command through /bin/sh with PATH as the only environment variable and returns its
// combined output. The exit status is dropped, so a caller that needs it appends "echo rc=$?" to
// the command.
std::string Tool(const std::string& command) {
    return RunProcess({"/bin/sh", "-c", command}, fs::current_path(), {"PATH=/usr/bin:/bin"}).output;
}

// desktop-file-validate's errors, less those that every KDE service menu and
// every FileManager-Actions file gets: both formats extend the desktop entry
// with a type of their own (Service, Action) and its keys. Quoting, escaping,
// encoding and every other rule still count.
std::vector<std::string> DesktopFileErrors(const fs::path& file) {
    // Matched against the text after ": error: ". regex_match must cover the whole remainder, so
    // each alternative ends in ".*" to take the rest of the tool's message.
    static const std::regex formatExtension(
        R"re(key "(MimeType|Actions|TryExec)" is present in group "Desktop Entry", but the type is "Service".*)re"
        R"re(|value "Action" for key "Type" in group "Desktop Entry" is not a registered type value.*)re"
        R"re(|file contains key "(Tooltip|Profiles)" in group "Desktop Entry", but keys extending .*)re");
    std::vector<std::string> errors;
    const std::string output =
        Tool("desktop-file-validate " + ShellQuote(file.string()) + " 2>&1; echo rc=$?");
    // The output always ends with the "rc=" line and its newline, so every line before it is
    // complete when split on '\n'. Any line other than the rc line and the excused format errors
    // is reported, warnings included.
    std::size_t pos = 0;
    for (auto end = output.find('\n'); end != std::string::npos; end = output.find('\n', pos)) {
        std::string line = output.substr(pos, end - pos);
        pos = end + 1;
        const auto at = line.find(": error: ");
        if (line.starts_with("rc=") ||
            (at != std::string::npos && std::regex_match(line.substr(at + 9), formatExtension))) {
            continue;
        }
        errors.push_back(line);
    }
    return errors;
}

bool IsExecutable(const fs::path& file) {
    return (fs::status(file).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

// userThunarActions is the number of actions the user already had in uca.xml. After registration,
// exactly one more is expected.
void CheckInstalledFiles(const ScopedHome& home, const ModuleCopy& module, int userThunarActions) {
    const Written files = WrittenFiles(home);
    for (const fs::path& desktop : {files.kde, files.fileManager}) {
        SCOPED_TRACE(desktop.string());
        EXPECT_EQ(DesktopFileErrors(desktop), std::vector<std::string>{});
    }
    const std::string kde = ReadFile(files.kde);
    EXPECT_NE(kde.find("\nName=&Rearrange files in this folder\n"), std::string::npos) << kde;
    EXPECT_NE(kde.find("\nMimeType=inode/directory;\n"), std::string::npos) << kde;
    EXPECT_TRUE(IsExecutable(files.kde)); // KDE ignores a service menu of the user's otherwise

    // The items that can name a condition name the program their launcher
    // starts, so they hide themselves when it is removed.
    const std::string program = (module.folder() / "sortivo").string();
    EXPECT_NE(kde.find("\nTryExec=" + program + "\n"), std::string::npos) << kde;
    struct NemoFile {
        fs::path path;
        const char* selection;
        const char* extensions;
        const char* field; // where the folder comes from
    };
    // The Nemo action for a selected folder matches directories only. The background one ("none",
    // "any;") acts on the folder being shown and takes its path from %P.
    for (const NemoFile& file : {NemoFile{files.nemo, "notnone", "dir;", "%F"},
                                 NemoFile{files.nemoBackground, "none", "any;", "%P"}}) {
        const std::string nemo = ReadFile(file.path);
        for (const std::string& line :
             {std::string("\n[Nemo Action]\n"), std::string("\nName=Rearrange files in this folder\n"),
              std::string("\nComment=Sort files in this folder by categories\n"),
              "\nExtensions=" + std::string(file.extensions) + "\n",
              "\nSelection=" + std::string(file.selection) + "\n", "\nDependencies=" + program + ";\n"}) {
            EXPECT_NE(nemo.find(line), std::string::npos) << line << " in\n" << nemo;
        }
        const auto exec = nemo.find("\nExec=");
        // Takes the three characters before the newline that ends the Exec line, so the command
        // must end in a space and the expected field code, such as " %F".
        EXPECT_EQ(nemo.substr(nemo.find('\n', exec + 1) - 3, 3), std::string(" ") + file.field) << nemo;
    }
    const std::string fileManager = ReadFile(files.fileManager);
    EXPECT_NE(fileManager.find("\nTryExec=" + program + "\n"), std::string::npos) << fileManager;
    EXPECT_NE(fileManager.find("\nTooltip=Sort files in this folder by categories\n"), std::string::npos);
    EXPECT_NE(fileManager.find("\nMimeTypes=inode/directory;\n"), std::string::npos);

    EXPECT_TRUE(IsExecutable(files.nautilus));
    EXPECT_TRUE(IsExecutable(files.launcher));
    EXPECT_NE(ReadFile(files.launcher).find(module.folder().string()), std::string::npos);

    // xmllint --noout prints nothing for a well-formed file, so empty output means the merged
    // uca.xml still parses.
    EXPECT_EQ(Tool("xmllint --noout " + ShellQuote(files.thunar.string()) + " 2>&1"), "");
    // With one action of the user's, the expected count is "2": theirs plus ours.
    EXPECT_EQ(XPath(files.thunar, "count(/actions/action)"), std::to_string(userThunarActions + 1));
    EXPECT_EQ(XPath(files.thunar, "string(/actions/action[unique-id='sortivo-rearrange']/name)"),
              "Rearrange files in this folder");
    EXPECT_EQ(XPath(files.thunar, "string(/actions/action[unique-id='sortivo-rearrange']/description)"),
              "Sort files in this folder by categories");
    // One <directories/> element makes the action offered on folders.
    EXPECT_EQ(XPath(files.thunar, "count(/actions/action[unique-id='sortivo-rearrange']/directories)"), "1");
}

// name becomes the test-name suffix through the lambda given to INSTANTIATE_TEST_SUITE_P.
struct HomeCase {
    const char* name;
    bool userFiles; // the file-manager folders exist with actions of the user's
};

class RegistrationRoundTrip : public testing::TestWithParam<HomeCase> {};

// Four snapshots make up the round trip. A second Register must change nothing, and Unregister
// must bring back the first snapshot exactly, including removing every folder registration
// created. Unregistering again is still a success.
TEST_P(RegistrationRoundTrip, RegisterTwiceThenUnregisterRestoresTheHome) {
    ScopedHome home;
    ModuleCopy module;
    // Gives the home an entry of the user's that the round trip must keep.
    fs::create_directories(home.path() / "Documents");
    if (GetParam().userFiles) {
        WriteFile(home.config() / "Thunar/uca.xml", kUserThunarActions);
        WriteFile(home.data() / "nemo/actions/compress.nemo_action", "[Nemo Action]\nName=Compress\n");
        WriteFile(home.data() / "kio/servicemenus/mine.desktop", "[Desktop Entry]\nType=Service\n");
        WriteScript(home.data() / "nautilus/scripts/Mine", "#!/bin/sh\n");
        WriteFile(home.data() / "file-manager/actions/mine.desktop", "[Desktop Entry]\nType=Action\n");
    }
    const auto before = Snapshot(home.path());

    ASSERT_EQ(module.Register(), SVO_S_OK);
    CheckInstalledFiles(home, module, GetParam().userFiles ? 1 : 0);
    if (GetParam().userFiles) {
        EXPECT_EQ(XPath(home.config() / "Thunar/uca.xml", "string(/actions/action[1]/unique-id)"),
                  "1589283762528133-1");
    }
    const auto registered = Snapshot(home.path());

    ASSERT_EQ(module.Register(), SVO_S_OK);
    EXPECT_EQ(Snapshot(home.path()), registered) << "a second registration changed the entries";

    ASSERT_EQ(module.Unregister(), SVO_S_OK);
    EXPECT_EQ(Snapshot(home.path()), before);
    EXPECT_EQ(module.Unregister(), SVO_S_OK) << "nothing to remove is no failure";
    EXPECT_EQ(Snapshot(home.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Homes, RegistrationRoundTrip,
                         testing::Values(HomeCase{"EmptyHome", false}, HomeCase{"UserActions", true}),
                         [](const auto& param) { return std::string(param.param.name); });

// A location that cannot be written: access denied, and every file as it was,
// also when an earlier registration (from another installation) is in place.
TEST(RegistrationTest, UnwritableLocationLeavesNothingHalfInstalled) {
    // Each location is made read-only in turn, at every level from the data root down to a single
    // file manager's folder.
    const char* const locations[] = {".local/share",
                                     ".local/share/SVO",
                                     ".local/share/kio/servicemenus",
                                     ".local/share/nemo/actions",
                                     ".local/share/nautilus/scripts",
                                     ".local/share/file-manager/actions",
                                     ".config/Thunar"};
    for (bool registeredBefore : {false, true}) {
        for (const char* location : locations) {
            if (registeredBefore && std::string(location) == ".local/share") {
                continue; // every folder below it is there and writable already
            }
            SCOPED_TRACE(std::string(location) + (registeredBefore ? ", over an earlier registration" : ""));
            ScopedHome home;
            WriteFile(home.config() / "Thunar/uca.xml", kUserThunarActions);
            // Another installation whose files are in place before the location is locked. This
            // checks that a refused registration leaves an earlier one intact.
            ModuleCopy earlier;
            if (registeredBefore) {
                ASSERT_EQ(earlier.Register(), SVO_S_OK);
            }
            fs::create_directories(home.path() / location);
            // Read and search but no write: existing entries stay visible, but nothing can be
            // created, renamed or removed there.
            fs::permissions(home.path() / location, fs::perms::owner_read | fs::perms::owner_exec);
            const auto before = Snapshot(home.path());

            ModuleCopy module; // another installation folder: every file would change
            EXPECT_EQ(module.Register(), SVO_E_ACCESSDENIED);
            // An equal snapshot means nothing was left behind, including temporary files or a
            // half-rewritten uca.xml.
            EXPECT_EQ(Snapshot(home.path()), before);
        }
    }
}

// A full disk where uca.xml lives fails the last step: the files already
// written elsewhere are taken back and uca.xml is whole.
TEST(RegistrationTest, FullDiskTakesBackWhatWasWritten) {
    // A 256k tmpfs. Without permission to mount, the test is skipped with the reason.
    Tmpfs disk("size=256k,mode=0700");
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.reason();
    }
    ScopedHome home;
    // Only the Thunar configuration lives on the small disk, so every other file is written to the
    // home first and must be taken back when uca.xml cannot be rewritten.
    home.UseConfigFolder(disk / "config");
    WriteFile(home.config() / "Thunar/uca.xml", kUserThunarActions);
    FillFileSystem(disk.path());
    const auto before = Snapshot(home.path());
    // The disk is snapshotted on its own because the config folder is no longer below the home.
    const auto diskBefore = Snapshot(disk.path());
    ModuleCopy module;
    // A full disk is reported as SVO_E_FAIL, unlike the SVO_E_ACCESSDENIED of a read-only
    // location.
    EXPECT_EQ(module.Register(), SVO_E_FAIL);
    EXPECT_EQ(Snapshot(home.path()), before);
    EXPECT_EQ(Snapshot(disk.path()), diskBefore);
}

// Registration refuses, and changes nothing, where going on would damage a
// file of the user's.
TEST(RegistrationTest, LeavesUnreadableOrForeignFilesAlone) {
    struct Case {
        const char* name;
        const char* path;
        const char* content;
    };
    // Each case is a user file the registration would have to overwrite or parse. Each must make
    // Register fail with SVO_E_FAIL and leave the home as it was.
    const Case cases[] = {
        {"unclosed uca.xml", ".config/Thunar/uca.xml", "<?xml version=\"1.0\"?>\n<actions>\n<action>\n"},
        {"uca.xml of another kind", ".config/Thunar/uca.xml", "<menu><action/></menu>\n"},
        {"user's script of the same name", ".local/share/nautilus/scripts/Rearrange files in this folder",
         "#!/bin/sh\necho mine\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedHome home;
        ModuleCopy module;
        WriteFile(home.path() / c.path, c.content);
        const auto before = Snapshot(home.path());
        EXPECT_EQ(module.Register(), SVO_E_FAIL);
        EXPECT_EQ(Snapshot(home.path()), before);
    }
}

TEST(RegistrationTest, ThunarFileVariantsKeepTheirOtherContent) {
    struct Case {
        const char* name;
        const char* document;
    };
    // "others" is measured with xmllint before registering. After Register, those actions must be
    // untouched, ours present once, and the stale "old" command gone, not duplicated. After
    // Unregister, only the others remain.
    const Case cases[] = {
        {"empty root", "<?xml version=\"1.0\"?>\n<actions/>\n"},
        {"comments and CDATA",
         "<?xml version=\"1.0\"?>\n<!-- mine -->\n<actions>\n<action><name><![CDATA[a<b]]></name>"
         "<unique-id>7</unique-id><command>x %f</command><patterns>*</patterns></action>\n</actions>\n"},
        {"stale action of ours in the middle",
         "<?xml version=\"1.0\"?>\n<actions>\n<action><unique-id>1</unique-id></action>\n"
         "<action><unique-id>sortivo-rearrange</unique-id><command>old</command></action>\n"
         "<action><unique-id>2</unique-id></action>\n</actions>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedHome home;
        ModuleCopy module;
        const fs::path uca = home.config() / "Thunar/uca.xml";
        WriteFile(uca, c.document);
        const std::string others = XPath(uca, "count(/actions/action[unique-id!='sortivo-rearrange'])");
        ASSERT_EQ(module.Register(), SVO_S_OK);
        EXPECT_EQ(Tool("xmllint --noout " + ShellQuote(uca.string()) + " 2>&1"), "");
        EXPECT_EQ(XPath(uca, "count(/actions/action[unique-id!='sortivo-rearrange'])"), others);
        EXPECT_EQ(XPath(uca, "count(/actions/action[unique-id='sortivo-rearrange'])"), "1");
        EXPECT_EQ(XPath(uca, "count(/actions/action[command='old'])"), "0");
        ASSERT_EQ(module.Unregister(), SVO_S_OK);
        EXPECT_EQ(XPath(uca, "count(/actions/action)"), others);
    }
}

// uca.xml is a symlink into the user's dotfiles. Registration must write through the link, not
// replace it, and unregistering must restore the target byte for byte.
TEST(RegistrationTest, LinkedThunarFileStaysALink) {
    ScopedHome home;
    ModuleCopy module;
    const fs::path real = home.path() / "dotfiles/uca.xml";
    WriteFile(real, kUserThunarActions);
    fs::create_directories(home.config() / "Thunar");
    fs::create_symlink(real, home.config() / "Thunar/uca.xml");
    ASSERT_EQ(module.Register(), SVO_S_OK);
    EXPECT_TRUE(fs::is_symlink(home.config() / "Thunar/uca.xml"));
    EXPECT_EQ(XPath(real, "count(/actions/action)"), "2");
    ASSERT_EQ(module.Unregister(), SVO_S_OK);
    EXPECT_EQ(ReadFile(real), kUserThunarActions);
}

// What the user added to a folder the registration created keeps the folder.
TEST(RegistrationTest, UnregisterKeepsFoldersTheUserNowShares) {
    ScopedHome home;
    ModuleCopy module;
    ASSERT_EQ(module.Register(), SVO_S_OK);
    WriteFile(home.data() / "nemo/actions/mine.nemo_action", "[Nemo Action]\n");
    ASSERT_EQ(module.Unregister(), SVO_S_OK);
    EXPECT_TRUE(fs::exists(home.data() / "nemo/actions/mine.nemo_action"));
    EXPECT_FALSE(fs::exists(home.data() / "nemo/actions/sortivo-rearrange.nemo_action"));
    // kio and Thunar held only what registration made, so both go. nemo/actions now holds a user
    // file and stays.
    EXPECT_FALSE(fs::exists(home.data() / "kio"));
    EXPECT_FALSE(fs::exists(home.config() / "Thunar"));
}

// With nemo/actions read-only, Unregister reports SVO_E_ACCESSDENIED but still removes what it
// can, such as the KDE file.
TEST(RegistrationTest, UnregisterReportsWhatItCannotRemove) {
    ScopedHome home;
    ModuleCopy module;
    ASSERT_EQ(module.Register(), SVO_S_OK);
    const fs::path nemo = home.data() / "nemo/actions";
    fs::permissions(nemo, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(module.Unregister(), SVO_E_ACCESSDENIED);
    EXPECT_FALSE(fs::exists(home.data() / "kio/servicemenus/sortivo-rearrange.desktop"));
    fs::permissions(nemo, fs::perms::owner_all);
    EXPECT_EQ(module.Unregister(), SVO_S_OK) << "a second attempt finishes the job";
    // An empty snapshot: after the second attempt, every file and folder the registration made is
    // gone.
    EXPECT_EQ(Snapshot(home.path()).size(), 0u);
}

// nm -D --defined-only lists the library's exported symbols. awk drops absolute ("A") symbols and
// keeps the name column, and sort puts the names in the order of the expected string.
TEST(ModuleTest, ExportsOnlyTheFourEntryPoints) {
    const std::string symbols =
        Tool("nm -D --defined-only " + ShellQuote(std::string(SORTIVO_BIN_DIR) + "/SVOExt.so") +
             " | awk '$2 != \"A\" {print $3}' | sort");
    EXPECT_EQ(symbols, "DllCanUnloadNow\nDllGetClassObject\nDllRegisterServer\nDllUnregisterServer\n");
}

} // namespace
} // namespace svo::test
