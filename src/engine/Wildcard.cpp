#include "engine/Wildcard.h"

#include "platform/Text.h"

namespace svo {

namespace {

bool MatchWhole(std::string_view mask, std::string_view name) {
    std::size_t m = 0;
    std::size_t n = 0;
    // Where the last '*' stood and the name position it currently covers up to;
    // on a mismatch that star takes one more character (greedy backtracking
    // that only ever needs the last star).
    std::size_t starMask = std::string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (m < mask.size()) {
            if (mask[m] == '*') {
                starMask = ++m;
                starName = n;
                continue;
            }
            const text::Char nc = text::DecodeChar(name, n);
            if (mask[m] == '?') {
                ++m;
                n += nc.length;
                continue;
            }
            const text::Char mc = text::DecodeChar(mask, m);
            if (text::FoldCase(mc.value) == text::FoldCase(nc.value)) {
                m += mc.length;
                n += nc.length;
                continue;
            }
        }
        if (starMask == std::string_view::npos) {
            return false;
        }
        m = starMask;
        starName += text::DecodeChar(name, starName).length;
        n = starName;
    }
    while (m < mask.size() && mask[m] == '*') {
        ++m;
    }
    return m == mask.size();
}

} // namespace

bool MatchWildcard(std::string_view mask, std::string_view name) {
    if (MatchWhole(mask, name)) {
        return true;
    }
    return mask.size() >= 2 && mask.ends_with(".*") && MatchWhole(mask.substr(0, mask.size() - 2), name);
}

} // namespace svo
