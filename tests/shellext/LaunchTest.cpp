// The installed items run as the file managers run them, and the context-menu
// object of DllGetClassObject: what it shows and what it starts.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "ModuleCopy.h"

namespace fs = std::filesystem;

namespace svo::test {
namespace {

// What an item says when the program it starts from a folder is gone.
std::string MissingMessage(const std::string& programFolder) {
    // The text is compared whole or searched for verbatim in output, so it must match the launcher
    // and the module character for character; programFolder comes without a trailing slash,
    // because the slash before sortivo is part of the fixed text.
    return "Sortivo is not properly installed or not found!\n\n" + programFolder +
           "/sortivo is missing:\nSortivo has been removed or moved since this menu item was added.";
}

// The folder the registered launcher starts the program from.
std::string LauncherFolder(const ScopedHome& home) {
    // The launcher keeps its folder on a line of the form dir='...'; the value runs from just past
    // that prefix to the first quote that ends a line.
    const std::string text = ReadFile(home.data() / "SVO/sortivo-rearrange");
    const auto start = text.find("\ndir='");
    EXPECT_NE(start, std::string::npos) << text;
    // 6 is the length of "\ndir='"; for a launcher containing "x\ndir='/h/p'\n" this returns
    // "/h/p".
    return text.substr(start + 6, text.find("'\n", start) - start - 6);
}

// Newer Nemo escapes every character a shell would treat specially.
std::string BackslashEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '.' && c != '_' && c != '-') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// Undoes the key-file escapes: \s, \n, \t and \r become space, newline, tab and carriage return,
// and any other escaped character stands for itself, so "a\sb\\c" gives "a b\c"; a lone backslash
// at the very end is kept.
std::string KeyFileUnescape(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            out += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
        } else {
            out += value[i];
        }
    }
    return out;
}

// Returns the unescaped value of the Exec key in a key file, as the file manager would read it
// before expanding field codes.
std::string ExecLine(const fs::path& file) {
    const std::string text = ReadFile(file);
    const auto at = text.find("\nExec=");
    EXPECT_NE(at, std::string::npos) << file;
    // 6 skips "\nExec="; if the Exec line is the last one and has no newline, find returns npos
    // and substr takes the rest of the text.
    const auto start = at + 6;
    return KeyFileUnescape(text.substr(start, text.find('\n', start) - start));
}

// Expands %F, %P and %% as the file managers do, each path quoted their
// way; %P, the folder shown, is the first path.
std::string Expand(const std::string& command, const std::vector<std::string>& paths,
                   std::string (*quote)(const std::string&)) {
    std::string out;
    for (std::size_t i = 0; i < command.size(); ++i) {
        // A '%' as the last character has nothing to introduce, so it is copied as it is.
        if (command[i] != '%' || i + 1 == command.size()) {
            out += command[i];
        } else if (command[++i] == 'F') {
            for (std::size_t k = 0; k < paths.size(); ++k) {
                // Paths are joined by single spaces, each quoted on its own, so {"/a b", "/c"}
                // with ShellQuote becomes '/a b' '/c'.
                out += (k > 0 ? " " : "") + quote(paths[k]);
            }
        } else if (command[i] == 'P') {
            // at() throws when no path is given, because %P needs the shown folder.
            out += quote(paths.at(0));
        } else {
            // Any other code emits only the character after '%', so "%%" gives "%" and an unknown
            // code such as "%U" gives "U". The expanded paths are never scanned again.
            out += command[i]; // "%%"
        }
    }
    return out;
}

// Where the command for an item comes from: the Exec line of a key file, the command of an action
// in the config file at Thunar/uca.xml, or, for Source::Nautilus, a script that is run directly.
enum class Source { KeyFile, Thunar, Nautilus };

struct FileManager {
    const char* name;
    Source source;
    // For Source::Thunar the command is read from the config folder instead, so the entry leaves
    // this empty.
    const char* file; // below the data folder
    // How this manager quotes each path it substitutes into the command.
    std::string (*quote)(const std::string&);
};

// The Nemo entries substitute backslash-escaped paths; every other entry uses single-quoted ones.
const FileManager kFileManagers[] = {
    {"Dolphin", Source::KeyFile, "kio/servicemenus/sortivo-rearrange.desktop", ShellQuote},
    {"Nemo", Source::KeyFile, "nemo/actions/sortivo-rearrange.nemo_action", BackslashEscape},
    {"Nemo (background)", Source::KeyFile, "nemo/actions/sortivo-rearrange-here.nemo_action",
     BackslashEscape},
    {"Caja", Source::KeyFile, "file-manager/actions/sortivo-rearrange.desktop", ShellQuote},
    {"Thunar", Source::Thunar, "", ShellQuote},
    {"Nautilus", Source::Nautilus, "nautilus/scripts/Rearrange files in this folder", ShellQuote},
};

// The command line for the selected folders as the file manager hands it to
// the system; run through sh, the strictest of its readers.
std::string CommandLine(const FileManager& manager, const ScopedHome& home,
                        const std::vector<std::string>& folders) {
    switch (manager.source) {
    case Source::KeyFile:
        // The key file lies below the data folder, which SetUp gives awkward characters, so the
        // path has to hold up here as well.
        return Expand(ExecLine(home.data() / manager.file), folders, manager.quote);
    case Source::Thunar:
        // xmllint's string() yields an empty text when no action has that unique-id, and the test
        // then runs an empty command.
        return Expand(XPath(home.config() / "Thunar/uca.xml",
                            "string(/actions/action[unique-id='sortivo-rearrange']/command)"),
                      folders, manager.quote);
    case Source::Nautilus:
        break;
    }
    // Nautilus runs the script itself with the names of the selection, in
    // the folder shown.
    std::string command = manager.quote((home.data() / manager.file).string());
    for (const std::string& folder : folders) {
        command += " " + manager.quote(fs::path(folder).filename().string());
    }
    return command;
}

class LaunchTest : public testing::Test {
protected:
    void SetUp() override {
        // Awkward characters in the launcher's own path test the quoting of
        // the items as much as the folders do.
        m_home.UseDataFolder("share it's \"$HOME\" 100% `x` \\");
        // RunItem's PATH holds only this folder, so the dialog stubs written into it are the only
        // commands found by name.
        fs::create_directories(m_work.path() / "bin");
    }

    ProcessResult RunItem(const FileManager& manager, const std::vector<std::string>& folders,
                          std::vector<std::string> environment = {}) {
        // The child gets exactly this list and nothing else; the XDG variables set in the test
        // process are not passed on, so the items must work from HOME and their own contents.
        environment.push_back("PATH=" + (m_work.path() / "bin").string());
        environment.push_back("HOME=" + m_home.path().string());
        // The file manager starts items from the folder being shown; with no selection the work
        // folder stands in for it.
        const fs::path cwd = fs::path(folders.empty() ? m_work.path() : fs::path(folders[0]).parent_path());
        return RunProcess({"/bin/sh", "-c", CommandLine(manager, m_home, folders)}, cwd, environment);
    }

    ScopedHome m_home;
    TempDir m_work{"work"};
};

TEST_F(LaunchTest, EveryItemStartsSortivoOnTheFirstFolderAsIs) {
    ModuleCopy module;
    // Register installs the items into the scoped home, which the fixture's m_home had already set
    // up before this test body ran.
    ASSERT_EQ(module.Register(), SVO_S_OK);
    const char* const names[] = {
        "plain", "My Photos 2024", "$(touch pwned)", "it's \"quoted\" `pwd` & ; |", "100% %F \\back\\", "-x"};
    // A second selected folder that must be ignored: only the first folder may reach the program.
    const std::string other = (m_work.path() / "other").string();
    fs::create_directories(other);
    // Records pile up across iterations because the module's record folder is never cleared, so
    // the nth run waits for n records.
    std::size_t runs = 0;
    for (const FileManager& manager : kFileManagers) {
        for (const char* name : names) {
            SCOPED_TRACE(std::string(manager.name) + ": " + name);
            const std::string folder =
                (m_work.path() / (name + std::string(" (") + manager.name + ")")).string();
            fs::create_directories(folder);
            const ProcessResult result = RunItem(manager, {folder, other});
            EXPECT_EQ(result.status, 0) << result.output;
            const auto recorded = module.Runs(++runs);
            ASSERT_EQ(recorded.size(), runs);
            // The stub records its working directory first, so this expects the program started
            // from its own folder with the arguments "/pdm" and the selected folder, unchanged.
            const std::vector<std::string> expected{module.folder().string(), "/pdm", folder};
            // Exactly one record among all the runs so far has to match, so a missing start and a
            // double start both fail.
            EXPECT_EQ(std::count(recorded.begin(), recorded.end(), expected), 1);
            fs::remove_all(folder);
        }
    }
    for (const fs::path& place : {m_work.path(), module.folder(), m_home.path()}) {
        // If any shell had expanded "$(touch pwned)", a file of that name would appear in one of
        // the working directories involved.
        EXPECT_FALSE(fs::exists(place / "pwned")) << "a folder name ran as code in " << place;
    }
}

TEST_F(LaunchTest, MissingProgramIsReported) {
    // Without the program script, every item has to take its missing-program path.
    ModuleCopy module(false);
    ASSERT_EQ(module.Register(), SVO_S_OK);
    // The arguments are recorded NUL-separated: the message has lines.
    for (const char* tool : {"zenity", "kdialog"}) {
        WriteScript(m_work.path() / "bin" / tool,
                    "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + (m_work.path() / tool).string() + ".args'\n");
    }
    // The message has to name the folder the launcher actually uses, so it is built from the
    // launcher's own dir= value.
    const std::string message = MissingMessage(LauncherFolder(m_home));
    struct Case {
        const char* name;
        std::vector<std::string> environment;
        const char* dialog;            // the tool that shows it, or none
        std::vector<std::string> args; // its arguments
    };
    const Case cases[] = {
        {"desktop", {"DISPLAY=:7"}, "zenity", {"--error", "--title=SVOExt", "--text=" + message}},
        {"KDE",
         {"WAYLAND_DISPLAY=wayland-0", "XDG_CURRENT_DESKTOP=KDE"},
         "kdialog",
         {"--title", "SVOExt", "--error", message}},
        {"no display", {}, nullptr, {}},
    };
    const std::string folder = (m_work.path() / "My Photos").string();
    fs::create_directories(folder);
    for (const Case& c : cases) {
        for (const FileManager& manager : kFileManagers) {
            SCOPED_TRACE(std::string(c.name) + ", " + manager.name);
            for (const char* tool : {"zenity", "kdialog"}) {
                // Old argument files are removed so that each read sees only what the current run
                // wrote.
                fs::remove(m_work.path() / (std::string(tool) + ".args"));
            }
            const ProcessResult result = RunItem(manager, {folder}, c.environment);
            // In every case, with or without a dialog, the message also goes to the output with
            // the "SVOExt: " prefix.
            EXPECT_NE(result.output.find("SVOExt: " + message), std::string::npos) << result.output;
            if (c.dialog != nullptr) {
                std::vector<std::string> args;
                const std::string text = ReadFile(m_work.path() / (std::string(c.dialog) + ".args"));
                // Each field ends at a NUL, and the stub ends every argument with one, so the last
                // argument is kept too.
                for (std::size_t pos = 0, end; (end = text.find('\0', pos)) != std::string::npos;
                     pos = end + 1) {
                    args.push_back(text.substr(pos, end - pos));
                }
                EXPECT_EQ(args, c.args);
            } else {
                EXPECT_NE(result.status, 0);
            }
        }
    }
    // Runs(0) returns at once, without waiting; the program was never there, so nothing could have
    // recorded a run.
    EXPECT_TRUE(module.Runs(0).empty());
}

// --- The context-menu object ------------------------------------------------

struct Inserted {
    int calls = 0;
    SVOMenuItem item{};
    // Copied into strings so that the checks do not depend on the item's pointers staying valid
    // after the callback returns.
    std::string text, icon;
};

// The insertion callback handed to QueryContextMenu through SVOMenu; context is the Inserted being
// filled, and 1 is what the menu object gets back for each insertion.
int RecordInsert(void* context, const SVOMenuItem* item) {
    auto* inserted = static_cast<Inserted*>(context);
    ++inserted->calls;
    inserted->item = *item;
    inserted->text = item->text;
    inserted->icon = item->iconName;
    return 1;
}

class ContextMenuTest : public testing::Test {
protected:
    void SetUp() override {
        const SVOGuid clsid = SVO_CLSID_SVOSHLEXT;
        const SVOGuid factoryId = SVO_IID_CLASSFACTORY;
        const SVOGuid menuId = SVO_IID_CONTEXTMENU;
        void* object = nullptr;
        // The factory comes from DllGetClassObject, and the menu object from the factory's
        // CreateInstance.
        ASSERT_EQ(m_module.GetClassObject(&clsid, &factoryId, &object), SVO_S_OK);
        m_factory = static_cast<SVOClassFactory*>(object);
        ASSERT_EQ(m_factory->vtbl->CreateInstance(m_factory, &menuId, &object), SVO_S_OK);
        m_menu = static_cast<SVOContextMenu*>(object);
    }
    // TearDown runs before the member destructors, so both references are released while m_module
    // still has the module loaded; the menu goes first, then the factory.
    void TearDown() override {
        if (m_menu != nullptr) {
            m_menu->vtbl->Release(m_menu);
        }
        if (m_factory != nullptr) {
            m_factory->vtbl->Release(m_factory);
        }
    }

    // A null verb selects the command by its offset from the first command id.
    SVOResult Invoke(const char* verb, uint32_t offset) {
        const SVOInvokeCommandInfo info{sizeof(SVOInvokeCommandInfo), verb, offset};
        return m_menu->vtbl->InvokeCommand(m_menu, &info);
    }

    ModuleCopy m_module;
    SVOClassFactory* m_factory = nullptr;
    SVOContextMenu* m_menu = nullptr;
    TempDir m_work{"work"};
};

TEST_F(ContextMenuTest, AddsOneItemUnlessOnlyTheDefaultIsWanted) {
    Inserted inserted;
    const SVOMenu menu{&inserted, RecordInsert};
    // Arguments are the insert position, the first and last usable command ids, and flags; the
    // result is the number of ids used, here one, at id 100 in position 3.
    EXPECT_EQ(m_menu->vtbl->QueryContextMenu(m_menu, &menu, 3, 100, 200, SVO_CMF_NORMAL), 1);
    EXPECT_EQ(inserted.calls, 1);
    EXPECT_EQ(inserted.item.position, 3u);
    EXPECT_EQ(inserted.item.commandId, 100u);
    EXPECT_EQ(inserted.item.flags, SVO_MF_STRING | SVO_MF_BYPOSITION);
    EXPECT_EQ(inserted.text, "&Rearrange files in this folder");
    EXPECT_EQ(inserted.icon, "view-sort-ascending");

    Inserted none;
    const SVOMenu other{&none, RecordInsert};
    // With only the default item requested, nothing is added and 0 is returned.
    EXPECT_EQ(m_menu->vtbl->QueryContextMenu(m_menu, &other, 0, 100, 200, SVO_CMF_DEFAULTONLY), 0);
    // A last id below the first leaves no id free for the item, so again nothing is added.
    EXPECT_EQ(m_menu->vtbl->QueryContextMenu(m_menu, &other, 0, 100, 99, SVO_CMF_NORMAL), 0)
        << "no id left to give the item";
    EXPECT_EQ(none.calls, 0);
}

TEST_F(ContextMenuTest, HelpTextForEveryAcceptedRequest) {
    struct Case {
        uint32_t offset, flags, size;
        SVOResult result;
        std::string text; // what the buffer holds afterwards
    };
    const std::string help = "Sort files in this folder by categories";
    const Case cases[] = {
        {0, SVO_GCS_HELPTEXTW, 64, SVO_S_OK, help},
        {0, SVO_GCS_HELPTEXTA, 64, SVO_S_OK, help},
        {0, SVO_GCS_VERBW, 64, SVO_S_OK, help},
        {0, SVO_GCS_HELPTEXTW, 5, SVO_S_OK, "Sort"},
        {0, SVO_GCS_HELPTEXTA, 5, SVO_S_OK, "Sort"},
        {0, SVO_GCS_HELPTEXTA, 0, SVO_S_OK, "untouched"},
        {0, SVO_GCS_VERBA, 64, SVO_E_INVALIDARG, "untouched"},
        {1, SVO_GCS_HELPTEXTW, 64, SVO_E_INVALIDARG, "untouched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.offset) + ", flags " + std::to_string(c.flags) + ", size " +
                     std::to_string(c.size));
        // Both buffers are filled with '#', so any write shows up, and "untouched" means all 64 of
        // them survive.
        std::u16string wide(64, u'#');
        std::string narrow(64, '#');
        // The unicode bit in the flags decides whether the object writes UTF-16 or 8-bit text, so
        // the buffer of the same kind is passed.
        const bool unicode = (c.flags & SVO_GCS_UNICODE) != 0;
        void* buffer = unicode ? static_cast<void*>(wide.data()) : narrow.data();
        EXPECT_EQ(m_menu->vtbl->GetCommandString(m_menu, c.offset, c.flags, buffer, c.size), c.result);
        std::string got;
        if (unicode) {
            for (std::size_t i = 0; i < wide.size() && wide[i] != u'\0'; ++i) {
                // Narrowing each UTF-16 unit to a char is enough here, because the help text is
                // plain ASCII.
                got += static_cast<char>(wide[i]);
            }
        } else {
            got = narrow.substr(0, narrow.find('\0'));
        }
        EXPECT_EQ(got, c.text == "untouched" ? std::string(64, '#') : c.text);
    }
    // A null buffer is accepted with S_OK; any write to it would crash the test.
    EXPECT_EQ(m_menu->vtbl->GetCommandString(m_menu, 0, SVO_GCS_HELPTEXTW, nullptr, 64), SVO_S_OK);
}

TEST_F(ContextMenuTest, StartsSortivoOnTheFirstFolder) {
    // Neither folder is created; the command starts the program on the path it was given, and the
    // $(...) in the name must arrive literally.
    const std::string first = (m_work.path() / "Holiday Photos $(touch pwned)").string();
    const std::string second = (m_work.path() / "second").string();
    const char* const selection[] = {first.c_str(), second.c_str()};
    ASSERT_EQ(m_menu->vtbl->Initialize(m_menu, selection, 2), SVO_S_OK);
    // Only requests by offset are handled, so a verb given by name is refused.
    EXPECT_EQ(Invoke("open", 0), SVO_E_INVALIDARG) << "verbs by name are not ours";
    EXPECT_EQ(Invoke(nullptr, 1), SVO_E_INVALIDARG);
    ASSERT_EQ(Invoke(nullptr, 0), SVO_S_OK);
    const auto runs = m_module.Runs(1);
    // The two refused calls must not have started anything; only the call with offset 0 did.
    ASSERT_EQ(runs.size(), 1u) << "only the accepted request starts the program";
    EXPECT_EQ(runs[0], (std::vector<std::string>{m_module.folder().string(), "/pdm", first}));
}

TEST_F(ContextMenuTest, RelativeFolderMeansTheCurrentOne) {
    const fs::path saved = fs::current_path();
    // Initialize resolves a relative entry against the current directory; it is restored before
    // the asserts, so a failure cannot leave it changed.
    fs::current_path(m_work.path());
    const char* const selection[] = {"Music"};
    const SVOResult result = m_menu->vtbl->Initialize(m_menu, selection, 1);
    fs::current_path(saved);
    ASSERT_EQ(result, SVO_S_OK);
    // The command runs after the directory has been restored, and still gives work/Music, which
    // shows that the path was fixed at Initialize.
    ASSERT_EQ(Invoke(nullptr, 0), SVO_S_OK);
    const auto runs = m_module.Runs(1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].back(), (m_work.path() / "Music").string());
}

TEST_F(ContextMenuTest, RejectsAnEmptySelection) {
    const char* const empty[] = {""};
    // No entries and a single empty entry are both refused.
    EXPECT_EQ(m_menu->vtbl->Initialize(m_menu, nullptr, 0), SVO_E_INVALIDARG);
    EXPECT_EQ(m_menu->vtbl->Initialize(m_menu, empty, 1), SVO_E_INVALIDARG);
    // After the failed Initialize calls no folder is held, so the command is refused as well.
    EXPECT_EQ(Invoke(nullptr, 0), SVO_E_INVALIDARG) << "no folder to start on";
}

TEST_F(ContextMenuTest, MissingProgramShowsTheMessage) {
    // A copy of its own without the program, so the fixture's copy keeps its script.
    ModuleCopy bare(false);
    const SVOGuid clsid = SVO_CLSID_SVOSHLEXT;
    const SVOGuid factoryId = SVO_IID_CLASSFACTORY;
    const SVOGuid menuId = SVO_IID_CONTEXTMENU;
    void* object = nullptr;
    ASSERT_EQ(bare.GetClassObject(&clsid, &factoryId, &object), SVO_S_OK);
    auto* factory = static_cast<SVOClassFactory*>(object);
    ASSERT_EQ(factory->vtbl->CreateInstance(factory, &menuId, &object), SVO_S_OK);
    auto* menu = static_cast<SVOContextMenu*>(object);
    const std::string folder = m_work.path().string();
    const char* const selection[] = {folder.c_str()};
    ASSERT_EQ(menu->vtbl->Initialize(menu, selection, 1), SVO_S_OK);

    const fs::path args = m_work.path() / "zenity.args";
    // The stub writes to a temporary file and then renames it, so the polling below never reads a
    // half-written file. Here the arguments are separated by newlines.
    WriteScript(m_work.path() / "zenity", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + args.string() +
                                              ".tmp'\n"
                                              "exec /bin/mv '" +
                                              args.string() + ".tmp' '" + args.string() + "'\n");
    const std::string savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    // The dialog is started from this process, so PATH and DISPLAY have to be set here; once
    // InvokeCommand returns they are reset.
    setenv("PATH", m_work.path().c_str(), 1);
    setenv("DISPLAY", ":7", 1);
    const SVOInvokeCommandInfo info{sizeof(SVOInvokeCommandInfo), nullptr, 0};
    EXPECT_EQ(menu->vtbl->InvokeCommand(menu, &info), SVO_S_OK);
    setenv("PATH", savedPath.c_str(), 1);
    unsetenv("DISPLAY");
    // Waits up to 200 × 25 ms, 5 seconds, for the dialog stub to finish.
    for (int i = 0; i < 200 && !fs::exists(args); ++i) {
        usleep(25000);
    }
    // The folder is the one the module found for its program (without one
    // beside it, the installed layout's relative path).
    const std::string shown = ReadFile(args);
    // The folder begins after the message's blank line, with a slash because it is absolute, and
    // ends where "/sortivo is missing" starts.
    const auto folderStart = shown.find("\n\n/");
    const auto folderEnd = shown.find("/sortivo is missing");
    ASSERT_TRUE(folderStart != std::string::npos && folderEnd != std::string::npos) << shown;
    const std::string programFolder = shown.substr(folderStart + 2, folderEnd - folderStart - 2);
    EXPECT_EQ(shown, "--error\n--title=SVOExt\n--text=" + MissingMessage(programFolder) + "\n");
    menu->vtbl->Release(menu);
    factory->vtbl->Release(factory);
}

TEST(ClassObjectTest, HandsOutTheFactoryAndCountsUsers) {
    ModuleCopy module;
    const SVOGuid clsid = SVO_CLSID_SVOSHLEXT;
    const SVOGuid factoryId = SVO_IID_CLASSFACTORY;
    const SVOGuid menuId = SVO_IID_CONTEXTMENU;
    // A class id the module does not serve.
    const SVOGuid unknown = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // Set to something other than null first, so the check below shows that a failed call clears
    // it.
    void* object = &object;
    EXPECT_EQ(module.GetClassObject(&unknown, &factoryId, &object), SVO_CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    // The class object is handed out only through the class-factory interface.
    EXPECT_EQ(module.GetClassObject(&clsid, &menuId, &object), SVO_E_NOINTERFACE);
    EXPECT_EQ(module.GetClassObject(&clsid, &factoryId, nullptr), SVO_E_INVALIDARG);
    EXPECT_EQ(module.GetClassObject(nullptr, &factoryId, &object), SVO_E_INVALIDARG);
    // Nothing is alive yet, so the module reports that it can be unloaded.
    EXPECT_EQ(module.CanUnloadNow(), SVO_S_OK);

    ASSERT_EQ(module.GetClassObject(&clsid, &factoryId, &object), SVO_S_OK);
    auto* factory = static_cast<SVOClassFactory*>(object);
    EXPECT_EQ(module.CanUnloadNow(), SVO_S_FALSE);
    // The factory creates only the context-menu interface.
    EXPECT_EQ(factory->vtbl->CreateInstance(factory, &factoryId, &object), SVO_E_NOINTERFACE);
    ASSERT_EQ(factory->vtbl->CreateInstance(factory, &menuId, &object), SVO_S_OK);
    auto* menu = static_cast<SVOContextMenu*>(object);
    // A server lock counts as a user just as a live object does.
    EXPECT_EQ(factory->vtbl->LockServer(factory, 1), SVO_S_OK);
    factory->vtbl->Release(factory);
    EXPECT_EQ(module.CanUnloadNow(), SVO_S_FALSE) << "an object and a lock are alive";
    // AddRef and Release return the new count, and the last Release, at 0, frees the menu.
    EXPECT_EQ(menu->vtbl->AddRef(menu), 2u);
    EXPECT_EQ(menu->vtbl->Release(menu), 1u);
    EXPECT_EQ(menu->vtbl->Release(menu), 0u);
    EXPECT_EQ(module.CanUnloadNow(), SVO_S_FALSE) << "the lock is alive";
    // Unlocking removes the last user, so unloading is allowed again.
    EXPECT_EQ(factory->vtbl->LockServer(factory, 0), SVO_S_OK);
    EXPECT_EQ(module.CanUnloadNow(), SVO_S_OK);
}

} // namespace
} // namespace svo::test
