/*
 * Checks how a list of command-line tokens becomes a start request. ReadStartMode takes a
 * COXCommandLine built from a span of strings and yields a mode, a folder and an optional parse
 * error. The table test covers how switches may be spelled (slash or dash, any case, "=folder"
 * form, quoted folder), the rule that the path must exist, and the token counts that are accepted.
 * Separate tests check that the parse error carries the usage text, and that a relative folder is
 * resolved against the current directory.
 */
#include "app/StartMode.h"

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace svo {
namespace {

namespace fs = std::filesystem;

TEST(StartModeTest, ModesFromTwoTokens) {
    test::TempDir dir;
    const std::string folder = dir / "My Folder";
    fs::create_directory(folder);
    const std::string file = dir / "file.txt";
    test::WriteFile(file, "x");
    const std::string missing = dir / "missing";

    struct Case {
        std::vector<std::string> arguments;
        int mode;
        std::string folder;
        bool parseError;
    };
    // A missing path still fills the folder but leaves the mode at StartNone. A folder that exists
    // may be a file. Three tokens, a folder before the switch, or two switches in a row yield no
    // mode; only the last three rows, which have a misplaced or unknown switch, count as parse
    // errors.
    const Case cases[] = {
        {{}, StartNone, "", false},
        {{"/pdq"}, StartNone, "", false},
        {{"/pdq", folder}, StartProcessAndExit, folder, false},
        {{"-PDQ", folder}, StartProcessAndExit, folder, false},
        {{"-pdq=" + folder}, StartProcessAndExit, folder, false},
        {{"/pdm", "\"" + folder + "\""}, StartProcessAfterPrompt, folder, false},
        {{"/pd", folder}, StartOpenFolder, folder, false},
        {{"/p", folder}, StartOpenFolder, folder, false},
        {{"/pdq", file}, StartProcessAndExit, file, false}, // anything that exists
        {{"/pd", missing}, StartNone, missing, false},
        {{"/pdq", "\"\""}, StartNone, "", false},
        {{"/pdq", dir / "My", "Folder"}, StartNone, "", false}, // three tokens: nothing parsed
        {{folder, "/pdq"}, StartNone, "", true},
        {{"/pdq", "/pdm"}, StartNone, "", true},
        {{"/xyz", folder}, StartNone, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        // The span overload builds the command line straight from strings, so no real process argv
        // is involved.
        const StartRequest request = ReadStartMode(COXCommandLine(std::span<const std::string>(c.arguments)));
        EXPECT_EQ(request.m_nStartMode, c.mode);
        EXPECT_EQ(request.m_strStartFolder, c.folder);
        EXPECT_EQ(request.m_parseError.has_value(), c.parseError);
    }
}

TEST(StartModeTest, ParseErrorCarriesUsage) {
    const std::vector<std::string> arguments{"/xyz", "/tmp"};
    const StartRequest request = ReadStartMode(COXCommandLine(std::span<const std::string>(arguments)));
    ASSERT_TRUE(request.m_parseError);
    // The message names the switch in upper case, followed by the usage listing of the three
    // accepted switches.
    EXPECT_EQ(request.m_parseError->GetText(), "XYZ is not a valid switch\r\n\n"
                                               "-PDM\t\tStarts with given folder and asks before proceed\n"
                                               "-PDQ\t\tProcess given folder and exit\n"
                                               "-PD\t\tStarts with given folder without proceeding\n");
}

TEST(StartModeTest, RelativeFolderBecomesAbsolute) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "a" / "b");
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    // Read back after the change, so the expected paths use the directory as the system reports it
    // rather than the temp dir's own spelling.
    const std::string cwd = fs::current_path().string();
    const std::vector<std::string> arguments{"/pdq", "./a//b/."};
    const StartRequest request = ReadStartMode(COXCommandLine(std::span<const std::string>(arguments)));
    EXPECT_EQ(MakeAbsoluteFolder("."), cwd);
    // MakeAbsoluteFolder only prefixes the current directory and leaves ".." and "." alone. The
    // folder that ReadStartMode returns is normalised instead: "./a//b/." becomes cwd + "/a/b".
    EXPECT_EQ(MakeAbsoluteFolder("a/../a"), cwd + "/a/../a");
    EXPECT_EQ(MakeAbsoluteFolder("/x/./y"), "/x/./y");
    fs::current_path(before);
    // The request was read while the temp dir was current, so the directory can be restored before
    // its fields are checked.
    EXPECT_EQ(request.m_nStartMode, StartProcessAndExit);
    EXPECT_EQ(request.m_strStartFolder, cwd + "/a/b");
}

} // namespace
} // namespace svo
