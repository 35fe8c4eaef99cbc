// The built sortivo-cli as a user runs it: a folder, a configuration file,
// the resulting tree, the log, the output and the exit status.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "Version.h"
#include "cli/Console.h"
#include "cli/ConsoleUi.h"
#include "config/ConfigText.h"
#include "config/Options.h"
#include "engine/ActivityLog.h"
#include "engine/Journal.h"
#include "support/FileTree.h"
#include "support/MakeCategory.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace svo {
namespace {

// SORTIVO_BIN_DIR comes from the build, so these tests need the program built beside them.
const std::string kProgram = std::string(SORTIVO_BIN_DIR) + "/sortivo-cli";

// status stays -1 until Process::Wait fills it.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Reads until read returns 0 at end of file. A -1 also ends the loop and keeps whatever was read
// so far.
std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// Starts the program with its output in files and no terminal for input.
class Process {
public:
    // The child gets /dev/null as input, so any question it asks finds no terminal. Its output and
    // error streams are dup'd onto the two temp files, which it shares with the parent. argv[0] is
    // the program path. If execv fails, _exit(127) ends the child without running the test
    // framework's exit handlers, and the status shows 127.
    explicit Process(const std::vector<std::string>& arguments) {
        m_out = std::tmpfile();
        m_err = std::tmpfile();
        m_pid = fork();
        if (m_pid == 0) {
            std::FILE* none = std::fopen("/dev/null", "r");
            dup2(fileno(none), 0);
            dup2(fileno(m_out), 1);
            dup2(fileno(m_err), 2);
            std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
            for (const std::string& argument : arguments) {
                argv.push_back(const_cast<char*>(argument.c_str()));
            }
            argv.push_back(nullptr);
            execv(kProgram.c_str(), argv.data());
            _exit(127);
        }
    }
    // Closing a tmpfile also removes it. The destructor does not wait for the child, so callers
    // must call Wait first.
    ~Process() {
        std::fclose(m_out);
        std::fclose(m_err);
    }
    // A copy would close the same two FILE objects twice.
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    void Signal(int signal) const { kill(m_pid, signal); }

    Outcome Wait() {
        int status = 0;
        waitpid(m_pid, &status, 0);
        Outcome outcome;
        // A normal exit gives its code. A death by signal gives 128 plus the signal number, as
        // shells report it; for example, SIGKILL (9) gives 137.
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // The child's writes moved the file offset it shares with these descriptors to the end, so
        // reading must start again from 0.
        std::rewind(m_out);
        std::rewind(m_err);
        outcome.out = ReadAll(fileno(m_out));
        outcome.err = ReadAll(fileno(m_err));
        return outcome;
    }

private:
    pid_t m_pid = -1;
    std::FILE* m_out = nullptr;
    std::FILE* m_err = nullptr;
};

// The temporary Process lives until the end of the full expression, so Wait copies both outputs
// before the destructor closes the files.
Outcome RunProgram(const std::vector<std::string>& arguments) {
    return Process(arguments).Wait();
}

// Standard error without the summary line every run ends with, which must
// hold these counts ("1 copied, 2 moved, ...; 0 categories failed").
std::string WithoutSummary(const std::string& err, const std::string& counts) {
    // The summary starts at the last "sortivo-cli: ". If there is none, the summary is empty and
    // the regex check fails, while substr(0, npos) returns the whole of err. The regex allows the
    // dry-run prefix and needs a time with two decimals, such as "0.03 s".
    const std::size_t start = err.rfind("sortivo-cli: ");
    const std::string summary = start == std::string::npos ? std::string() : err.substr(start);
    EXPECT_TRUE(std::regex_match(summary, std::regex("sortivo-cli: (dry run, nothing changed: )?" + counts +
                                                     "; [0-9]+\\.[0-9]{2} s\n")))
        << summary;
    return err.substr(0, start);
}

using test::MakeCategory;

class ConsoleProgramTest : public testing::Test {
protected:
    // The user data folder is emptied, so each test starts with no configuration, no log and no
    // kept copies. in is created inside a fresh temp dir.
    ConsoleProgramTest() {
        CreateUserDataFolder();
        // The configuration, its kept copies and the log of earlier tests.
        for (const auto& entry : fs::directory_iterator(GetUserDataFolder(false))) {
            fs::remove_all(entry.path());
        }
        fs::create_directories(in);
    }

    // The folder from GetUserDataFolder(true) is joined directly to the file name.
    static std::string UserConfig() { return GetUserDataFolder(true) + "sortivo.cfg"; }

    // Writes the binary configuration at the user's path with logging on and the recycle bin off.
    // The ASSERT returns only from this helper, not from the test.
    void SaveConfig(const std::vector<CCategory>& categories, bool overwrite = false) {
        COptions options;
        options.m_bOverwrite = overwrite ? 1 : 0;
        options.m_strConfigPath = UserConfig();
        options.m_bLogging = 1;
        options.m_bRecycleBin = 0;
        options.m_aCategories = categories;
        ASSERT_EQ(options.Save(), SaveStatus::Saved);
    }

    // EXPECT rather than ASSERT, because this helper returns a value.
    static COptions LoadConfig() {
        COptions options;
        options.m_strConfigPath = UserConfig();
        EXPECT_EQ(options.Load(), LoadStatus::Loaded);
        return options;
    }

    test::TempDir dir;
    // Initialised from dir, so it must stay declared after dir.
    const std::string in = dir / "In";
};

TEST_F(ConsoleProgramTest, ProcessAndExitTidiesTheFolder) {
    // "Sorted/%ext%" is relative and ends up under the processed folder, one folder per extension
    // (In/Sorted/md/b.md). The copy leaves p q.jpg in place, and keep.bin matches no category and
    // stays.
    SaveConfig({MakeCategory("Texts", ActionMove, "Sorted/%ext%", "*.txt *.md"),
                MakeCategory("Backup", ActionCopy, dir / "Backup", "*.jpg"),
                MakeCategory("Junk", ActionDelete, "", "*.tmp")});
    test::MakeTree(in, {{"a.txt", "A"}, {"b.md", "B"}, {"p q.jpg", "P"}, {"x.tmp", "X"}, {"keep.bin", "K"}});
    const Outcome outcome = RunProgram({"/pdq", in});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(test::ListTree(dir.path()),
              (std::vector<std::string>{"Backup/p q.jpg=P", "In/Sorted/md/b.md=B", "In/Sorted/txt/a.txt=A",
                                        "In/keep.bin=K", "In/p q.jpg=P"}));
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(
        WithoutSummary(outcome.err, "1 copied, 2 moved, 1 deleted, 0 skipped, 0 failed; 0 categories failed"),
        "Total result: Rearrangement process completed successfully\n");

    // Log lines end in CRLF and give full paths for source and target.
    const std::string log = test::ReadFile(GetLogPath());
    EXPECT_TRUE(log.starts_with("*** Session started at ")) << log;
    EXPECT_NE(log.find("\r\nMOVE, OK " + in + "/a.txt => " + in + "/Sorted/txt/a.txt\r\n"),
              std::string::npos);
    EXPECT_NE(log.find("\r\nCOPY, OK " + in + "/p q.jpg => " + (dir / "Backup/p q.jpg") + "\r\n"),
              std::string::npos);
    EXPECT_NE(log.find("\r\nDELETE, OK " + in + "/x.tmp\r\n"), std::string::npos);
    EXPECT_NE(log.find("\r\n*** Session finished at "), std::string::npos);

    // The folder is saved as the one to proceed, and heads the history.
    const COptions saved = LoadConfig();
    // The history was empty, so after the run it holds only this folder.
    EXPECT_EQ(saved.m_strSourceFolder, in);
    EXPECT_EQ(saved.m_strHistory, in);
    EXPECT_EQ(saved.m_aCategories.size(), 3u);
}

// Command lines with their statuses and outputs: help and version on
// standard output, every usage error as one line and a hint on standard
// error, with nothing on standard output.
TEST_F(ConsoleProgramTest, ExitStatusAndMessages) {
    SaveConfig({MakeCategory("Texts", ActionMove, dir / "Out", "*.txt")});
    test::MakeTree(in, {{"a.txt", "A"}});
    fs::create_directories(dir / "Empty");
    test::WriteFile(dir / "file", "x");
    // The usage comes from the same function the program prints with, so help output is compared
    // without repeating the text here.
    const std::string usage = cli::ConsoleUsage();
    const std::string hint = "\nTry 'sortivo-cli --help' for more information.\n";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err; // all of standard error, or its start when out is checked as a start
        std::string out; // all of standard output
    };
    // Statuses seen here: 0 for success, help or version; 2 for usage errors; 3 when /pdm gets no
    // terminal and is answered No. --help wins even after a valid start. The path to a file passes
    // the command line but is refused by the run, with no hint. After "--", "-odd" is taken as a
    // relative folder, "./-odd". An empty folder succeeds and says there is nothing to do.
    const Case cases[] = {
        {{"--help"}, 0, "", usage},
        {{"-h"}, 0, "", usage},
        {{"/pdq", in, "--help"}, 0, "", usage},
        {{"--version"}, 0, "", std::string("sortivo-cli ") + kVersionText + "\n"},
        {{"--frobnicate"}, 2, "sortivo-cli: unrecognized option '--frobnicate'" + hint, ""},
        {{"--import"}, 2, "sortivo-cli: option '--import' requires a file" + hint, ""},
        {{"--config="}, 2, "sortivo-cli: option '--config' requires a file" + hint, ""},
        {{"--format=xml"},
         2,
         "sortivo-cli: unknown format in --format=xml: use --format=text or --format=jsonl" + hint,
         ""},
        {{"--export", "--import", "x"},
         2,
         "sortivo-cli: --history, --undo, --export and --import are used one at a time" + hint,
         ""},
        {{"--history", "/pdq", in}, 2, "sortivo-cli: unexpected argument '/pdq'" + hint, ""},
        {{"--with-password"}, 2, "sortivo-cli: --with-password goes with --export" + hint, ""},
        {{"--dry-run"}, 2, "sortivo-cli: --dry-run needs a start switch and a folder" + hint, ""},
        {{"/pdq"}, 2, "sortivo-cli: PDQ requires an argument" + hint, ""},
        {{in}, 2, "sortivo-cli: give a switch (/pdq, /pdm or /pd) and a folder" + hint, ""},
        {{"/xyz", in}, 2, "sortivo-cli: XYZ is not a valid switch" + hint, ""},
        {{in, "/pdq"}, 2, "sortivo-cli: PDQ requires an argument" + hint, ""},
        {{"/pdq", "/pdm"}, 2, "sortivo-cli: PDQ requires an argument" + hint, ""},
        {{"/pdq", in, in}, 2, "sortivo-cli: too many arguments: give one switch and one folder" + hint, ""},
        {{"/pdq", dir / "missing"},
         2,
         "sortivo-cli: the folder " + (dir / "missing") + " does not exist" + hint,
         ""},
        {{"/pdq", "/no-such-folder"}, 2, "sortivo-cli: the folder /no-such-folder does not exist" + hint, ""},
        {{"-pdq=" + (dir / "gone")},
         2,
         "sortivo-cli: the folder " + (dir / "gone") + " does not exist" + hint,
         ""},
        {{"/pdq", "--", "-odd"}, 2, "sortivo-cli: the folder ./-odd does not exist" + hint, ""},
        {{"/pdq", dir / "file"}, 2, "Proceed folder either does not exist or is inaccessible\n", ""},
        {{"/pdq", dir / "Empty"},
         0,
         "Total result: Rearrangement process completed successfully\nsortivo-cli: nothing to do: no file "
         "in " +
             (dir / "Empty") + " matched an enabled category\nsortivo-cli: 0 copied",
         ""},
        {{"/pd", in},
         0,
         "",
         "Folder to proceed: " + in +
             "\nProceed subfolders: off, keep subfolders structure: off, overwrite: off, "
             "recycle bin: off, logging: on\nCategories:\n  [x] Texts\n      Move files to "
             "category folder: " +
             (dir / "Out") + "\n      masks: *.txt\n"},
        {{"/pdm", in}, 3, "Start the process? -> No (no terminal to ask)\n", ""},
    };
    // err is checked as a prefix, because runs end with a summary that holds a time.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const Outcome outcome = RunProgram(c.arguments);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_TRUE(outcome.err.starts_with(c.err)) << outcome.err;
        // Usage errors carry no summary, so those ending in the hint must match exactly.
        if (c.status == 2 && c.err.ends_with(hint)) {
            EXPECT_EQ(outcome.err, c.err);
        }
        EXPECT_EQ(outcome.out, c.out);
    }
    // Without arguments: the usage, the configured folder and every category.
    const Outcome bare = RunProgram({});
    EXPECT_EQ(bare.status, 0);
    EXPECT_TRUE(bare.out.starts_with(usage + "\nFolder to proceed: ")) << bare.out;
    // Nothing of that moved anything.
    EXPECT_EQ(test::ListTree(in), std::vector<std::string>{"a.txt=A"});
}

// A dry run prints the plan and changes nothing: not the tree, not the
// configuration, no log.
TEST_F(ConsoleProgramTest, DryRunPrintsThePlanAndChangesNothing) {
    SaveConfig({MakeCategory("Texts", ActionMove, "Sorted/%ext%", "*.txt"),
                MakeCategory("Junk", ActionDelete, "", "*.tmp")});
    // A name with a line break: in both formats the plan keeps that entry on one line by writing
    // the break as backslash n. JSON then escapes that backslash again.
    test::MakeTree(in, {{"a.txt", "A"}, {"line\nbreak.txt", "L"}, {"x.tmp", "X"}});
    const std::string config = test::ReadFile(UserConfig());
    const std::vector<std::string> tree = test::ListTree(dir.path());
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> out;
    } cases[] = {
        {{"--dry-run", "/pdq", in},
         {"MOVE " + in + "/a.txt => " + in + "/Sorted/txt/a.txt",
          "MOVE " + in + "/line\\nbreak.txt => " + in + "/Sorted/txt/line\\nbreak.txt",
          "DELETE " + in + "/x.tmp"}},
        {{"-n", "--format=jsonl", "/pdm", in},
         {R"({"action":"move","category":"Texts","source":")" + in + R"(/a.txt","target":")" + in +
              R"(/Sorted/txt/a.txt","note":""})",
          R"({"action":"move","category":"Texts","source":")" + in + R"(/line\\nbreak.txt","target":")" + in +
              R"(/Sorted/txt/line\\nbreak.txt","note":""})",
          R"({"action":"delete","category":"Junk","source":")" + in + R"(/x.tmp","note":""})"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const Outcome outcome = RunProgram(c.arguments);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        std::vector<std::string> lines;
        std::istringstream stream(outcome.out);
        for (std::string line; std::getline(stream, line);) {
            lines.push_back(line);
        }
        std::vector<std::string> expected = c.out;
        // Both lists are sorted, so the order of plan lines is not checked.
        std::sort(lines.begin(), lines.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(WithoutSummary(outcome.err,
                                 "0 copied, 2 moved, 1 deleted, 0 skipped, 0 failed; 0 categories failed"),
                  "");
        EXPECT_EQ(test::ListTree(dir.path()), tree);
        EXPECT_EQ(test::ReadFile(UserConfig()), config);
        // A dry run writes no log. The fixture removed any earlier one, so the file must be
        // absent.
        EXPECT_FALSE(fs::exists(GetLogPath()));
    }
    // Incomplete or badly formatted dry runs end as usage errors, and the tree below stays
    // unchanged.
    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"--dry-run"},
                                                  {"--dry-run", in},
                                                  {"--format=xml", "--dry-run", "/pdq", in}}) {
        SCOPED_TRACE(testing::PrintToString(wrong));
        EXPECT_EQ(RunProgram(wrong).status, 2);
    }
    EXPECT_EQ(test::ListTree(dir.path()), tree);
}

TEST_F(ConsoleProgramTest, FailedCategoryGivesStatusOne) {
    // blocker is a file, so blocker/sub cannot be created and the Blocked category fails. Fine
    // still copies, and one failed category gives status 1. The failure counts under categories,
    // not under files.
    test::WriteFile(dir / "blocker", "x");
    SaveConfig({MakeCategory("Blocked", ActionCopy, dir / "blocker/sub", "*"),
                MakeCategory("Fine", ActionCopy, dir / "Out", "*")});
    test::MakeTree(in, {{"a.txt", "A"}});
    const Outcome outcome = RunProgram({"-PDQ", in});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(
        WithoutSummary(outcome.err, "1 copied, 0 moved, 0 deleted, 0 skipped, 0 failed; 1 categories failed"),
        "Failed to create \n" + (dir / "blocker/sub") +
            "\nRearrangement process failed for category: Blocked\n"
            "Total result: Rearrangement process failed for 1 category(ies)\n");
    EXPECT_TRUE(fs::exists(dir / "Out/a.txt"));
}

// Without a terminal the read-only question is answered No: nothing is
// overwritten, and the run goes on.
TEST_F(ConsoleProgramTest, ReadOnlyTargetIsKeptWithoutATerminal) {
    // Overwrite is on and the existing target is read-only. With no terminal the question is
    // answered No, so a.txt keeps OLD, b.txt is still copied and the status stays 0.
    SaveConfig({MakeCategory("Copy", ActionCopy, dir / "Out", "*")}, true);
    test::MakeTree(in, {{"a.txt", "NEW"}, {"b.txt", "B"}});
    test::MakeTree(dir / "Out", {{"a.txt", "OLD"}});
    fs::permissions(dir / "Out/a.txt", fs::perms::owner_read);
    const Outcome outcome = RunProgram({"/pdq", in});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(outcome.err.starts_with("File\n " + (dir / "Out/a.txt") +
                                        "\nis read-only.\nOverwrite? -> No (no terminal to ask)\n"))
        << outcome.err;
    EXPECT_EQ(test::ListTree(dir / "Out"), (std::vector<std::string>{"a.txt=OLD", "b.txt=B"}));
}

// Without a configuration of their own a user starts from the one next to
// the program, and the first exit saves it as theirs.
TEST_F(ConsoleProgramTest, StartingConfigurationForANewUser) {
    // The fixture emptied the user folder, so the only configuration is the one shipped beside the
    // binary. The expected tree depends on its categories.
    ASSERT_TRUE(fs::exists(std::string(SORTIVO_BIN_DIR) + "/sortivo.cfg"));
    test::MakeTree(in, {{"notes.txt", "N"}, {"song.mp3", "S"}, {"pack.zip", "Z"}});
    const Outcome outcome = RunProgram({"/pdq", in});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(test::ListTree(in),
              (std::vector<std::string>{"Sorted/Archives/pack.zip=Z", "Sorted/Documents/txt/notes.txt=N",
                                        "Sorted/Music/{empty_mp3_artist}/{empty_mp3_album}/song.mp3=S"}));
    const COptions saved = LoadConfig();
    EXPECT_FALSE(saved.m_aCategories.empty());
    EXPECT_EQ(saved.m_strSourceFolder, in);
    EXPECT_TRUE(fs::exists(GetLogPath()));
}

// The TOML form through the program: a new user exports the starting
// configuration and imports it back to the same bytes; an edited file
// replaces the categories and keeps the previous file as .bak.
TEST_F(ConsoleProgramTest, ExportAndImport) {
    // Exporting the shipped configuration and importing that text must give back the shipped
    // binary byte for byte.
    const std::string shipped = test::ReadFile(std::string(SORTIVO_BIN_DIR) + "/sortivo.cfg");
    const Outcome exported = RunProgram({"--export"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.err, "");
    EXPECT_NE(exported.out.find("\n[[category]]\nname = 'Pictures'\n"), std::string::npos) << exported.out;
    EXPECT_FALSE(fs::exists(UserConfig())); // export saves nothing
    test::WriteFile(dir / "start.toml", exported.out);
    const Outcome imported = RunProgram({"--import", dir / "start.toml"});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(test::ReadFile(UserConfig()), shipped);
    EXPECT_FALSE(fs::exists(UserConfig() + ".bak")); // there was no file of the user's to keep

    // Exported to a file, the same text.
    ASSERT_EQ(RunProgram({"--export", dir / "again.toml"}).status, 0);
    EXPECT_EQ(test::ReadFile(dir / "again.toml"), exported.out);

    // This edited file sets logging off and has a single category, so an import replaces every
    // category instead of adding to them.
    test::WriteFile(dir / "mine.toml", "[options]\nlogging = false\n\n[[category]]\nname = 'Texts'\n"
                                       "action = 'move'\ntarget = 'Sorted/Texts'\nwildcards = ['*.txt']\n");
    const Outcome replaced = RunProgram({"--import=" + (dir / "mine.toml")});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(replaced.err, "sortivo-cli: 1 categories imported into " + UserConfig() +
                                "; the previous one is kept as " + UserConfig() + ".bak\n");
    EXPECT_EQ(test::ReadFile(UserConfig() + ".bak"), shipped);
    const COptions saved = LoadConfig();
    ASSERT_EQ(saved.m_aCategories.size(), 1u);
    // The target is stored as written, still relative.
    EXPECT_EQ(saved.m_aCategories[0].m_strTargetFolder, "Sorted/Texts");
    EXPECT_EQ(saved.m_bLogging, 0);

    // A file that fails a check names the line and changes nothing.
    fs::remove(UserConfig() + ".bak");
    const std::string before = test::ReadFile(UserConfig());
    test::WriteFile(dir / "bad.toml", "[[category]]\nname = 'A'\naction = 'copy'\ntarget = 'T'\n"
                                      "filter = 'regex'\nregex = ['ok', '(unclosed']\n");
    const Outcome refused = RunProgram({"--import", dir / "bad.toml"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err,
              "sortivo-cli: " + (dir / "bad.toml") + ":6: Regular expression (unclosed is incorrect\n");
    EXPECT_EQ(test::ReadFile(UserConfig()), before);
    EXPECT_FALSE(fs::exists(UserConfig() + ".bak"));
}

// --config runs with another configuration, TOML or binary, and leaves the
// user's configuration folder exactly as it was; the log goes beside the
// named file.
TEST_F(ConsoleProgramTest, ConfigFileLeavesTheUsersAlone) {
    // The user's own configuration is saved first, so its folder listing can be compared after
    // each --config run.
    SaveConfig({MakeCategory("Mine", ActionMove, "Mine", "*")});
    const std::string userFolder = GetUserDataFolder(false);
    const std::vector<std::string> userFiles = test::ListTree(userFolder);
    const std::string other = dir / "other";
    fs::create_directories(other);
    test::WriteFile(other + "/rules.toml", "[options]\nlogging = true\n[[category]]\nname = 'Texts'\n"
                                           "action = 'move'\ntarget = 'Texts'\nwildcards = ['*.txt']\n");
    // A binary configuration at another path, written the same way as the user's.
    COptions binary;
    binary.m_strConfigPath = other + "/rules.cfg";
    binary.m_bLogging = 1;
    binary.m_aCategories = {MakeCategory("Pictures", ActionMove, "Pictures", "*.jpg")};
    ASSERT_EQ(binary.Save(), SaveStatus::Saved);
    const std::string rules = test::ReadFile(other + "/rules.toml");

    const struct {
        std::string file;
        std::string moved;
    } cases[] = {{other + "/rules.toml", "Texts/a.txt=A"}, {other + "/rules.cfg", "Pictures/b.jpg=B"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        fs::remove_all(in);
        test::MakeTree(in, {{"a.txt", "A"}, {"b.jpg", "B"}});
        const Outcome outcome = RunProgram({"--config", c.file, "/pdq", in});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        const std::vector<std::string> tree = test::ListTree(in);
        EXPECT_NE(std::find(tree.begin(), tree.end(), c.moved), tree.end()) << testing::PrintToString(tree);
        EXPECT_EQ(test::ListTree(userFolder), userFiles);
        // With --config the log is written beside the named file, not in the user folder.
        EXPECT_NE(test::ReadFile(other + "/sortivo.log").find("MOVE, OK " + in), std::string::npos);
        const Outcome listed = RunProgram({"--config=" + c.file, "/pd", in});
        EXPECT_EQ(listed.status, 0) << listed.err;
        // The /pd listing must mention the category's target folder, the part of the moved path
        // before '/'.
        EXPECT_NE(listed.out.find(c.moved.substr(0, c.moved.find('/'))), std::string::npos) << listed.out;
        EXPECT_EQ(test::ListTree(userFolder), userFiles);
    }
    // The text file is never written; the binary one is saved like the user's.
    EXPECT_EQ(test::ReadFile(other + "/rules.toml"), rules);
    COptions saved;
    saved.m_strConfigPath = other + "/rules.cfg";
    ASSERT_EQ(saved.Load(), LoadStatus::Loaded);
    EXPECT_EQ(saved.m_strSourceFolder, in);

    // Export converts either form; import into a named binary file.
    const Outcome toText = RunProgram({"--config", other + "/rules.cfg", "--export"});
    EXPECT_EQ(toText.status, 0) << toText.err;
    EXPECT_NE(toText.out.find("name = 'Pictures'"), std::string::npos);
    // --import with --config writes the named binary file, creating it here.
    const Outcome intoNew = RunProgram({"--config", other + "/new.cfg", "--import", other + "/rules.toml"});
    EXPECT_EQ(intoNew.status, 0) << intoNew.err;
    COptions fresh;
    fresh.m_strConfigPath = other + "/new.cfg";
    ASSERT_EQ(fresh.Load(), LoadStatus::Loaded);
    ASSERT_EQ(fresh.m_aCategories.size(), 1u);
    EXPECT_EQ(fresh.m_aCategories[0].m_strName, "Texts");
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } refused[] = {
        {{"--config", other + "/rules.toml", "--import", other + "/rules.toml"},
         "sortivo-cli: --import writes a binary configuration, and " + other + "/rules.toml is TOML text"},
        {{"--config", other + "/missing.toml", "/pd", in},
         "sortivo-cli: " + other + "/missing.toml: No such file or directory"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const Outcome outcome = RunProgram(c.arguments);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err, c.err + "\nTry 'sortivo-cli --help' for more information.\n");
    }
    EXPECT_EQ(test::ListTree(userFolder), userFiles);
}

// A configuration that cannot be read whole is never cut down to what could
// be read: the starts that only print leave it alone, a run keeps the whole
// file aside before it saves.
class DamagedConfigTest : public ConsoleProgramTest {
protected:
    // Three categories are saved, then the bytes are cut two bytes past the start of the third
    // name. In the file, each letter of the name is followed by a zero byte, which is why the
    // search string has them.
    DamagedConfigTest() {
        SaveConfig({MakeCategory("Texts", ActionMove, dir / "Out", "*.txt"),
                    MakeCategory("Pictures", ActionCopy, dir / "Pictures", "*.jpg"),
                    MakeCategory("Junk", ActionDelete, "", "*.tmp")});
        const std::string good = test::ReadFile(UserConfig());
        // Cut inside the last category: two of three can be read.
        damaged = good.substr(0, good.find(std::string("J\0u\0n\0k\0", 8)) + 2);
        test::MakeTree(in, {{"a.txt", "A"}});
    }

    std::string damaged;
};

TEST_F(DamagedConfigTest, PrintingStartsWriteNothing) {
    // A start with /pd and a bare start only print. Both report the damage, still list the
    // readable categories, and leave the file and its name untouched.
    const std::vector<std::string> starts[] = {{"/pd", in}, {}};
    for (const std::vector<std::string>& arguments : starts) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        test::WriteFile(UserConfig(), damaged);
        const Outcome outcome = RunProgram(arguments);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.err, "Error while loading configuration \n"
                               "(could be corrupted config file or file from non-Unicode version)\n");
        EXPECT_NE(outcome.out.find("Pictures"), std::string::npos) << outcome.out;
        EXPECT_EQ(test::ReadFile(UserConfig()), damaged);
        EXPECT_FALSE(fs::exists(UserConfig() + ".damaged"));
    }
}

TEST_F(DamagedConfigTest, RunsKeepTheWholeFileBeforeTheySave) {
    const struct {
        std::string start;
        std::string copy;
    } cases[] = {{"/pdq", ".damaged"}, {"/pdm", ".damaged-2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        test::WriteFile(UserConfig(), damaged);
        const Outcome outcome = RunProgram({c.start, in});
        EXPECT_NE(outcome.err.find("Error while loading configuration \n"), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("\n\nThe damaged file was kept as " + UserConfig() + c.copy + "\n"),
                  std::string::npos)
            << outcome.err;
        EXPECT_EQ(test::ReadFile(UserConfig() + c.copy), damaged);
        // Then saved as after any run: what could be read, and the folder.
        const COptions saved = LoadConfig();
        // The save after the run holds the two categories that could be read, plus the folder.
        EXPECT_EQ(saved.m_aCategories.size(), 2u);
        EXPECT_EQ(saved.m_strSourceFolder, in);
    }
    EXPECT_EQ(test::ReadFile(UserConfig() + ".damaged"), damaged);
}

// Ctrl-C cancels: the run stops at the next file, the log gets its footer.
TEST_F(ConsoleProgramTest, InterruptCancelsTheRun) {
    SaveConfig({MakeCategory("Copy", ActionCopy, dir / "Out", "*")});
    // 4000 files of 4 KiB give the copy enough work to be interrupted part way.
    constexpr int kFiles = 4000;
    for (int i = 0; i < kFiles; ++i) {
        test::WriteFile(in + "/f" + std::to_string(i), std::string(4096, 'x'));
    }
    Process process({"/pdq", in});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits until the first copy appears, or 60 s pass, before sending the signal.
    while (!(fs::exists(dir / "Out") && !fs::is_empty(dir / "Out")) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    process.Signal(SIGINT);
    const Outcome outcome = process.Wait();
    // Status 3 for a cancelled run, and fewer files copied than there are sources.
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    EXPECT_NE(outcome.err.find("Process aborted by user"), std::string::npos);
    EXPECT_LT(std::distance(fs::directory_iterator(dir / "Out"), {}), kFiles);
    const std::string log = test::ReadFile(GetLogPath());
    EXPECT_NE(log.find("Process aborted by user\r\n\r\n*** Session finished at "), std::string::npos);
}

// A second Ctrl-C while the first is being honoured ends the program at
// once; the first alone only asks the run to stop.
TEST(ConsoleInterruptTest, SecondRequestEndsAtOnce) {
    // Each case forks so that the handler and the signals touch only the child. A first SIGINT
    // must be reported by TakeInterrupt (exit 10 if not). A second one must end the child with
    // ExitCancelled; without it the child reaches _exit(0).
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second);
        const pid_t child = fork();
        if (child == 0) {
            cli::InstallCancelHandler();
            raise(SIGINT);
            if (!cli::TakeInterrupt()) {
                _exit(10);
            }
            if (second) {
                raise(SIGINT);
            }
            _exit(0); // reached only when the program goes on
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), second ? cli::ExitCancelled : 0);
    }
}

TEST_F(ConsoleProgramTest, HistoryAndUndoOfARun) {
    // With the journal removed, the coming run is number 1.
    fs::remove(CJournal::DefaultPath());
    SaveConfig({MakeCategory("Texts", ActionMove, "Sorted", "*.txt"),
                MakeCategory("Copies", ActionCopy, "Kept", "*.jpg")});
    test::MakeTree(in, {{"a.txt", "A"}, {"b.jpg", "B"}});
    const std::vector<std::string> before = test::ListTree(in);
    ASSERT_EQ(RunProgram({"/pdq", in}).status, 0);
    const std::vector<std::string> after = test::ListTree(in);
    ASSERT_NE(after, before);

    const Outcome history = RunProgram({"--history"});
    EXPECT_EQ(history.status, 0) << history.err;
    EXPECT_TRUE(std::regex_search(
        history.out, std::regex("\n1\t[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}\t1\t1\t0\tno\t" + in + "\n")))
        << history.out;

    // A dry undo says what it would do and changes nothing.
    const Outcome dry = RunProgram({"--dry-run", "--undo"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("UNDO MOVE, WOULD " + in + "/Sorted/a.txt => " + in + "/a.txt\n"),
              std::string::npos)
        << dry.out;
    EXPECT_EQ(test::ListTree(in), after);

    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    };
    // Undoing run 1 a second time takes nothing back and still succeeds. A bare --undo then finds
    // no run left.
    const Case cases[] = {
        {{"--undo", "7"}, 2, "sortivo-cli: no run 7 in the journal (see --history)\n"},
        {{"--undo=x"}, 2, "sortivo-cli: not a run id: x (see --history)\n"},
        {{"--undo", "1"}, 0, "sortivo-cli: undo of run 1: 4 taken back, 0 left\n"},
        {{"--undo", "1"}, 0, "sortivo-cli: undo of run 1: 0 taken back, 0 left\n"},
        {{"--undo"}, 0, "sortivo-cli: no run left to undo\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const Outcome outcome = RunProgram(c.arguments);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.err, c.err);
    }
    EXPECT_EQ(test::ListTree(in), before);
    EXPECT_NE(RunProgram({"--history"}).out.find("\tyes\t" + in + "\n"), std::string::npos);

    // What undo must leave is reported, with status 1.
    ASSERT_EQ(RunProgram({"/pdq", in}).status, 0);
    // The copy is changed after the run, so undo must leave it, report it as LEFT and give status
    // 1.
    test::WriteFile(in + "/Kept/b.jpg", "changed");
    const Outcome left = RunProgram({"--undo"});
    EXPECT_EQ(left.status, 1);
    EXPECT_NE(left.out.find("UNDO COPY, LEFT " + in + "/Kept/b.jpg (changed after the run: "),
              std::string::npos)
        << left.out;
}

} // namespace
} // namespace svo
