/*
 * Rebuilds the CR LF joined folder history with a new folder on top. The folder is trimmed, the
 * old text is split into entries behind it, the first older entry that matches it under case
 * folding is removed, the list is cut to the limit, and the survivors are joined again with CR LF.
 */
#include "app/FolderHistory.h"

#include <vector>

#include "platform/Text.h"

namespace svo {

namespace {

// Folds case one decoded character at a time, so two entries that differ only in case give the
// same key; a sequence the decoder marks invalid is re-encoded without folding.
std::string Folded(std::string_view value) {
    std::string out;
    for (std::size_t pos = 0; pos < value.size();) {
        const text::Char c = text::DecodeChar(value, pos);
        text::AppendUtf8(out, c.valid ? text::FoldCase(c.value) : c.value);
        pos += c.length;
    }
    return out;
}

} // namespace

void PushFolderHistory(std::string& history, std::string_view folder, std::size_t limit) {
    if (folder.empty()) {
        return;
    }
    // Only spaces are trimmed, at both ends; tabs and other blanks stay part of the folder.
    const auto first = folder.find_first_not_of(' ');
    const std::string_view trimmed = first == std::string_view::npos
                                         ? std::string_view()
                                         : folder.substr(first, folder.find_last_not_of(' ') + 1 - first);

    // Every CR and LF separates; runs of them make no empty entries.
    std::vector<std::string> entries{std::string(trimmed)};
    for (std::size_t pos = 0; pos < history.size();) {
        const auto end = std::min(history.find_first_of("\r\n", pos), history.size());
        if (end > pos) {
            entries.push_back(history.substr(pos, end - pos));
        }
        pos = end + 1;
    }
    const std::string key = Folded(trimmed);
    // Starts at 1 so the new entry is never matched against itself; the break removes only the
    // first equal entry, so any further duplicates stay.
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (Folded(entries[i]) == key) {
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    // The cut comes after the new folder is added, so it is the oldest that drop. With limit 20,
    // twenty old entries and no duplicate, 21 entries become 20; a limit of 0 empties the history.
    if (entries.size() > limit) {
        entries.resize(limit);
    }
    history.clear();
    for (const std::string& entry : entries) {
        if (!history.empty()) {
            history += "\r\n";
        }
        history += entry;
    }
}

} // namespace svo
