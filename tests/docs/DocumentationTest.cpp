// The user documents (README, the readme next to the programs, the man
// pages) against the code: every tag, placeholder and switch they name is
// real, and every one the program knows is described.
#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Version.h"
#include "app/CommandLine.h"
#include "app/StartMode.h"
#include "cli/Console.h"
#include "engine/TargetFolder.h"
#include "support/TempDir.h"

namespace svo {
namespace {

const std::string kSourceRoot = SORTIVO_TEST_DATA_DIR "/../..";

const std::vector<const char*> kDocuments = {"README.md", "resources/readme_Eng.txt", "man/sortivo.1",
                                             "man/sortivo-cli.1"};

std::string Text(const char* path) {
    return test::ReadFile(kSourceRoot + "/" + path);
}

std::set<std::string> Matches(const std::string& text, const std::regex& pattern) {
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator();
         ++it) {
        found.insert(it->str());
    }
    return found;
}

// The switch names as the parser's usage block lists them, in lower case.
std::vector<std::string> SwitchNames() {
    COXCommandOptions options;
    AddStartSwitches(options);
    const std::string usage = options.FormatUsage("");
    std::vector<std::string> names;
    for (const std::string& line : Matches(usage, std::regex("-[A-Z]+\t"))) {
        std::string name = "/" + line.substr(1, line.size() - 2);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        names.push_back(name);
    }
    return names;
}

TEST(DocumentationTest, TagsAndPlaceholdersAreTheEngines) {
    const std::set<std::string> tags(kTargetFolderTags.begin(), kTargetFolderTags.end());
    const std::set<std::string> placeholders(kMediaTagPlaceholders.begin(), kMediaTagPlaceholders.end());
    for (const char* document : kDocuments) {
        SCOPED_TRACE(document);
        const std::string text = Text(document);
        for (const std::string& named : Matches(text, std::regex("%[a-z0-9]+%"))) {
            EXPECT_TRUE(tags.contains(named)) << named << " is not a tag";
        }
        for (const std::string& named : Matches(text, std::regex("\\{empty_[a-z0-9_]+\\}"))) {
            EXPECT_TRUE(placeholders.contains(named)) << named << " is not a placeholder";
        }
        for (const std::string& tag : tags) {
            EXPECT_NE(text.find(tag), std::string::npos) << tag << " is not described";
        }
    }
}

TEST(DocumentationTest, EverySwitchIsDescribed) {
    const std::vector<std::string> names = SwitchNames();
    ASSERT_EQ(names.size(), 3u);
    for (const char* document : kDocuments) {
        SCOPED_TRACE(document);
        const std::string text = Text(document);
        for (const std::string& name : names) {
            EXPECT_NE(text.find(name + " "), std::string::npos) << name << " is not described";
        }
    }
}

// The console's man page lists exactly the exit statuses the program uses.
TEST(DocumentationTest, ConsoleExitStatuses) {
    const std::string page = Text("man/sortivo-cli.1");
    const auto start = page.find(".SH EXIT STATUS\n");
    ASSERT_NE(start, std::string::npos);
    const std::string section = page.substr(start, page.find(".SH ", start + 1) - start);
    const std::set<std::string> listed = Matches(section, std::regex("\\.B [0-9]+\n"));
    std::set<std::string> expected;
    for (int status : {cli::ExitSuccess, cli::ExitFailed, cli::ExitUsage, cli::ExitCancelled}) {
        expected.insert(".B " + std::to_string(status) + "\n");
    }
    EXPECT_EQ(listed, expected);
}

// The console's man page and its --help name the same long options, and
// both manual pages carry the program's version.
TEST(DocumentationTest, ConsoleManPageAgreesWithHelp) {
    const std::string page = Text("man/sortivo-cli.1");
    std::string unescaped;
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (page.compare(i, 2, "\\-") == 0) {
            continue; // roff's "\-" is a plain hyphen
        }
        unescaped += page[i];
    }
    const std::regex option("--[a-z][a-z-]*");
    const std::set<std::string> inHelp = Matches(cli::ConsoleUsage(), option);
    EXPECT_TRUE(inHelp.contains("--export")) << testing::PrintToString(inHelp);
    EXPECT_EQ(Matches(unescaped, option), inHelp);
    for (const char* document : {"man/sortivo.1", "man/sortivo-cli.1"}) {
        EXPECT_NE(Text(document).find("\"Sortivo " + std::string(kVersionText) + "\""), std::string::npos)
            << document;
    }
}

} // namespace
} // namespace svo
