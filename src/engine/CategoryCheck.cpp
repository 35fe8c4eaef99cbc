#include "engine/CategoryCheck.h"

#include "engine/RegExp.h"
#include "platform/StringTable.h"

namespace svo {

std::string TrimSpaces(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::optional<std::string> CheckEditedCategory(CCategory& category) {
    if (category.m_nAction != ActionDelete && category.m_strTargetFolder.empty()) {
        return std::string(LoadString(StringId::IDS_CATEGORY_FOLDER_EMPTY));
    }
    // Trimmed before the test, so masks of nothing but spaces, which could
    // never match a file, are refused like an empty text.
    category.m_strMasks = TrimSpaces(category.m_strMasks);
    if (category.m_strMasks.empty() && category.m_nFilterType == FilterWildcards) {
        return std::string(LoadString(StringId::IDS_CATEGORY_MASKS_EMPTY));
    }
    if (category.m_nAction < ActionCopy || category.m_nAction > ActionDelete) {
        return std::string(LoadString(StringId::IDS_CATEGORY_NO_ACTION));
    }
    if (category.m_nFilterType == FilterRegExp) {
        // A text of nothing but spaces holds no mask and is as empty.
        if (SplitMasks(category.m_strRegExpMasks).empty()) {
            return std::string(LoadString(StringId::IDS_REGEXP_EMPTY));
        }
        if (const auto bad = FindBadRegExpMask(category.m_strRegExpMasks)) {
            return FormatString(StringId::IDS_REGEXP_INCORRECT, *bad);
        }
    }
    return std::nullopt;
}

std::optional<std::string> FindBadRegExpMask(const std::string& masks) {
    CRegExp regExp;
    for (const std::string& mask : SplitMasks(masks)) {
        if (regExp.Parse(mask, false) != RegExpParseError::None) {
            return mask;
        }
    }
    return std::nullopt;
}

void RemoveTrailingSeparator(std::string& folder) {
    if (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
}

} // namespace svo
