#pragma once

// The configuration as readable TOML text: an [options] table with the
// settings a user makes, by name, and one [[category]] table per category in
// list order. The program's own state (the folder to proceed, the histories,
// the time of the last update check, the shell-integration flag) is not part
// of it: importing keeps that from the configuration it is applied to.
// Reading and writing go through toml++.

#include <optional>
#include <string>
#include <string_view>

#include "config/Options.h"

namespace svo {

// Why a text or file was refused: where, and what is wrong.
struct ConfigTextError {
    std::string source; // the file name as given
    int line = 0;       // 1-based; 0 when the problem has no line
    std::string message;

    // "SOURCE:LINE: MESSAGE" (without the line when there is none).
    [[nodiscard]] std::string Text() const;
};

// The TOML text of the options and categories. The proxy password is
// written only when asked for. Refused (text empty) when a text to write is
// no valid UTF-8, which TOML cannot hold.
[[nodiscard]] std::optional<ConfigTextError> ExportConfigText(const COptions& options, bool withPassword,
                                                              std::string& text);

// Applies a TOML text to the options: the settings it names replace theirs,
// its categories (when it has a category key at all) replace the list; what
// it leaves out keeps its value. Every category must pass the category
// editor's checks. On any problem the options are left exactly as they were.
[[nodiscard]] std::optional<ConfigTextError> ImportConfigText(std::string_view text,
                                                              const std::string& source, COptions& options);

// Whether file contents are the binary configuration rather than TOML text:
// the binary form starts with a small little-endian version number, so one of
// its first four bytes is zero, which a text never holds.
[[nodiscard]] bool IsBinaryConfig(std::string_view data);

// Reads a TOML file and imports it into the configuration file the options
// belong to (options.m_strConfigPath): only when every check passes, the
// file there is kept as NAME.bak and the new record saved in its place (both
// written safely: a crash never leaves a half-written file). The options are
// then the new record. On failure nothing is written and the options stay.
[[nodiscard]] std::optional<ConfigTextError> ImportConfigFile(const std::string& file, COptions& options);

// Writes the TOML text to a file, replacing it safely; with the password the
// new file is readable by its owner only.
[[nodiscard]] std::optional<ConfigTextError> ExportConfigFile(const std::string& file,
                                                              const COptions& options, bool withPassword);

inline constexpr const char* kBackupSuffix = ".bak";

} // namespace svo
