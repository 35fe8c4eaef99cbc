#pragma once

// A small command-line library: a tokenizer that honours quotes, switch
// descriptions with abbreviations, a parser and its error.

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace svo {

class IPrompter;

// How a switch takes its arguments; flags combine.
enum CommandSwitchFlags : int {
    SwitchTakesArgument = 0x01,
    SwitchRepeatable = 0x02,
    SwitchKeepFirst = 0x04,    // with SwitchRepeatable: a repeat is skipped
    SwitchArgumentList = 0x10, // with SwitchTakesArgument: each occurrence adds one
    SwitchArgumentPair = 0x20, // with SwitchTakesArgument: key and value per occurrence
};

// Whether a token is a switch. A '-' always starts one. A '/' starts one only
// when the token is a single word without a further '/' that names nothing on
// disk: "/pdq" is a switch, "/home/ann" and "/tmp" are paths.
[[nodiscard]] bool IsSwitchToken(std::string_view token);

// The tokens of a command line, followed by the end marker "|" (not counted).
class COXCommandLine {
public:
    static constexpr std::string_view kEndMarker = "|";

    // Splits one command-line text at spaces, '=', CR and LF (not at tabs).
    // A token that starts with a double or single quote runs to that quote
    // again, also across delimiters.
    explicit COXCommandLine(std::string_view text);

    // The program's arguments, already split by the shell: one token each,
    // except that a switch carries its value after the first '='
    // ("-pdq=DIR" is "-pdq" and "DIR").
    explicit COXCommandLine(std::span<const std::string> arguments);

    [[nodiscard]] int GetTokenCount() const { return static_cast<int>(m_aTokens.size()) - 1; }
    // Token i; the end marker for i equal to the count (and beyond).
    [[nodiscard]] const std::string& GetToken(int index) const;

private:
    std::vector<std::string> m_aTokens; // ends with the end marker
};

// One registered switch.
class COXCommandOptionDesc {
public:
    COXCommandOptionDesc(std::string_view name, int flags, std::string_view description,
                         std::string_view abbreviation);

    bool operator==(const COXCommandOptionDesc&) const = default;

    std::string m_strSwitchName; // upper case
    int m_nSwitchFlags = 0;
    std::string m_strSwitchDescription;
    std::string m_strSwitchAbbreviation; // upper case; empty when none
};

class COXCommandOptions;

// A command line the parser rejected: the error line followed by the usage
// block of the options it was checked against.
class COXCommandLineException {
public:
    explicit COXCommandLineException(std::string_view message, const COXCommandOptions* options = nullptr);

    [[nodiscard]] const std::string& GetText() const { return m_strMessage; }
    // Copies the text into a buffer of the given size in bytes, cut at a
    // character boundary and terminated; returns the number of bytes copied.
    std::size_t CopyMessageText(char* buffer, std::size_t size) const;
    // Shows the text, at most 511 characters of it, in an OK box with the
    // exclamation icon.
    void Report(IPrompter& prompter) const;

private:
    std::string m_strMessage;
};

// The registered switches and the result of the last parse.
class COXCommandOptions {
public:
    // Registers a switch; longer names are tried first, and among names of
    // equal length the one added later comes first.
    void AddSwitch(std::string_view name, int flags, std::string_view description,
                   std::string_view abbreviation = {});

    // Parses the tokens; returns those that are no switch or switch argument,
    // each followed by one space, and also appends them to the list when one
    // is given. Throws COXCommandLineException on an unknown, repeated or
    // incomplete switch.
    std::string ParseTokens(const COXCommandLine& line, std::vector<std::string>* unrecognized = nullptr);

    // Queries of the last parse, by full switch name (any case).
    [[nodiscard]] bool IsSwitchSet(std::string_view name) const;
    // The first argument; empty when the switch is missing or takes none.
    [[nodiscard]] std::string GetSwitchArgument(std::string_view name) const;
    // Every argument of a list switch, in order.
    [[nodiscard]] std::vector<std::string> GetSwitchArguments(std::string_view name) const;
    // The key/value pairs of a pair switch.
    [[nodiscard]] std::map<std::string, std::string> GetSwitchPairs(std::string_view name) const;

    // The message, a line feed, then one line per switch.
    [[nodiscard]] std::string FormatUsage(std::string_view message) const;

    [[nodiscard]] const std::vector<COXCommandOptionDesc>& GetDescriptors() const { return m_aDescriptors; }
    // Every word the last parse accepted, with the switch it selects.
    [[nodiscard]] const std::map<std::string, std::size_t>& GetAbbreviations() const {
        return m_mapAbbreviations;
    }

private:
    using ValueHolder = std::variant<std::vector<std::string>, std::map<std::string, std::string>>;

    void ClearValues();
    void BuildAbbreviationTable();
    [[noreturn]] void Fail(std::string_view format, std::string_view value) const;
    [[nodiscard]] const ValueHolder* FindValue(std::string_view name) const;

    std::vector<COXCommandOptionDesc> m_aDescriptors;
    std::map<std::string, std::size_t> m_mapAbbreviations; // word -> descriptor index
    std::map<std::string, ValueHolder> m_mapValues;        // switch name -> arguments
};

} // namespace svo
