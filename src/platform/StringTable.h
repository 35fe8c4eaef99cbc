#pragma once

// Access to the string table in resources/strings.inc.

#include <string>
#include <string_view>

namespace svo {

enum class StringId : int {
#define SVO_STRING(symbol, id, text) symbol = id,
#include "strings.inc"
#undef SVO_STRING
};

// The text of an id; empty for an id that is not in the table.
[[nodiscard]] std::string_view LoadString(StringId id);

// The text with every "%1" replaced by the value.
[[nodiscard]] std::string FormatString(StringId id, std::string_view value);
[[nodiscard]] std::string FormatMessage(std::string_view format, std::string_view value);
// Two values: "%1" and "%2" replaced in one pass, so a value that holds
// "%2" is never replaced in turn.
[[nodiscard]] std::string FormatString(StringId id, std::string_view first, std::string_view second);
[[nodiscard]] std::string FormatMessage(std::string_view format, std::string_view first,
                                        std::string_view second);

} // namespace svo
