/*
 * Splits a command line into tokens and parses them against a table of switch descriptors. Both
 * COXCommandLine constructors append kEndMarker, so the parser may read past the last token
 * without a range check. COXCommandOptions holds the descriptors added by AddSwitch. ParseTokens
 * clears earlier values, rebuilds the abbreviation table, then fills m_mapValues keyed by
 * upper-case switch name for the getters to read. Errors leave ParseTokens as
 * COXCommandLineException, whose message ends with the usage text.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "engine/Prompt.h"
#include "platform/File.h"
#include "platform/Text.h"

namespace svo {

namespace {

// '=' is a delimiter, so "-name=value" splits into two tokens; a tab is not one and stays inside a
// token.
constexpr std::string_view kDelimiters = " =\r\n";

bool IsDelimiter(char c) {
    return kDelimiters.find(c) != std::string_view::npos;
}

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

// The first format's "%s" replaced by the value.
std::string FormatLine(std::string_view format, std::string_view value) {
    // Only the first "%s" is replaced, and the inserted value is not scanned again.
    std::string out(format);
    const auto at = out.find("%s");
    if (at != std::string::npos) {
        out.replace(at, 2, value);
    }
    return out;
}

// The longest prefix of text that holds at most maxChars whole characters
// and fits in maxBytes.
std::size_t PrefixLength(std::string_view text, std::size_t maxChars, std::size_t maxBytes) {
    // A character whose end would pass maxBytes stops the walk, so the prefix ends on a boundary
    // as DecodeChar measures it: one ASCII byte followed by a two-byte character, with maxBytes 2,
    // gives 1.
    std::size_t pos = 0;
    for (std::size_t chars = 0; chars < maxChars && pos < text.size(); ++chars) {
        const std::size_t next = pos + text::DecodeChar(text, pos).length;
        if (next > maxBytes) {
            break;
        }
        pos = next;
    }
    return pos;
}

} // namespace

// A '-' token is always a switch. A '/' token is one only when the rest holds no slash or
// whitespace and the whole token names no existing path, so "/usr/bin" and an existing "/tmp" stay
// arguments.
bool IsSwitchToken(std::string_view token) {
    if (token.empty()) {
        return false;
    }
    if (token[0] == '-') {
        return true;
    }
    if (token[0] != '/') {
        return false;
    }
    const std::string_view word = token.substr(1);
    if (word.find_first_of("/ \t\r\n") != std::string_view::npos) {
        return false;
    }
    return !platform::PathExists(std::string(token));
}

COXCommandLine::COXCommandLine(std::string_view text) {
    std::size_t pos = 0;
    const std::size_t size = text.size();
    for (;;) {
        while (pos < size && IsDelimiter(text[pos])) {
            ++pos;
        }
        if (pos >= size) {
            break;
        }
        std::size_t end = pos;
        while (end < size && !IsDelimiter(text[end])) {
            ++end;
        }
        const std::string_view token = text.substr(pos, end - pos);
        if (!IsQuote(token[0])) {
            m_aTokens.emplace_back(token);
            pos = end;
            continue;
        }
        const char quote = token[0];
        const std::size_t last = token.rfind(quote);
        if (last > 0) {
            // Closed within the token: whatever follows the last quote is dropped.
            m_aTokens.emplace_back(token.substr(1, last - 1));
            pos = end;
            continue;
        }
        // Open quote: the value runs on, past the delimiter that ended the
        // token, to the next quote character.
        std::string value(token.substr(1));
        // The delimiter that ended the token becomes one space, whatever it was: "my=file" opened
        // with a quote gives my file, and "my file" x gives my file and x.
        value += ' ';
        pos = end < size ? end + 1 : size;
        // Quote characters right after that delimiter are skipped instead of closing the value;
        // either quote character closes it, and with none left the value runs to the end.
        while (pos < size && IsQuote(text[pos])) {
            ++pos;
        }
        if (pos < size) {
            std::size_t close = pos;
            while (close < size && !IsQuote(text[close])) {
                ++close;
            }
            value.append(text.substr(pos, close - pos));
            pos = close < size ? close + 1 : size;
        }
        m_aTokens.push_back(std::move(value));
    }
    // GetToken returns this last entry for any index past the end.
    m_aTokens.emplace_back(kEndMarker);
}

// Arguments arrive already split, so quotes and spaces are kept. Only a switch part before the
// first '=' splits off: "-name=" gives the switch alone, and "x=y" stays one token.
COXCommandLine::COXCommandLine(std::span<const std::string> arguments) {
    for (const std::string& argument : arguments) {
        const auto equals = argument.find('=');
        if (equals != std::string::npos && IsSwitchToken(std::string_view(argument).substr(0, equals))) {
            m_aTokens.push_back(argument.substr(0, equals));
            if (equals + 1 < argument.size()) {
                m_aTokens.push_back(argument.substr(equals + 1));
            }
        } else {
            m_aTokens.push_back(argument);
        }
    }
    m_aTokens.emplace_back(kEndMarker);
}

// Any index outside the counted tokens, negative ones included, yields the end marker, so readers
// may look one or two tokens past a switch.
const std::string& COXCommandLine::GetToken(int index) const {
    if (index < 0 || index >= GetTokenCount()) {
        return m_aTokens.back();
    }
    return m_aTokens[static_cast<std::size_t>(index)];
}

// Names are stored upper-cased, matching the upper-cased words that ParseTokens looks up, so
// switches match in any letter case.
COXCommandOptionDesc::COXCommandOptionDesc(std::string_view name, int flags, std::string_view description,
                                           std::string_view abbreviation)
    : m_strSwitchName(text::AsciiUpper(name)), m_nSwitchFlags(flags), m_strSwitchDescription(description),
      m_strSwitchAbbreviation(text::AsciiUpper(abbreviation)) {}

COXCommandLineException::COXCommandLineException(std::string_view message, const COXCommandOptions* options)
    : m_strMessage(options ? options->FormatUsage(message) : std::string(message)) {}

// Copies at most size - 1 bytes, cut to whole characters, and always terminates; size 1 writes
// only the NUL and returns 0.
std::size_t COXCommandLineException::CopyMessageText(char* buffer, std::size_t size) const {
    if (!buffer || size == 0) {
        return 0;
    }
    const std::size_t length = PrefixLength(m_strMessage, m_strMessage.size(), size - 1);
    std::memcpy(buffer, m_strMessage.data(), length);
    buffer[length] = '\0';
    return length;
}

void COXCommandLineException::Report(IPrompter& prompter) const {
    // The box shows what fits a 512-character buffer.
    const std::size_t length = PrefixLength(m_strMessage, 511, m_strMessage.size());
    prompter.Ask({m_strMessage.substr(0, length), Buttons::Ok, Icon::Warning});
}

void COXCommandOptions::AddSwitch(std::string_view name, int flags, std::string_view description,
                                  std::string_view abbreviation) {
    COXCommandOptionDesc desc(name, flags, description, abbreviation);
    // New descriptors go before the first one whose name is no longer, which keeps the longest
    // names first and puts a new descriptor ahead of older ones of equal length.
    const auto before = std::find_if(m_aDescriptors.begin(), m_aDescriptors.end(), [&](const auto& d) {
        return d.m_strSwitchName.size() <= desc.m_strSwitchName.size();
    });
    m_aDescriptors.insert(before, std::move(desc));
}

void COXCommandOptions::ClearValues() {
    m_mapValues.clear();
    m_mapAbbreviations.clear();
}

void COXCommandOptions::BuildAbbreviationTable() {
    struct Entry {
        std::string word;
        std::size_t descriptor;
    };
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < m_aDescriptors.size(); ++i) {
        entries.push_back({m_aDescriptors[i].m_strSwitchName, i});
        if (!m_aDescriptors[i].m_strSwitchAbbreviation.empty()) {
            entries.push_back({m_aDescriptors[i].m_strSwitchAbbreviation, i});
        }
    }
    // Every shorter form of a word selects its switch unless a later word
    // shares it; entries appended here are walked as well.
    std::set<std::string> ambiguous;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& word = entries[i].word;
        if (word.size() <= 1) {
            continue;
        }
        std::string prefix = word.substr(0, word.size() - 1);
        // Generated prefixes are entries too: with LIST and LOAD, LIS, LI, LOA and LO are added,
        // while L is shared by LI and LO and selects neither.
        const bool shared = ambiguous.contains(prefix) ||
                            std::any_of(entries.begin() + static_cast<std::ptrdiff_t>(i) + 1, entries.end(),
                                        [&](const Entry& later) { return later.word.starts_with(prefix); });
        if (shared) {
            ambiguous.insert(std::move(prefix));
        } else {
            entries.push_back({std::move(prefix), entries[i].descriptor});
        }
    }
    for (const Entry& entry : entries) {
        m_mapAbbreviations[entry.word] = entry.descriptor;
    }
}

// Always throws, so callers continue as if the check passed.
void COXCommandOptions::Fail(std::string_view format, std::string_view value) const {
    throw COXCommandLineException(FormatLine(format, value), this);
}

std::string COXCommandOptions::ParseTokens(const COXCommandLine& line,
                                           std::vector<std::string>* unrecognized) {
    // Rebuilding on each parse picks up switches added since and keeps descriptor indexes matching
    // the current order.
    ClearValues();
    BuildAbbreviationTable();
    std::string rest;
    const int count = line.GetTokenCount();
    int i = 0;
    while (i < count) {
        const std::string& token = line.GetToken(i);
        if (!IsSwitchToken(token)) {
            rest += token;
            rest += ' ';
            if (unrecognized) {
                unrecognized->push_back(token);
            }
            ++i;
            continue;
        }
        // The word after '-' or '/' is looked up in upper case by full name, abbreviation or
        // unshared prefix.
        const std::string word = text::AsciiUpper(std::string_view(token).substr(1));
        const auto found = m_mapAbbreviations.find(word);
        if (found == m_mapAbbreviations.end()) {
            Fail("%s is not a valid switch\r\n", word);
        }
        const COXCommandOptionDesc& desc = m_aDescriptors[found->second];
        const int flags = desc.m_nSwitchFlags;
        const auto existing = m_mapValues.find(desc.m_strSwitchName);
        // A repeat of a keep-first switch passes over only the switch token and keeps the earlier
        // value.
        if (existing != m_mapValues.end()) {
            if (!(flags & SwitchRepeatable)) {
                Fail("%s can only be specified once\r\n", word);
            }
            if (flags & SwitchKeepFirst) {
                ++i;
                continue;
            }
        }
        if (!(flags & SwitchTakesArgument)) {
            // A flag stores an empty list, so IsSwitchSet reports it while GetSwitchArguments
            // gives nothing.
            m_mapValues[desc.m_strSwitchName] = std::vector<std::string>{};
            ++i;
        } else if (flags & SwitchArgumentPair) {
            // Both arguments must be counted tokens: with 3 tokens, a pair switch at 0 takes
            // tokens 1 and 2, but at 1 it fails. Arguments are taken as they are, even when they
            // look like switches.
            if (i + 2 > count - 1) {
                Fail("%s requires 2 arguments\r\n", desc.m_strSwitchName);
            }
            ValueHolder& holder = m_mapValues[desc.m_strSwitchName];
            if (!std::holds_alternative<std::map<std::string, std::string>>(holder)) {
                holder = std::map<std::string, std::string>{};
            }
            std::get<std::map<std::string, std::string>>(holder)[line.GetToken(i + 1)] = line.GetToken(i + 2);
            i += 3;
        } else if (flags & SwitchArgumentList) {
            if (i + 1 > count - 1) {
                Fail("%s requires an argument\r\n", desc.m_strSwitchName);
            }
            ValueHolder& holder = m_mapValues[desc.m_strSwitchName];
            if (!std::holds_alternative<std::vector<std::string>>(holder)) {
                holder = std::vector<std::string>{};
            }
            std::get<std::vector<std::string>>(holder).push_back(line.GetToken(i + 1));
            i += 2;
        } else {
            const std::string& argument = line.GetToken(i + 1);
            // A missing argument shows up as the end marker. A later repeat replaces the value.
            if (argument == COXCommandLine::kEndMarker || IsSwitchToken(argument)) {
                Fail("%s requires an argument\r\n", desc.m_strSwitchName);
            }
            m_mapValues[desc.m_strSwitchName] = std::vector<std::string>{argument};
            i += 2;
        }
    }
    return rest;
}

const COXCommandOptions::ValueHolder* COXCommandOptions::FindValue(std::string_view name) const {
    const auto found = m_mapValues.find(text::AsciiUpper(name));
    return found == m_mapValues.end() ? nullptr : &found->second;
}

bool COXCommandOptions::IsSwitchSet(std::string_view name) const {
    return FindValue(name) != nullptr;
}

// Returns the first argument, or an empty string for an unset switch, a flag or a pair switch.
std::string COXCommandOptions::GetSwitchArgument(std::string_view name) const {
    const auto arguments = GetSwitchArguments(name);
    return arguments.empty() ? std::string() : arguments.front();
}

std::vector<std::string> COXCommandOptions::GetSwitchArguments(std::string_view name) const {
    const ValueHolder* holder = FindValue(name);
    if (const auto* list = holder ? std::get_if<std::vector<std::string>>(holder) : nullptr) {
        return *list;
    }
    return {};
}

std::map<std::string, std::string> COXCommandOptions::GetSwitchPairs(std::string_view name) const {
    const ValueHolder* holder = FindValue(name);
    if (const auto* pairs = holder ? std::get_if<std::map<std::string, std::string>>(holder) : nullptr) {
        return *pairs;
    }
    return {};
}

// Each descriptor adds a line "-NAME, tab, (-ABBR), tab, description", where the bracket part
// appears only with an abbreviation.
std::string COXCommandOptions::FormatUsage(std::string_view message) const {
    std::string usage(message);
    usage += '\n';
    for (const COXCommandOptionDesc& desc : m_aDescriptors) {
        usage += '-';
        usage += desc.m_strSwitchName;
        usage += '\t';
        if (!desc.m_strSwitchAbbreviation.empty()) {
            usage += "(-" + desc.m_strSwitchAbbreviation + ")";
        }
        usage += '\t';
        usage += desc.m_strSwitchDescription;
        usage += '\n';
    }
    return usage;
}

} // namespace svo
