/*
 * Gives a category's action its display text and cuts a masks text into single masks. GetMaskList
 * chooses the wildcard or regular-expression text through ActiveMasks and hands it to SplitMasks.
 */
#include "engine/Category.h"

#include "platform/StringTable.h"

namespace svo {

std::string CCategory::GetActionText() const {
    switch (m_nAction) {
    case ActionCopy:
        return std::string(LoadString(StringId::IDS_ACTION_COPY));
    case ActionMove:
        return std::string(LoadString(StringId::IDS_ACTION_MOVE));
    case ActionDelete:
        return std::string(LoadString(StringId::IDS_ACTION_DELETE));
    default:
        return "???";
    }
}

std::vector<std::string> SplitMasks(const std::string& masks) {
    std::vector<std::string> list;
    std::size_t pos = 0;
    for (;;) {
        // Example: "  *.txt   *.doc" skips to 2, finds the space at 7 and pushes "*.txt", resumes
        // at 7, skips to 10 and pushes "*.doc" when no space follows; an empty or all-space text
        // gives an empty list.
        pos = masks.find_first_not_of(' ', pos);
        if (pos == std::string::npos) {
            return list;
        }
        const std::size_t end = masks.find(' ', pos);
        list.push_back(masks.substr(pos, end - pos));
        if (end == std::string::npos) {
            return list;
        }
        pos = end;
    }
}

std::vector<std::string> CCategory::GetMaskList() const {
    return SplitMasks(ActiveMasks());
}

} // namespace svo
