#pragma once

#include <string_view>

namespace svo {

// Whether a file name matches a wildcard mask: '*' matches any run of
// characters (also none), '?' exactly one character, letters match without
// regard to case, and the mask must cover the whole name. A mask ending in
// ".*" also matches the names that match it without that ending, so "*.*"
// matches every name, also one without a dot, as users of the masks expect.
// Works on characters: '?' matches one character of a UTF-8 name.
[[nodiscard]] bool MatchWildcard(std::string_view mask, std::string_view name);

} // namespace svo
