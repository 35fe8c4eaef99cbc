/*
 * Exercises the command-line layer. COXCommandLine splits raw text or an argument vector into
 * tokens, IsSwitchToken classifies tokens, and COXCommandOptions builds an abbreviation table,
 * orders its switches and parses tokens into switch arguments and leftover text. Parse errors
 * arrive as COXCommandLineException, whose text is the error line followed by the usage; the last
 * test checks how that text is cut when reported or copied. Most tests are tables of cases run
 * under SCOPED_TRACE, so a failing case names its input.
 */
#include "app/CommandLine.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/StartMode.h"
#include "engine/Prompt.h"

namespace svo {
namespace {

// Reads tokens by index up to GetTokenCount; indexes past the end are checked separately in the
// first test.
std::vector<std::string> Tokens(const COXCommandLine& line) {
    std::vector<std::string> tokens;
    for (int i = 0; i < line.GetTokenCount(); ++i) {
        tokens.push_back(line.GetToken(i));
    }
    return tokens;
}

TEST(CommandLineTest, TokenizesTextWithQuotes) {
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"/pdq C:\\Data", {"/pdq", "C:\\Data"}},
        {"/pdq=C:\\Data", {"/pdq", "C:\\Data"}},
        {" a  ==  b\r\nc\n", {"a", "b", "c"}},
        {"a\tb c", {"a\tb", "c"}},                                        // a tab does not split
        {"/pdm \"C:\\My Folder\"", {"/pdm", "C:\\My Folder"}},            // quote across a space
        {"/pdm \"C:\\My   Folder\" x", {"/pdm", "C:\\My   Folder", "x"}}, // inner spaces kept
        {"/pdm 'C:\\My Folder'", {"/pdm", "C:\\My Folder"}},              // single quotes alike
        {"\"abc\"def", {"abc"}},                 // after the closing quote is dropped
        {"\"a\"b\"c d", {"a\"b", "d"}},          // the last quote of the token closes
        {"\"\" x", {"", "x"}},                   // empty quoted token
        {"/pdm \"abc", {"/pdm", "abc "}},        // unterminated at the end: one space added
        {"\"abc def", {"abc def"}},              // unterminated, runs to the end
        {"\"abc \"\"def\" g", {"abc def", "g"}}, // quotes at the start of the rest are skipped
        {"\"a=b\"", {"a b"}},                    // the delimiter that ended the token is replaced
        {"x \"", {"x", " "}},                    // a lone quote at the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const COXCommandLine line{std::string_view(c.text)};
        EXPECT_EQ(Tokens(line), c.tokens);
        // Any index at or past the end gives the text |, not an error.
        EXPECT_EQ(line.GetToken(line.GetTokenCount()), "|");
        EXPECT_EQ(line.GetToken(line.GetTokenCount() + 5), "|");
    }
}

TEST(CommandLineTest, ArgumentsAreTokensAndSwitchesSplitAtEquals) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> tokens;
    };
    // An argument containing a space stays one token. Only an argument judged a switch is split at
    // its first '=', and a trailing '=' adds no empty argument.
    const Case cases[] = {
        {{}, {}},
        {{"/pdq", "/home/ann/My Folder"}, {"/pdq", "/home/ann/My Folder"}},
        {{"-pdq=/home/ann/In"}, {"-pdq", "/home/ann/In"}},
        {{"/pdq=/home/ann/In"}, {"/pdq", "/home/ann/In"}},
        {{"-pdq=a=b"}, {"-pdq", "a=b"}},
        {{"-pdq="}, {"-pdq"}},
        {{"/home/ann/a=b"}, {"/home/ann/a=b"}}, // a path keeps its '='
        {{"/tmp=x"}, {"/tmp=x"}},               // "/tmp" exists: not a switch
        {{"name=x"}, {"name=x"}},
        {{"\"quoted\""}, {"\"quoted\""}}, // the shell removed what quotes it wanted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        EXPECT_EQ(Tokens(COXCommandLine(std::span<const std::string>(c.arguments))), c.tokens);
    }
}

TEST(CommandLineTest, WhichTokensAreSwitches) {
    // As the cases show, a leading '-' always makes a switch. A leading '/' does not when it
    // stands alone, is followed by a space, or is taken as a path, like /tmp.
    const std::pair<const char*, bool> cases[] = {
        {"-pdq", true}, {"-", true},     {"-/x/y", true}, {"/pdq", true},       {"/p", true},
        {"/xyz", true}, {"/tmp", false}, {"/", false},    {"/home/ann", false}, {"/a b", false},
        {"pdq", false}, {"", false},     {"|", false},
    };
    for (const auto& [token, isSwitch] : cases) {
        EXPECT_EQ(IsSwitchToken(token), isSwitch) << token;
    }
}

// Lists each accepted word as WORD=SWITCH. The expected lists are sorted, so the test relies on
// GetAbbreviations iterating in word order.
std::vector<std::string> AcceptedWords(const COXCommandOptions& options) {
    std::vector<std::string> words;
    for (const auto& [word, index] : options.GetAbbreviations()) {
        words.push_back(word + "=" + options.GetDescriptors()[index].m_strSwitchName);
    }
    return words;
}

TEST(CommandLineTest, AbbreviationTable) {
    struct Switch {
        const char* name;
        const char* abbreviation;
    };
    struct Case {
        std::vector<Switch> switches;
        std::vector<std::string> words; // sorted
    };
    // Each unique prefix of a name is accepted. A prefix shared by several switches maps to one of
    // them only when that switch's name is a prefix of the others (P goes to PD, A to AB).
    // Otherwise it is dropped, like AB for ABC and ABD, or VE and VER for VERBOSE and VERSION. An
    // explicit abbreviation such as V is added as given.
    const Case cases[] = {
        {{{"pdq", ""}, {"pdm", ""}, {"pd", ""}}, {"P=PD", "PD=PD", "PDM=PDM", "PDQ=PDQ"}},
        {{{"abc", ""}, {"abd", ""}}, {"ABC=ABC", "ABD=ABD"}},
        {{{"abc", ""}}, {"A=ABC", "AB=ABC", "ABC=ABC"}},
        {{{"ab", ""}, {"abc", ""}}, {"A=AB", "AB=AB", "ABC=ABC"}},
        {{{"verbose", "v"}, {"version", ""}},
         {"V=VERBOSE", "VERB=VERBOSE", "VERBO=VERBOSE", "VERBOS=VERBOSE", "VERBOSE=VERBOSE", "VERS=VERSION",
          "VERSI=VERSION", "VERSIO=VERSION", "VERSION=VERSION"}},
    };
    for (const Case& c : cases) {
        COXCommandOptions options;
        for (const Switch& s : c.switches) {
            options.AddSwitch(s.name, 0, "", s.abbreviation);
        }
        (void)options.ParseTokens(COXCommandLine(std::string_view("")));
        EXPECT_EQ(AcceptedWords(options), c.words) << c.switches.front().name;
    }
}

TEST(CommandLineTest, SwitchesSortedLongestFirstLaterFirstAmongEqual) {
    COXCommandOptions options;
    AddStartSwitches(options);
    ASSERT_EQ(options.GetDescriptors().size(), 3u);
    // Names come back upper-cased, with both three-letter switches ahead of PD.
    EXPECT_EQ(options.GetDescriptors()[0].m_strSwitchName, "PDM");
    EXPECT_EQ(options.GetDescriptors()[1].m_strSwitchName, "PDQ");
    EXPECT_EQ(options.GetDescriptors()[2].m_strSwitchName, "PD");
}

// The start switches against whole command lines: the error line, or the
// switch found with its argument and the text of the other tokens.
TEST(CommandLineTest, ParsesStartSwitches) {
    // Follows every error line: a newline, then one line per switch in descriptor order.
    const std::string usage = "\n-PDM\t\tStarts with given folder and asks before proceed\n"
                              "-PDQ\t\tProcess given folder and exit\n"
                              "-PD\t\tStarts with given folder without proceeding\n";
    struct Case {
        const char* text;
        const char* error; // empty: parses
        const char* name;
        const char* argument;
        const char* rest;
    };
    // The rest holds each unused token followed by a space ("x z "). A switch at the end, a
    // following switch or a literal | counts as no argument, while /tmp, taken as a path, is one.
    // The repeat message names the token as typed, so /P after /pd reports P.
    const Case cases[] = {
        {"/pdq C:\\Data", "", "pdq", "C:\\Data", ""},
        {"-PDQ C:\\Data", "", "pdq", "C:\\Data", ""},
        {"/p C:\\Data", "", "pd", "C:\\Data", ""},
        {"/Pd C:\\Data", "", "pd", "C:\\Data", ""},
        {"/pdq=C:\\Data", "", "pdq", "C:\\Data", ""},
        {"x /pdm y z", "", "pdm", "y", "x z "},
        {"/pdq \"\"", "", "pdq", "", ""},
        {"C:\\Data /pdq", "PDQ requires an argument\r\n", "", "", ""},
        {"/p", "PD requires an argument\r\n", "", "", ""},
        {"/pdq /pdm", "PDQ requires an argument\r\n", "", "", ""},
        {"/pdq |", "PDQ requires an argument\r\n", "", "", ""},
        {"/pdq /tmp", "", "pdq", "/tmp", ""},
        {"/xyz C:\\Data", "XYZ is not a valid switch\r\n", "", "", ""},
        {"/pdx C:\\Data", "PDX is not a valid switch\r\n", "", "", ""},
        {"- a", " is not a valid switch\r\n", "", "", ""},
        {"/pdq a /p b /pdq c", "PDQ can only be specified once\r\n", "", "", ""},
        {"/pd a /P b", "P can only be specified once\r\n", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        COXCommandOptions options;
        AddStartSwitches(options);
        try {
            const std::string rest = options.ParseTokens(COXCommandLine(std::string_view(c.text)));
            EXPECT_STREQ(c.error, "");
            EXPECT_EQ(rest, c.rest);
            EXPECT_TRUE(options.IsSwitchSet(c.name));
            EXPECT_EQ(options.GetSwitchArgument(c.name), c.argument);
            // A name that is no switch reads as an empty argument.
            EXPECT_EQ(options.GetSwitchArgument(std::string(c.name) + "x"), "");
        } catch (const COXCommandLineException& e) {
            EXPECT_EQ(e.GetText(), c.error + usage);
        }
    }
}

TEST(CommandLineTest, RepeatsListsAndPairs) {
    COXCommandOptions options;
    options.AddSwitch("last", SwitchTakesArgument | SwitchRepeatable, "");
    options.AddSwitch("first", SwitchTakesArgument | SwitchRepeatable | SwitchKeepFirst, "");
    options.AddSwitch("inc", SwitchTakesArgument | SwitchRepeatable | SwitchArgumentList, "");
    options.AddSwitch("def", SwitchTakesArgument | SwitchRepeatable | SwitchArgumentPair, "");
    options.AddSwitch("quiet", 0, "");
    std::vector<std::string> unrecognized;
    const std::string rest = options.ParseTokens(
        COXCommandLine(std::string_view("-last 1 -last 2 -first a -first b -inc -x -inc y "
                                        "-def k v -def k2 v2 -quiet z")),
        &unrecognized);
    // A plain repeatable switch keeps its last argument; one with SwitchKeepFirst keeps its first.
    EXPECT_EQ(options.GetSwitchArgument("last"), "2");
    EXPECT_EQ(options.GetSwitchArgument("first"), "a");
    // A list switch takes the next token even when it looks like a switch, as with -x; a pair
    // switch takes two tokens as key and value.
    EXPECT_EQ(options.GetSwitchArguments("inc"), (std::vector<std::string>{"-x", "y"}));
    EXPECT_EQ(options.GetSwitchPairs("def"), (std::map<std::string, std::string>{{"k", "v"}, {"k2", "v2"}}));
    EXPECT_TRUE(options.IsSwitchSet("QUIET"));
    EXPECT_EQ(options.GetSwitchArgument("quiet"), "");
    EXPECT_FALSE(options.IsSwitchSet("q")); // queries take full names
    // The skipped repeat's argument is an ordinary token.
    EXPECT_EQ(rest, "b z ");
    EXPECT_EQ(unrecognized, (std::vector<std::string>{"b", "z"}));

    // QU abbreviates QUIET, which is not repeatable; "-def k" lacks the pair's second token.
    const std::pair<const char*, const char*> errors[] = {
        {"-quiet -qu", "QU can only be specified once\r\n"},
        {"-def k", "DEF requires 2 arguments\r\n"},
        {"-inc", "INC requires an argument\r\n"},
        {"-first a -def k v -last", "LAST requires an argument\r\n"},
    };
    for (const auto& [text, error] : errors) {
        try {
            (void)options.ParseTokens(COXCommandLine(std::string_view(text)));
            ADD_FAILURE() << text;
        } catch (const COXCommandLineException& e) {
            EXPECT_TRUE(e.GetText().starts_with(error)) << text;
        }
    }
    // Each parse starts afresh.
    (void)options.ParseTokens(COXCommandLine(std::string_view("-quiet")));
    // LAST, set to 2 by the first parse, is no longer reported.
    EXPECT_FALSE(options.IsSwitchSet("last"));
}

TEST(CommandLineTest, UsageShowsAbbreviations) {
    COXCommandOptions options;
    options.AddSwitch("verbose", 0, "Says more", "v");
    // Each usage line is -NAME, a tab, the abbreviation in parentheses, a tab and the description.
    // An exception built from bare text returns that text unchanged.
    EXPECT_EQ(options.FormatUsage("Error"), "Error\n-VERBOSE\t(-V)\tSays more\n");
    EXPECT_EQ(COXCommandLineException("plain").GetText(), "plain");
}

// Records every message and answers Ok, so Report can be checked without a window.
class RecordingPrompter : public IPrompter {
public:
    Answer Ask(const Message& message) override {
        messages.push_back(message);
        return Answer::Ok;
    }
    std::vector<Message> messages;
};

TEST(CommandLineTest, ExceptionTextIsCutAtCharacters) {
    // 509 one-byte characters and three two-byte ones make 515 bytes, 512 characters.
    std::string text(509, 'a');
    text += "\xC3\xA9\xC3\xA9\xC3\xA9"; // é three times: characters 510..512
    const COXCommandLineException error(text);

    RecordingPrompter prompter;
    error.Report(prompter);
    ASSERT_EQ(prompter.messages.size(), 1u);
    // Report drops the third é, leaving 511 characters in 513 bytes that end on a whole character.
    EXPECT_EQ(prompter.messages[0].text, std::string(509, 'a') + "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(prompter.messages[0].buttons, Buttons::Ok);
    EXPECT_EQ(prompter.messages[0].icon, Icon::Warning);

    char buffer[512];
    EXPECT_EQ(error.CopyMessageText(buffer, 511), 509u); // 510 bytes free: no half character
    EXPECT_EQ(std::string(buffer), std::string(509, 'a'));
    // 512 bytes leave 511 before the terminator, exactly room for 509 + 2, so the first é fits and
    // 511 comes back.
    EXPECT_EQ(error.CopyMessageText(buffer, 512), 511u);
    EXPECT_EQ(error.CopyMessageText(buffer, 0), 0u);
}

} // namespace
} // namespace svo
