#pragma once

// The folder history kept in the options as one text, entries joined by
// CR LF, the most recent first: what the folder combo of the main window
// stores when it closes, for front ends without that combo.

#include <cstddef>
#include <string>
#include <string_view>

namespace svo {

inline constexpr std::size_t kFolderHistoryLimit = 20;

// Puts the folder, trimmed of spaces, at the top of the history, drops one
// older entry equal to it without regard to case, and keeps at most the
// limit of entries. An empty folder text changes nothing.
void PushFolderHistory(std::string& history, std::string_view folder,
                       std::size_t limit = kFolderHistoryLimit);

} // namespace svo
