/*
 * Runs CheckEditedCategory over a table of edits, each applied to a fresh copy of one accepted
 * category, and expects either no message or the text of the first check that fails. Some cases
 * break two fields at once, and these pin the order of the checks: folder, then masks, then
 * action, then regular expressions. Two more tests cover the rest: acceptance trims the stored
 * wildcard masks, and RemoveTrailingSeparator drops one trailing slash but leaves a lone root.
 */
#include "engine/CategoryCheck.h"

#include <gtest/gtest.h>

namespace svo {
namespace {

// Baseline that passes every check: a move into a folder with one wildcard mask. Each case changes
// only the fields it is about.
CCategory Valid() {
    CCategory category;
    category.m_strName = "Music";
    category.m_strTargetFolder = "/home/ann/Music";
    category.m_strMasks = "*.mp3";
    category.m_nAction = ActionMove;
    return category;
}

// One table row: change mutates the baseline, and message is the complaint expected to come first.
struct CheckCase {
    const char* name;
    void (*change)(CCategory&);
    const char* message; // nullptr: accepted
};

// The lambdas chain assignments with the comma operator so each edit stays one expression. Action
// codes -1 and 7 are no valid action. Regular-expression masks are checked only while the filter
// type selects them, so "[z-a]" passes under wildcards.
const CheckCase kCases[] = {
    {"sound", [](CCategory&) {}, nullptr},
    {"empty folder", [](CCategory& c) { c.m_strTargetFolder.clear(); }, "Category folder cannot be empty"},
    {"delete needs no folder", [](CCategory& c) { c.m_strTargetFolder.clear(), c.m_nAction = ActionDelete; },
     nullptr},
    {"no action still needs a folder", [](CCategory& c) { c.m_strTargetFolder.clear(), c.m_nAction = -1; },
     "Category folder cannot be empty"},
    {"empty masks", [](CCategory& c) { c.m_strMasks.clear(); }, "Category masks cannot be empty"},
    {"masks of spaces", [](CCategory& c) { c.m_strMasks = "   "; }, "Category masks cannot be empty"},
    {"folder before masks", [](CCategory& c) { c.m_strTargetFolder.clear(), c.m_strMasks.clear(); },
     "Category folder cannot be empty"},
    {"no action", [](CCategory& c) { c.m_nAction = -1; }, "Please select the action for the category"},
    {"unknown action", [](CCategory& c) { c.m_nAction = 7; }, "Please select the action for the category"},
    {"masks before action", [](CCategory& c) { c.m_strMasks.clear(), c.m_nAction = -1; },
     "Category masks cannot be empty"},
    {"regular expressions need no wildcards",
     [](CCategory& c) { c.m_nFilterType = FilterRegExp, c.m_strMasks.clear(), c.m_strRegExpMasks = "a+"; },
     nullptr},
    {"empty regular expressions", [](CCategory& c) { c.m_nFilterType = FilterRegExp; },
     "Regular expression string is empty"},
    {"regular expressions of spaces",
     [](CCategory& c) { c.m_nFilterType = FilterRegExp, c.m_strRegExpMasks = "  "; },
     "Regular expression string is empty"},
    {"first bad mask is named",
     [](CCategory& c) { c.m_nFilterType = FilterRegExp, c.m_strRegExpMasks = "a+  [b (c"; },
     "Regular expression [b is incorrect"},
    {"wildcard-like mask compiles",
     [](CCategory& c) { c.m_nFilterType = FilterRegExp, c.m_strRegExpMasks = "*.mp3"; }, nullptr},
    {"unused regular expressions are not checked", [](CCategory& c) { c.m_strRegExpMasks = "[z-a]"; },
     nullptr},
    {"action before regular expressions",
     [](CCategory& c) { c.m_nFilterType = FilterRegExp, c.m_strRegExpMasks = "[", c.m_nAction = -1; },
     "Please select the action for the category"},
};

TEST(CategoryCheckTest, ChecksInOrder) {
    for (const CheckCase& test : kCases) {
        SCOPED_TRACE(test.name);
        CCategory category = Valid();
        test.change(category);
        const auto message = CheckEditedCategory(category);
        if (test.message == nullptr) {
            // gtest evaluates the streamed text only when the expectation fails, so *message is
            // read only when a message exists.
            EXPECT_FALSE(message.has_value()) << *message;
        } else {
            // value_or gives an accepted category a placeholder text that equals no expected
            // message, so the failure output stays readable.
            EXPECT_EQ(message.value_or("(accepted)"), test.message);
        }
    }
}

TEST(CategoryCheckTest, WildcardMasksAreStoredTrimmed) {
    CCategory category = Valid();
    category.m_strMasks = "  *.mp3  *.ogg ";
    // Only the ends are trimmed. The double space between the two masks stays, since it still
    // splits into two masks.
    ASSERT_FALSE(CheckEditedCategory(category).has_value());
    EXPECT_EQ(category.m_strMasks, "*.mp3  *.ogg");
}

TEST(CategoryCheckTest, TrailingSeparator) {
    const std::pair<const char*, const char*> cases[] = {
        {"/sorted/", "/sorted"}, {"/sorted", "/sorted"},  {"/", "/"}, {"", ""},
        {"a//", "a/"},           {"x%yyyy%/", "x%yyyy%"},
    };
    // Worked pair: "a//" becomes "a/", so one call removes one separator. "/" and "" stay
    // unchanged, and percent signs pass through untouched.
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        std::string folder = in;
        RemoveTrailingSeparator(folder);
        EXPECT_EQ(folder, out);
    }
}

} // namespace
} // namespace svo
