#pragma once

// Paths as the activity log and messages show them. A file name may hold any
// byte but '/' and NUL: a line feed in a name would start a forged log line,
// an escape sequence would drive the terminal that shows the progress.

#include <string>
#include <string_view>

namespace svo {

// The path with its control characters made visible and reversible: line
// feed, carriage return and tab as \n, \r and \t, every other byte below
// 0x20 and 0x7F as \x and two lowercase hex digits (ESC is \x1b), and the
// backslash itself as \\, so an escape in the text always comes from the
// name's bytes. All other bytes stay as they are, also UTF-8 sequences and
// bytes that are no valid UTF-8.
[[nodiscard]] std::string PrintablePath(std::string_view path);

} // namespace svo
