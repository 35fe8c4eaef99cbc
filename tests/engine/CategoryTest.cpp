/*
 * Tests the category record's defaults and Reset, its action texts and its mask splitting, plus
 * the wildcard matcher that applies masks to file names. Reset is checked against a
 * default-constructed value, so the equality operator covers the fields it compares. GetMaskList
 * reads the wildcard or the regular-expression string depending on the filter type, and an
 * out-of-range type 7 reads as regular expressions.
 */
#include "engine/Category.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Wildcard.h"

namespace svo {
namespace {

// Moves several fields away from their defaults so Reset has something to undo. It then pins the
// defaults themselves: version 4, enabled, copy action and wildcard filter.
TEST(CategoryTest, DefaultsAndReset) {
    CCategory c;
    c.m_strName = "Music";
    c.m_nAction = ActionDelete;
    c.m_bEnabled = 0;
    c.m_nVersion = 2;
    c.Reset();
    EXPECT_EQ(c, CCategory());
    EXPECT_EQ(c.m_nVersion, 4);
    EXPECT_EQ(c.m_bEnabled, 1);
    EXPECT_EQ(c.m_nAction, ActionCopy);
    EXPECT_EQ(c.m_nFilterType, FilterWildcards);
}

TEST(CategoryTest, ActionTexts) {
    const std::pair<int, const char*> cases[] = {
        {0, "Copy files to category folder"},
        {1, "Move files to category folder"},
        {2, "Delete files"},
        {5, "???"},
        {-1, "???"},
    };
    for (const auto& [action, text] : cases) {
        CCategory c;
        c.m_nAction = action;
        EXPECT_EQ(c.GetActionText(), text) << action;
    }
}

// Only spaces separate masks: "*.mp3\t*.wav" stays one mask. Runs of spaces and spaces at the ends
// produce no empty entries, and duplicates such as "a a" are kept.
TEST(CategoryTest, MaskListSplitsAtSpacesOnly) {
    struct Case {
        std::string masks;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"  *.jpg   *.png ", {"*.jpg", "*.png"}},
        {"*.mp3\t*.wav", {"*.mp3\t*.wav"}},
        {"", {}},
        {"    ", {}},
        {"a a", {"a", "a"}},
        {"*", {"*"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.masks);
        CCategory category;
        category.m_strMasks = c.masks;
        EXPECT_EQ(category.GetMaskList(), c.expected);
    }
}

// The same object yields different lists as only m_nFilterType changes, so both strings are stored
// side by side.
TEST(CategoryTest, MaskListFollowsTheFilterType) {
    CCategory c;
    c.m_strMasks = "*.txt";
    c.m_strRegExpMasks = "^a \\.mp3$";
    EXPECT_EQ(c.GetMaskList(), std::vector<std::string>{"*.txt"});
    c.m_nFilterType = FilterRegExp;
    EXPECT_EQ(c.GetMaskList(), (std::vector<std::string>{"^a", "\\.mp3$"}));
    c.m_nFilterType = 7; // only a damaged file holds this; counts as regular expressions
    EXPECT_EQ(c.GetMaskList(), (std::vector<std::string>{"^a", "\\.mp3$"}));
}

// Matching ignores case, non-ASCII letters included, and must cover the whole name. A '?' takes
// one UTF-8 character or one stray invalid byte. "*.*" also matches names without a dot, such as
// "README", and an empty mask matches only an empty name.
TEST(WildcardTest, Matches) {
    struct Case {
        const char* mask;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.mp3", "song.mp3", true},
        {"*.mp3", "Song.MP3", true},
        {"*.mp3", "song.mp3x", false},
        {"*.mp3", "mp3", false},
        {"*", "README", true},
        {"*.*", "README", true},
        {"*.*", "a.b.c", true},
        {"*.*", ".hidden", true},
        {"a*.*", "abc", true},
        {"a*.*", "bc", false},
        {"music_*.wav", "music_01.wav", true},
        {"music_*.wav", "xmusic_01.wav", false},
        {"?.txt", "a.txt", true},
        {"?.txt", "ab.txt", false},
        {"?.txt", ".txt", false},
        {"?.txt", "\xC3\xA9.txt", true},          // é is one character
        {"\xC3\x89*", "\xC3\xA9t\xC3\xA9", true}, // É matches é
        {"\xD0\x9F*", "\xD0\xBF\xD1\x80", true},  // Cyrillic П matches п
        {"?.bin", "\xFF.bin", true},              // an invalid byte is one character
        {"*a*b*c", "xaxxbxxxc", true},
        {"*a*b*c", "xaxxbxxxcx", false},
        {"**", "", true},
        {"", "", true},
        {"", "a", false},
        {"*.jpg", "photo.jpeg", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchWildcard(c.mask, c.name), c.match) << c.mask << " vs " << c.name;
    }
}

} // namespace
} // namespace svo
