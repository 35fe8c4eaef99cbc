#pragma once

#include <optional>
#include <string>

#include "engine/Category.h"

namespace svo {

// Checks an edited category before it is accepted, in the order the user
// meets the messages: folder, wildcard masks, action, regular expressions.
// Trims the wildcard masks on the way (they are stored trimmed). Returns the
// message of the first failing check, nothing when the category is sound.
// Only the masks text of the active filter type is looked at.
[[nodiscard]] std::optional<std::string> CheckEditedCategory(CCategory& category);

// The first mask of a regular-expression masks text that does not compile
// (without regard to case, as the run compiles it); nothing when all do.
[[nodiscard]] std::optional<std::string> FindBadRegExpMask(const std::string& masks);

// Drops one trailing '/' of a target folder; the root folder keeps its own.
void RemoveTrailingSeparator(std::string& folder);

// Removes spaces (only spaces) at both ends.
[[nodiscard]] std::string TrimSpaces(const std::string& text);

} // namespace svo
