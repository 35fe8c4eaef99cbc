/*
 * Turns the options and their categories into TOML text and back, with toml++ doing the parsing
 * and the formatting of values. Writing goes through a Writer that appends "key = value" lines to
 * one string. Reading uses one TableReader per table, which records every key it is asked for so
 * that any key left over can be refused. Every problem found in this file is thrown as a Refusal
 * with a line and a message, and the public functions turn it into a ConfigTextError. Import reads
 * into a copy of the options and assigns it back only after the whole text and every category have
 * passed.
 */
#include "config/ConfigText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <sstream>
#include <toml++/toml.h>
#include <utility>
#include <vector>

#include "engine/CategoryCheck.h"
#include "engine/PrintablePath.h"
#include "platform/File.h"
#include "platform/StringTable.h"
#include "platform/Text.h"

namespace svo {

namespace {

// A name's position is the number stored in the options, and both writer and reader map through
// these arrays, so reordering them changes what existing files mean. For example, date format 0 is
// "DD-MM-YYYY", which FormatDateByOption renders with %d-%m-%Y.
constexpr std::array<std::string_view, 3> kDateFormats = {"DD-MM-YYYY", "MM-DD-YYYY", "YYYY-MM-DD"};
constexpr std::array<std::string_view, 3> kConnections = {"direct", "system", "proxy"};
// Action numbers are copy = 0, move = 1 and delete = 2.
constexpr std::array<std::string_view, 3> kActions = {"copy", "move", "delete"};
constexpr std::string_view kFilterWildcards = "wildcards";
constexpr std::string_view kFilterRegExp = "regex";
// Icons are read back only as 0 to 15, but the writer puts out whatever number is stored.
constexpr std::int32_t kIconCount = 16;

// Thrown inside this file only, to leave a half-read text at once.
struct Refusal {
    // This is 0 for refusals raised while writing, and ConfigTextError::Text then leaves the line
    // out.
    int line;
    std::string message;
};

// toml++ counts source lines from 1, as ConfigTextError's line does.
int LineOf(const toml::node& node) {
    return static_cast<int>(node.source().begin.line);
}

// ---- writing

// One value as toml++ writes it, on one line: strings as literal strings
// where they can be (regular expressions keep their backslashes as typed).
template <typename Node>
std::string Format(const Node& node) {
    std::ostringstream out;
    out << toml::toml_formatter(node, toml::format_flags::allow_literal_strings |
                                          toml::format_flags::allow_unicode_strings);
    return out.str();
}

// Appends to the caller's string, which must outlive the writer. No value is escaped by hand:
// every value passes through Format.
class Writer {
public:
    explicit Writer(std::string& text) : m_text(text) {}

    void Line(std::string_view line) {
        m_text += line;
        m_text += '\n';
    }
    // Keys are the fixed bare names of this format; values go through toml++.
    void Bool(std::string_view key, std::int32_t flag) { Value(key, toml::value<bool>(flag != 0)); }
    void Int(std::string_view key, std::int32_t number) {
        Value(key, toml::value<std::int64_t>(static_cast<std::int64_t>(number)));
    }
    void String(std::string_view key, const std::string& text) {
        // Checked before toml++ sees the text. The line is 0 because the bad bytes are in the
        // options, not in a file, and ExportConfigText puts the category number in front when the
        // text belongs to a category.
        if (!text::IsValidUtf8(text)) {
            throw Refusal{0, "\"" + std::string(key) +
                                 "\" holds bytes that are no UTF-8 text, which TOML cannot hold"};
        }
        Value(key, toml::value<std::string>(text));
    }
    // A named choice, or the number itself when it names none (only a
    // damaged file holds such values; reading them back refuses them).
    template <std::size_t N>
    void Choice(std::string_view key, std::int32_t index, const std::array<std::string_view, N>& names) {
        // For example, action 1 writes action = "move". Action -1 writes action = -1, which
        // TableReader::Choice refuses on import because it is not a string.
        if (index >= 0 && static_cast<std::size_t>(index) < N) {
            Value(key, toml::value<std::string>(std::string(names[static_cast<std::size_t>(index)])));
        } else {
            Int(key, index);
        }
    }
    // A masks text as a list when the list gives it back exactly (single
    // spaces between masks), else as the text itself.
    void Masks(std::string_view key, const std::string& masks) {
        // The list form reads back through TableReader::Masks, which joins with single spaces. It
        // is used only when splitting and rejoining with single spaces reproduces the text
        // exactly, so the list gives back the same bytes.
        const std::vector<std::string> list = SplitMasks(masks);
        std::string joined;
        toml::array array;
        for (const std::string& mask : list) {
            joined += (joined.empty() ? "" : " ") + mask;
            array.push_back(mask);
        }
        // Any other text goes out as a plain string so that it reads back unchanged. A text that
        // is not UTF-8 also goes to String, which refuses it instead of writing it.
        if (joined != masks || !text::IsValidUtf8(masks)) {
            String(key, masks);
            return;
        }
        Value(key, array);
    }
    template <typename Node>
    void Value(std::string_view key, const Node& node) {
        // The key is written bare, so it must be a valid TOML bare key; every caller passes a
        // fixed name.
        m_text += key;
        m_text += " = ";
        m_text += Format(node);
        m_text += '\n';
    }

private:
    std::string& m_text;
};

// Each category opens its own [[category]] table after a blank line, and its keys follow in this
// order.
void WriteCategory(Writer& out, const CCategory& category) {
    out.Line("");
    out.Line("[[category]]");
    out.String("name", category.m_strName);
    out.Bool("enabled", category.m_bEnabled);
    out.Choice("action", category.m_nAction, kActions);
    out.String("target", category.m_strTargetFolder);
    // For example, a wildcard category with masks "*.jpg" and no regex text writes only wildcards.
    // If it also keeps a regex text, both lists are written together with filter = "wildcards",
    // because ReadCategory refuses a table that holds both lists and no filter key.
    const bool regExp = category.UsesRegExp();
    const std::string& inactive = regExp ? category.m_strMasks : category.m_strRegExpMasks;
    // The text of the other filter type stays in the record; it is written
    // only when it holds something, and then the filter must be named.
    if (!inactive.empty()) {
        out.Value("filter", toml::value<std::string>(std::string(regExp ? kFilterRegExp : kFilterWildcards)));
    }
    // The active filter's list is always written, even when empty; the inactive one is written
    // only when it holds text.
    if (!regExp || !category.m_strMasks.empty()) {
        out.Masks("wildcards", category.m_strMasks);
    }
    if (regExp || !category.m_strRegExpMasks.empty()) {
        out.Masks("regex", category.m_strRegExpMasks);
    }
    out.Int("icon", category.m_nIcon);
    // When the key is absent, an import leaves extra at the category's default.
    if (!category.m_strExtra.empty()) {
        out.String("extra", category.m_strExtra);
    }
}

// ---- reading

// The keys of one table, each taken once; what is left over is unknown.
class TableReader {
public:
    // The reader keeps a reference to the table, which must outlive it. The views in m_used point
    // at the callers' key strings, and every caller here passes a literal.
    TableReader(const toml::table& table, std::string where) : m_table(table), m_where(std::move(where)) {}

    // The key is recorded before the lookup, so an absent key counts as used too. That does no
    // harm, because RefuseUnknownKeys walks only the keys the table holds.
    [[nodiscard]] const toml::node* Find(std::string_view key) {
        m_used.emplace_back(key);
        return m_table.get(key);
    }
    // The line of a key that is there, else of the table.
    [[nodiscard]] int LineOfKey(std::string_view key) const {
        const toml::node* node = m_table.get(key);
        return node ? LineOf(*node) : LineOf(m_table);
    }

    // When the key is absent, each reader returns false and leaves its target unchanged, so an
    // import overwrites only what the file names. A key that is present but of the wrong type or
    // out of range throws.
    bool Bool(std::string_view key, std::int32_t& flag) {
        const toml::node* node = Find(key);
        if (!node) {
            return false;
        }
        if (!node->is_boolean()) {
            throw Refusal{LineOf(*node), Quoted(key) + " must be true or false"};
        }
        flag = node->as_boolean()->get() ? 1 : 0;
        return true;
    }
    // For example, update_interval_days = 400 against 1 to 365 is refused with "...from 1 to 365,
    // not 400". A float such as 7.0 is refused as not an integer. The range also keeps the cast to
    // 32 bits lossless.
    bool Int(std::string_view key, std::int32_t& number, std::int64_t lowest, std::int64_t highest) {
        const toml::node* node = Find(key);
        if (!node) {
            return false;
        }
        const std::string range =
            "a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest);
        if (!node->is_integer()) {
            throw Refusal{LineOf(*node), Quoted(key) + " must be " + range};
        }
        const std::int64_t value = node->as_integer()->get();
        if (value < lowest || value > highest) {
            throw Refusal{LineOf(*node),
                          Quoted(key) + " must be " + range + ", not " + std::to_string(value)};
        }
        number = static_cast<std::int32_t>(value);
        return true;
    }
    bool String(std::string_view key, std::string& text) {
        const toml::node* node = Find(key);
        if (!node) {
            return false;
        }
        text = TextOf(key, *node);
        return true;
    }
    template <std::size_t N>
    bool Choice(std::string_view key, std::int32_t& index, const std::array<std::string_view, N>& names) {
        const toml::node* node = Find(key);
        if (!node) {
            return false;
        }
        // For three names this builds "copy", "move" or "delete"; for two names it builds
        // "wildcards" or "regex".
        std::string list;
        for (std::size_t i = 0; i < N; ++i) {
            list += (i == 0 ? "\"" : i + 1 == N ? " or \"" : ", \"") + std::string(names[i]) + "\"";
        }
        if (!node->is_string()) {
            throw Refusal{LineOf(*node), Quoted(key) + " must be " + list};
        }
        const std::string& value = node->as_string()->get();
        // Names match exactly and case-sensitively.
        for (std::size_t i = 0; i < N; ++i) {
            if (value == names[i]) {
                index = static_cast<std::int32_t>(i);
                return true;
            }
        }
        throw Refusal{LineOf(*node), "unknown " + std::string(key) + " \"" + value + "\": use " + list};
    }
    // A list of masks, or a masks text as it stands.
    bool Masks(std::string_view key, std::string& masks) {
        const toml::node* node = Find(key);
        if (!node) {
            return false;
        }
        if (node->is_string()) {
            masks = TextOf(key, *node);
            return true;
        }
        const toml::array* array = node->as_array();
        if (!array) {
            throw Refusal{LineOf(*node),
                          Quoted(key) + " must be a list of masks, like [\"*.jpg\", \"*.png\"]"};
        }
        masks.clear();
        for (const toml::node& element : *array) {
            if (!element.is_string()) {
                throw Refusal{LineOf(element), "each mask in " + Quoted(key) + " must be a string"};
            }
            const std::string mask = TextOf(key, element);
            if (mask.empty()) {
                throw Refusal{LineOf(element), "a mask in " + Quoted(key) + " is empty"};
            }
            if (mask.find(' ') != std::string::npos) {
                throw Refusal{LineOf(element),
                              "the mask \"" + mask +
                                  "\" holds a space, which separates masks: a mask cannot hold one"};
            }
            masks += (masks.empty() ? "" : " ") + mask;
        }
        return true;
    }

    // Refuses the first key that was never asked for.
    void RefuseUnknownKeys() const {
        for (const auto& [key, node] : m_table) {
            if (std::find(m_used.begin(), m_used.end(), key.str()) == m_used.end()) {
                throw Refusal{static_cast<int>(key.source().begin.line),
                              "unknown key \"" + std::string(key.str()) + "\" in " + m_where};
            }
        }
    }

private:
    static std::string Quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

    // Shared by String and Masks, so both plain strings and list elements are refused for a NUL.
    static std::string TextOf(std::string_view key, const toml::node& node) {
        if (!node.is_string()) {
            throw Refusal{LineOf(node), Quoted(key) + " must be a string"};
        }
        const std::string& text = node.as_string()->get();
        // No name or path holds one, and the system would cut it there.
        if (text.find('\0') != std::string::npos) {
            throw Refusal{LineOf(node), Quoted(key) + " holds a NUL character"};
        }
        return text;
    }

    const toml::table& m_table;
    std::string m_where;
    std::vector<std::string_view> m_used;
};

// Keys the file leaves out keep the values of the options copy passed in. proxy_password is read
// whenever it is present, although the export writes it only when asked.
void ReadOptions(const toml::table& table, COptions& options) {
    TableReader in(table, "[options]");
    in.Bool("subfolders", options.m_bSubfolders);
    in.Bool("keep_structure", options.m_bKeepStructure);
    in.Bool("overwrite", options.m_bOverwrite);
    in.Bool("recycle_bin", options.m_bRecycleBin);
    in.Choice("date_format", options.m_nDateFormat, kDateFormats);
    in.Bool("logging", options.m_bLogging);
    in.Int("log_limit_kb", options.m_nLogLimitKB, std::numeric_limits<std::int32_t>::min(),
           std::numeric_limits<std::int32_t>::max());
    in.Choice("connection", options.m_nConnectionType, kConnections);
    in.String("proxy_address", options.m_strProxyAddress);
    in.String("proxy_port", options.m_strProxyPort);
    in.Bool("proxy_authentication", options.m_bUseAuthentication);
    in.String("proxy_login", options.m_strLogin);
    in.String("proxy_password", options.m_strPassword);
    in.Bool("update_check", options.m_bScheduleUpdates);
    in.Int("update_interval_days", options.m_nUpdateIntervalDays, 1, 365);
    in.RefuseUnknownKeys();
}

CCategory ReadCategory(const toml::table& table) {
    TableReader in(table, "[[category]]");
    CCategory category;
    in.String("name", category.m_strName);
    in.Bool("enabled", category.m_bEnabled);
    // Without an action the editor's own message says what is missing.
    category.m_nAction = -1;
    in.Choice("action", category.m_nAction, kActions);
    in.String("target", category.m_strTargetFolder);
    // Example: with only regex given, the filter starts as FilterRegExp; with only wildcards, or
    // with neither, it starts as FilterWildcards. With both, the filter key must decide.
    const bool wildcards = in.Masks("wildcards", category.m_strMasks);
    const bool regExp = in.Masks("regex", category.m_strRegExpMasks);
    std::int32_t filter = regExp && !wildcards ? FilterRegExp : FilterWildcards;
    constexpr std::array<std::string_view, 2> kFilters = {kFilterWildcards, kFilterRegExp};
    // Choice comes first in the condition, so the filter key is read and marked used in every
    // case.
    if (!in.Choice("filter", filter, kFilters) && wildcards && regExp) {
        throw Refusal{LineOf(table), "both \"wildcards\" and \"regex\" are given: say which one is used with "
                                     "filter = \"wildcards\" or filter = \"regex\""};
    }
    category.m_nFilterType = filter;
    in.Int("icon", category.m_nIcon, 0, kIconCount - 1);
    in.String("extra", category.m_strExtra);
    in.RefuseUnknownKeys();

    // The editor's checks, on a copy: they trim the wildcard masks, while
    // the text is kept as the file gives it.
    CCategory checked = category;
    if (const std::optional<std::string> problem = CheckEditedCategory(checked)) {
        // The line of the key the message is about.
        int line = LineOf(table);
        // Messages are told apart by comparing them with the string table texts. An empty-folder
        // message points at target, a no-action message stays on the table's line, and any other
        // message points at the active masks key, or at the table when that key is absent.
        if (*problem == LoadString(StringId::IDS_CATEGORY_FOLDER_EMPTY)) {
            line = in.LineOfKey("target");
        } else if (*problem != LoadString(StringId::IDS_CATEGORY_NO_ACTION)) {
            line = in.LineOfKey(category.UsesRegExp() ? "regex" : "wildcards");
        }
        throw Refusal{line, *problem};
    }
    return category;
}

// Walks the document's top-level keys; any key besides options and category is refused. The
// categories are collected apart and replace the options' list only when a category key exists. So
// a file with only [options] keeps the current categories, while category = [] empties them.
void ReadText(const toml::table& document, COptions& options) {
    bool categoriesGiven = false;
    std::vector<CCategory> categories;
    for (const auto& [key, node] : document) {
        const int line = static_cast<int>(key.source().begin.line);
        if (key.str() == "options") {
            if (!node.is_table()) {
                throw Refusal{line, "\"options\" must be a table: [options]"};
            }
            ReadOptions(*node.as_table(), options);
        } else if (key.str() == "category") {
            const toml::array* array = node.as_array();
            // An empty array passes, because that is how the writer spells "no categories". The
            // table check guarantees that as_table below is never null.
            if (!array || !(array->empty() || array->is_array_of_tables())) {
                throw Refusal{line, "\"category\" must be a list of tables: one [[category]] per category"};
            }
            categoriesGiven = true;
            for (const toml::node& element : *array) {
                categories.push_back(ReadCategory(*element.as_table()));
            }
        } else {
            throw Refusal{line, "unknown key \"" + std::string(key.str()) +
                                    "\": the file holds [options] and [[category]] tables"};
        }
    }
    if (categoriesGiven) {
        options.m_aCategories = std::move(categories);
    }
}

// Input and output errors have no line, so the line is 0.
ConfigTextError IoError(const std::string& source, const std::string& what, int error) {
    return {PrintablePath(source), 0, what + ": " + platform::ErrorText(error)};
}

} // namespace

std::string ConfigTextError::Text() const {
    std::string text = source;
    if (line > 0) {
        text += ":" + std::to_string(line);
    }
    return text + ": " + message;
}

// Writes the header, then the options, then the categories in list order. The text is cleared
// first, and again on a refusal, so the caller never receives a partial text.
std::optional<ConfigTextError> ExportConfigText(const COptions& options, bool withPassword,
                                                std::string& text) {
    text.clear();
    Writer out(text);
    try {
        out.Line("# Sortivo options and categories. sortivo-cli --import FILE reads this file back;");
        out.Line("# see sortivo-cli(1) for every key.");
        out.Line("");
        // Without this line, importing the text would keep the existing categories instead of
        // emptying them, since ReadText replaces the list only when a category key exists.
        if (options.m_aCategories.empty()) {
            // A key of the document itself, so before the first table.
            out.Line("category = []");
            out.Line("");
        }
        out.Line("[options]");
        out.Bool("subfolders", options.m_bSubfolders);
        out.Bool("keep_structure", options.m_bKeepStructure);
        out.Bool("overwrite", options.m_bOverwrite);
        out.Bool("recycle_bin", options.m_bRecycleBin);
        out.Choice("date_format", options.m_nDateFormat, kDateFormats);
        out.Bool("logging", options.m_bLogging);
        out.Int("log_limit_kb", options.m_nLogLimitKB);
        out.Choice("connection", options.m_nConnectionType, kConnections);
        out.String("proxy_address", options.m_strProxyAddress);
        out.String("proxy_port", options.m_strProxyPort);
        out.Bool("proxy_authentication", options.m_bUseAuthentication);
        out.String("proxy_login", options.m_strLogin);
        // Without withPassword the key is left out, so importing such a file keeps the password
        // already set.
        if (withPassword) {
            out.String("proxy_password", options.m_strPassword);
        }
        out.Bool("update_check", options.m_bScheduleUpdates);
        out.Int("update_interval_days", options.m_nUpdateIntervalDays);
        // The rethrown message starts with the 1-based category number, for example "category 3:
        // "name" holds bytes...".
        for (std::size_t i = 0; i < options.m_aCategories.size(); ++i) {
            try {
                WriteCategory(out, options.m_aCategories[i]);
            } catch (const Refusal& refusal) {
                throw Refusal{0, "category " + std::to_string(i + 1) + ": " + refusal.message};
            }
        }
    } catch (const Refusal& refusal) {
        text.clear();
        return ConfigTextError{"", 0, refusal.message};
    }
    return std::nullopt;
}

std::optional<ConfigTextError> ImportConfigText(std::string_view text, const std::string& source,
                                                COptions& options) {
    // The copy absorbs a partial read, so the caller's options change only at the end.
    COptions read = options;
    try {
        // Passing the source gives toml++ the file name for its own parse errors.
        const toml::table document = toml::parse(text, std::string_view(source));
        ReadText(document, read);
    } catch (const toml::parse_error& error) {
        return ConfigTextError{PrintablePath(source), static_cast<int>(error.source().begin.line),
                               std::string(error.description())};
    } catch (const Refusal& refusal) {
        return ConfigTextError{PrintablePath(source), refusal.line, refusal.message};
    }
    options = std::move(read);
    return std::nullopt;
}

// Only the first four bytes are examined. A shorter input is checked over what it has, and an
// empty input counts as text.
bool IsBinaryConfig(std::string_view data) {
    return data.substr(0, 4).find('\0') != std::string_view::npos;
}

// Steps in order: read the file, reject binary data, parse into a copy, back up the current
// configuration, save, and adopt the copy. Any failure returns before a later step runs.
std::optional<ConfigTextError> ImportConfigFile(const std::string& file, COptions& options) {
    int error = 0;
    const auto text = platform::ReadWholeFile(file, error);
    if (!text) {
        return IoError(file, "cannot be read", error);
    }
    if (IsBinaryConfig(*text)) {
        return ConfigTextError{PrintablePath(file), 0, "is no TOML text (a binary configuration?)"};
    }
    COptions imported = options;
    if (auto refused = ImportConfigText(*text, file, imported)) {
        return refused;
    }
    // A missing configuration file (ENOENT) needs no backup. Any other read error stops the import
    // before anything is written.
    const std::string& target = options.m_strConfigPath;
    if (const auto previous = platform::ReadWholeFile(target, error)) {
        // Owner only: it may hold the proxy password.
        const platform::WriteResult kept = platform::ReplaceFile(target + kBackupSuffix, *previous, 0600);
        if (!kept.ok()) {
            return IoError(target + kBackupSuffix, "the previous configuration cannot be kept", kept.error);
        }
    } else if (error != ENOENT) {
        return IoError(target, "cannot be read", error);
    }
    // Save writes to imported.m_strConfigPath, which the copy took from options. The backup
    // already written stays in place if this save fails.
    if (imported.Save() != SaveStatus::Saved) {
        return ConfigTextError{PrintablePath(target), 0, "cannot be written; the configuration is unchanged"};
    }
    options = std::move(imported);
    return std::nullopt;
}

std::optional<ConfigTextError> ExportConfigFile(const std::string& file, const COptions& options,
                                                bool withPassword) {
    std::string text;
    if (auto refused = ExportConfigText(options, withPassword, text)) {
        refused->source = PrintablePath(file);
        return refused;
    }
    // 0600 keeps a file holding the password to its owner; without the password the file is 0644.
    const platform::WriteResult written = platform::ReplaceFile(file, text, withPassword ? 0600 : 0644);
    if (!written.ok()) {
        return IoError(file, "cannot be written", written.error);
    }
    return std::nullopt;
}

} // namespace svo
