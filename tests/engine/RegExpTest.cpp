/*
 * Unit tests for CRegExp. Parse compiles a pattern into an instruction program or returns an error
 * code. Match runs the program over a subject and fills a reusable CRegExpMatch with the overall
 * span, group spans and an aborted flag. The tables pin the syntax that sets this engine apart:
 * braces capture while parentheses only group, '|' takes one element a side, '!' is a zero-width
 * negation, a backslash and a letter name a character class, and '^' and '$' count only at the
 * ends. Further tests cover UTF-8, case folding, parse errors, reuse and the limits that end
 * runaway searches.
 */
#include "engine/RegExp.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace svo {
namespace {

using Error = RegExpParseError;

// One row: whether pattern finds a match anywhere in subject.
struct MatchCase {
    const char* pattern;
    std::string subject;
    bool expected;
};

// Compiles case-insensitively, as the program does, and matches.
bool Matches(std::string_view pattern, std::string_view subject, bool caseSensitive = false) {
    CRegExp re;
    // A parse failure is recorded, but Match still runs, so a bad pattern also shows up as a
    // missed match.
    EXPECT_EQ(re.Parse(pattern, caseSensitive), Error::None) << pattern;
    CRegExpMatch m;
    return re.Match(subject, m);
}

// Applies one case setting to the whole table.
void CheckMatches(const std::vector<MatchCase>& cases, bool caseSensitive = false) {
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.subject);
        EXPECT_EQ(Matches(c.pattern, c.subject, caseSensitive), c.expected);
    }
}

// Match is a search, not a whole-name test: an unanchored pattern may match anywhere in the name.
// The empty pattern matches any subject, the empty one included.
TEST(RegExpTest, FileNameExamples) {
    CheckMatches({
        {"\\.mp3$", "song.MP3", true},
        {"\\.mp3$", "song.mp3.bak", false},
        {".mp3", "amp3.txt", true},
        {"^a", "abc", true},
        {"^a", "cab", false},
        {"b", "abc", true},
        // A wildcard typed as a regular expression: the star is literal.
        {"*.mp3", "song.mp3", false},
        {"*.mp3", "*.mp3", true},
        {"", "anything", true},
        {"", "", true},
    });
}

// Each block pins one rule, mostly with a matching and a failing row, so a rule that is too loose
// or too strict shows up. Worked example: "abc|def" reads as ab, then c or d, then ef, so it
// matches "abcef" and "abdef" but neither "abc" nor "def". Back references count from 0, so "\0"
// repeats the first braced group.
TEST(RegExpTest, Constructs) {
    CheckMatches({
        // literals and any character
        {"abc", "xxabcxx", true},
        {"abc", "abx", false},
        {"a.c", "abc", true},
        {"a.c", "ac", false},
        // classes
        {"^[a-c]$", "b", true},
        {"^[a-c]$", "d", false},
        {"^[^a-c]$", "d", true},
        {"^[^a-c]$", "a", false},
        {"^[^a-c]", "", false},
        {"^[xa-cz]$", "z", true},
        {"^[-a]$", "-", true},
        {"^[\\]]$", "]", true},
        {"^[a\\-c]$", "-", true},
        {"^[a\\-c]$", "b", false},
        {"^[\\t]$", "\t", true},
        {"^[\\t]$", "t", false},
        {"^[\\d]$", "d", true},
        {"^[\\d]$", "5", false},
        // anchors: '^' and '$' only at the ends of the pattern
        {"^abc$", "abc", true},
        {"^abc$", "abcd", false},
        {"^abc$", "xabc", false},
        {"^$", "", true},
        {"^$", "a", false},
        {"a^b", "a^b", true},
        {"a$b", "a$b", true},
        {"^^", "^", true},
        // greedy quantifiers
        {"^ab*c$", "ac", true},
        {"^ab*c$", "abbbc", true},
        {"^ab+c$", "ac", false},
        {"^ab+c$", "abbc", true},
        {"^ab?c$", "abc", true},
        {"^ab?c$", "abbc", false},
        {"^a*a$", "aaaa", true},
        {"^(ab)+$", "ababab", true},
        {"^(ab)+$", "ababa", false},
        // non-greedy quantifiers find the same matches
        {"^ab*?c$", "abbbc", true},
        {"^ab+?c$", "ac", false},
        {"^ab??c$", "abc", true},
        {"^a*?ab$", "aab", true},
        {"^(ab)*?abc$", "ababc", true},
        {"^x(ab)??abc$", "xababc", true},
        {"^a+?ab$", "aab", true},
        {"^((a)|(ab))*?c$", "aababc", true},
        // a quantifier with nothing before it is a literal
        {"^*a", "*a", true},
        {"^+", "+", true},
        {"?", "a?", true},
        {"^a**$", "aa*", true},
        {"^a**$", "aa", false},
        // parentheses and groups
        {"^(abc)$", "abc", true},
        {"^{abc}$", "abc", true},
        {"^()a$", "a", true},
        {"^{}a$", "a", true},
        // back references
        {"{a+}b\\0", "aabaa", true},
        {"^{a+}b\\0$", "aaba", false},
        {"^{.}{.}\\1\\0$", "abba", true},
        {"^{.}{.}\\1\\0$", "abab", false},
        {"^{a?}b\\0$", "b", true},
        // alternation binds tighter than concatenation, one element a side
        {"T|the", "The", true},
        {"T|the", "the", true},
        {"^T|the$", "Tthe", false},
        {"abc|def", "abcef", true},
        {"abc|def", "abdef", true},
        {"abc|def", "abc", false},
        {"abc|def", "def", false},
        {"^a|b|c$", "c", true},
        {"^(abc)|(def)$", "def", true},
        {"^a*|b$", "b", true},
        // negation consumes nothing; a quantifier after it repeats it
        {"^!a", "xyz", true},
        {"^!a", "", true},
        {"^!a", "abc", false},
        {"a!b", "ac", true},
        {"a!b", "ab", false},
        {"a!b", "a", true},
        {"^!(ab).", "ac", true},
        {"^!(ab).", "ab", false},
        {"^!!a", "a", true},
        {"^!!a", "b", false},
        {"^!a*b$", "b", true},
        // escapes: a non-key letter or a symbol is itself
        {"^\\.\\*\\($", ".*(", true},
        {"^\\e$", "e", true},
        {"^\\t$", "t", true},
        // the end of a non-empty subject is never an attempt of its own
        {"x?$", "abc", false},
        {"x?$", "", true},
        // a closer that ends the top-level sequence ends the pattern
        {"abc)def", "abc", true},
        {"abc)def", "ab", false},
        {"a]b", "ax", true},
        {"a}b", "ax", true},
        // '|' with nothing after it drops its alternation with the element before it
        {"abc|", "abx", true},
        {"abc|", "ax", false},
        {"^ab|", "ax", true},
        {"^(ab|)c$", "ac", true},
    });
}

// Keys used here: \a one letter or digit, \b space or tab, \c one letter, \d digit, \h hex digit,
// \n one line break (CR LF, LF or CR). \q takes a single- or double-quoted string, \w a run of
// letters, and \z a run of one or more digits.
TEST(RegExpTest, Abbreviations) {
    CheckMatches({
        {"^\\a\\a$", "z9", true},
        {"^\\a$", "_", false},
        {"^x\\by$", "x y", true},
        {"^x\\by$", "x\ty", true},
        {"^x\\by$", "xy", false},
        {"^\\c$", "Q", true},
        {"^\\c$", "1", false},
        {"^\\d\\d$", "42", true},
        {"^\\d$", "x", false},
        {"^\\h+$", "0fA9", true},
        {"^\\h$", "g", false},
        {"^a\\nb$", "a\r\nb", true},
        {"^a\\nb$", "a\nb", true},
        {"^a\\nb$", "a\rb", true},
        {"^a\\nb$", "a\n\rb", false},
        {"^\\q$", "\"it's\"", true},
        {"^\\q$", "'say \"hi\"'", true},
        {"^\\q$", "\"open", false},
        {"^\\w-\\z$", "Track-12", true},
        {"^\\w$", "a1", false},
        {"^\\z$", "", false},
        // escaped letters are folded with the pattern: \D is \d
        {"^\\D$", "7", true},
        // an abbreviation is one element for a quantifier
        {"^\\d+$", "2024", true},
        {"^\\d*x$", "x", true},
    });
}

// Case-insensitive compilation folds literals, class ranges, back references and non-ASCII
// letters. The case-sensitive rows show each fold gone, and \D is then no key but a literal D.
TEST(RegExpTest, CaseSensitivity) {
    CheckMatches({
        {"abc", "xABCx", true},
        {"ABC", "abc", true},
        {"^[A-C]$", "b", true},
        {"^[a-c]$", "B", true},
        {"{a}\\0", "aA", true},
        {"^é$", "É", true},
        {"^ДОМ$", "дом", true},
    });
    CheckMatches(
        {
            {"abc", "ABC", false},
            {"abc", "abc", true},
            {"^[A-Z]$", "a", false},
            {"^\\D$", "D", true}, // not an abbreviation key: a literal D
            {"^\\D$", "7", false},
            {"{a}\\0", "aA", false},
            {"^é$", "É", false},
        },
        true);
}

// Dot and classes consume one UTF-8 character. A byte that starts no valid sequence counts as one
// character, and so does each byte of a cut-off sequence.
TEST(RegExpTest, CharactersNotBytes) {
    CheckMatches({
        {"^.$", "é", true},
        {"^..$", "é", false},
        {"^.$", "€", true},
        {"^.$", "😀", true},
        {"^[à-ÿ]$", "é", true},
        {"^[^a]$", "é", true},
        {"^a.b$",
         "a\xff"
         "b",
         true}, // an invalid byte is one character
        {"^a..b$",
         "a\xff"
         "b",
         false},
        {"^a\xff", "a\xff", true},
        {"^a\xff", "a\xfe", false},
        {"^.$", "\xe2\x82", false}, // a truncated sequence is two characters
        {"^..$", "\xe2\x82", true},
    });
}

// A backslash at the very end matches itself. Inside an unclosed class it cannot stand for the
// closing bracket, so the class error is reported.
TEST(RegExpTest, LoneTrailingBackslashIsLiteral) {
    CheckMatches({
        {"a\\", "xa\\", true},
        {"a\\", "xa", false},
        {"\\", "\\", true},
    });
    CRegExp re;
    EXPECT_EQ(re.Parse("[a\\", false), Error::BracketExpected);
}

// deepParens nests 1000 groups and nestedPlus stacks 20 repeated groups. Both are expected to fail
// with OutOfMemory.
TEST(RegExpTest, ParseErrors) {
    const std::string deepParens = std::string(1000, '(') + "a" + std::string(1000, ')');
    std::string nestedPlus = "a";
    // Each round wraps the pattern as "(" ... ")+". After 20 rounds it holds twenty nested repeats
    // around one a.
    for (int i = 0; i < 20; ++i) {
        nestedPlus = "(" + nestedPlus + ")+";
    }
    // EmptyRepeat comes from '*' or '+', greedy or not, over a body that can match empty, seen
    // through alternation, nested groups and braces. '?' over such a body compiles. "(!a)*"
    // compiles while "(!(a*))*" does not. A group number too large to read is reported as
    // UnknownGroup.
    const struct {
        std::string pattern;
        Error expected;
    } cases[] = {
        {"{ab", Error::BraceExpected},
        {"{a(b)", Error::BraceExpected},
        {"(ab", Error::ParenthesisExpected},
        {"(a}", Error::ParenthesisExpected},
        {"[abc", Error::BracketExpected},
        {"[", Error::BracketExpected},
        {"[^", Error::BracketExpected},
        {"[a-]", Error::BracketExpected},
        {"[a-", Error::BracketExpected},
        {"[]", Error::EmptyClass},
        {"[^]", Error::EmptyClass},
        {"[]a]", Error::EmptyClass},
        {"{a}\\1", Error::UnknownGroup},
        {"\\0", Error::UnknownGroup},
        {"{\\0}", Error::None}, // its own group is open
        {"{\\1}", Error::UnknownGroup},
        {"{a}\\99999999999999999999", Error::UnknownGroup},
        {"[z-a]", Error::InvalidRange},
        {"[a-cx-b]", Error::InvalidRange},
        {"(a*)*", Error::EmptyRepeat},
        {"(a?)+", Error::EmptyRepeat},
        {"(a*)*?", Error::EmptyRepeat},
        {"(a?)+?", Error::EmptyRepeat},
        {"()*", Error::EmptyRepeat},
        {"{}+", Error::EmptyRepeat},
        {"(x|a*)*", Error::EmptyRepeat},
        {"{(a?)(b*)}+", Error::EmptyRepeat},
        {"(!(a*))*", Error::EmptyRepeat},
        {"(a*)?", Error::None},
        {"(a*b)*", Error::None},
        {"(!a)*", Error::None},
        {"(a*)??", Error::None},
        {deepParens, Error::OutOfMemory},
        {nestedPlus, Error::OutOfMemory},
        {"\\d\\a\\q\\n", Error::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern.substr(0, 40));
        CRegExp re;
        EXPECT_EQ(re.Parse(c.pattern, false), c.expected);
        EXPECT_EQ(re.GetLastError(), c.expected);
        // A failed parse leaves no program behind, so even "a" does not match.
        if (c.expected != Error::None) {
            CRegExpMatch m;
            EXPECT_FALSE(re.Match("a", m)) << "a failed pattern matches nothing";
        }
    }
}

// A default-constructed object has no program, and an empty view gives NoPattern.
TEST(RegExpTest, NoPattern) {
    CRegExp re;
    CRegExpMatch m;
    EXPECT_FALSE(re.Match("a", m)) << "never parsed";
    EXPECT_EQ(re.Parse(std::string_view(), false), Error::NoPattern);
    EXPECT_FALSE(re.Match("a", m));
    // A failed parse discards the program of the previous pattern.
    ASSERT_EQ(re.Parse("a", false), Error::None);
    EXPECT_TRUE(re.Match("a", m));
    // The failed parse wipes the program that "a" compiled just before.
    EXPECT_EQ(re.Parse("(a", false), Error::ParenthesisExpected);
    EXPECT_FALSE(re.Match("a", m));
    // A NUL ends the pattern as it ends a C string; it is no end anchor.
    ASSERT_EQ(re.Parse(std::string_view("a\0$", 3), false), Error::None);
    // Only "a" was compiled, so "ab" still matches by search. Had the $ counted, it would not.
    EXPECT_TRUE(re.Match("ab", m));
}

// The program frame: a call into the body at index 2, then Advance for an unanchored pattern or
// Fail for one anchored with '^', then the body, then Accept. The '^' adds no instruction of its
// own. Case-insensitive parsing stores 'A' as 'a'.
TEST(RegExpTest, ProgramFrame) {
    CRegExp re;
    ASSERT_EQ(re.Parse("a", false), Error::None);
    const std::vector<RegExpInstruction> plain = {
        {RegExpOp::Call, 2}, {RegExpOp::Advance, 0}, {RegExpOp::Symbol, 'a'}, {RegExpOp::Accept, 0}};
    EXPECT_EQ(std::vector(re.GetProgram().begin(), re.GetProgram().end()), plain);
    ASSERT_EQ(re.Parse("^A", false), Error::None);
    const std::vector<RegExpInstruction> anchored = {
        {RegExpOp::Call, 2}, {RegExpOp::Fail, 0}, {RegExpOp::Symbol, 'a'}, {RegExpOp::Accept, 0}};
    EXPECT_EQ(std::vector(re.GetProgram().begin(), re.GetProgram().end()), anchored);
}

// Groups are numbered by their opening brace, from 0. A group that took no part reads as unset,
// and the end written through the pointer equals the match end.
TEST(RegExpTest, GroupAndMatchSpans) {
    const struct {
        const char* pattern;
        std::string subject;
        std::vector<std::string> groups; // "-" for a group that took no part
        std::string match;
    } cases[] = {
        {"b", "abc", {}, "b"},
        {"{a*}", "aaa", {"aaa"}, "aaa"},
        {"{a*?}", "aaa", {""}, ""},
        {"{a+?}", "aaa", {"a"}, "a"},
        {"^{a??}b", "ab", {"a"}, "ab"},
        {"^{a*}a$", "aaa", {"aa"}, "aaa"},
        {"{a+}b\\0", "xaabaa", {"aa"}, "aabaa"},
        {"{x}|{y}", "y", {"-", "y"}, "y"},
        {"^{{a}b}+$", "abab", {"ab", "a"}, "abab"},
        {"{[0-9]+}-{\\w}", "Track 07-Intro.mp3", {"07", "Intro"}, "07-Intro"},
        // spans are byte positions of the caller's text
        {"{.}x", "éx", {"é"}, "éx"},
        {"{É+}", "aÉé", {"Éé"}, "Éé"},
        // a group left by backtracking is restored
        {"^{a}*ab$", "ab", {"-"}, "ab"},
        {"^!{a}b", "b", {"-"}, "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.subject);
        CRegExp re;
        ASSERT_EQ(re.Parse(c.pattern, false), Error::None);
        CRegExpMatch m;
        // Sentinel that Match must overwrite with the end of the match.
        std::size_t end = 12345;
        ASSERT_TRUE(re.Match(c.subject, m, &end));
        ASSERT_EQ(m.GetGroupCount(), c.groups.size());
        for (std::size_t i = 0; i < c.groups.size(); ++i) {
            const RegExpSpan g = m.GetGroup(i);
            if (c.groups[i] == "-") {
                EXPECT_FALSE(g.IsSet()) << i;
            } else {
                ASSERT_TRUE(g.IsSet()) << i;
                // Spans are byte offsets, so substr on the UTF-8 subject recovers the text. In
                // "éx" the group spans bytes 0 to 2.
                EXPECT_EQ(c.subject.substr(g.start, g.end - g.start), c.groups[i]) << i;
            }
        }
        const RegExpSpan whole = m.GetMatch();
        EXPECT_EQ(c.subject.substr(whole.start, whole.end - whole.start), c.match);
        EXPECT_EQ(end, whole.end);
    }
}

// Twelve groups make \11 and \10 two-digit references to groups l and k, so the subject must end
// in "lk". \12 would need a thirteenth group.
TEST(RegExpTest, ManyGroupsAndMultiDigitReferences) {
    std::string pattern;
    std::string subject;
    for (char c = 'a'; c <= 'l'; ++c) {
        pattern += std::string("{") + c + "}";
        subject += c;
    }
    pattern += "\\11\\10";
    CRegExp re;
    ASSERT_EQ(re.Parse(pattern, false), Error::None);
    CRegExpMatch m;
    EXPECT_TRUE(re.Match(subject + "lk", m));
    EXPECT_FALSE(re.Match(subject + "kl", m));
    EXPECT_EQ(re.Parse(pattern + "\\12", false), Error::UnknownGroup);
}

// Each Match resets the object. The group count follows the last pattern, and a failed match
// leaves an empty overall span.
TEST(RegExpTest, MatchObjectIsReusable) {
    CRegExp two;
    ASSERT_EQ(two.Parse("{a}{b}", false), Error::None);
    CRegExp none;
    ASSERT_EQ(none.Parse("c", false), Error::None);
    CRegExpMatch m;
    ASSERT_TRUE(two.Match("ab", m));
    EXPECT_EQ(m.GetGroupCount(), 2u);
    ASSERT_TRUE(none.Match("c", m));
    EXPECT_EQ(m.GetGroupCount(), 0u);
    EXPECT_FALSE(m.GetGroup(0).IsSet());
    EXPECT_FALSE(two.Match("xx", m));
    EXPECT_EQ(m.GetMatch(), RegExpSpan{});
}

// "(a+)+b" on 250 a's with no b backtracks exponentially. The engine stops, reports no match and
// sets WasAborted. The same pattern on inputs that end quickly finishes within the budget.
TEST(RegExpTest, RunawayBacktrackingEndsAsNoMatch) {
    const std::string name(250, 'a');
    CRegExp re;
    ASSERT_EQ(re.Parse("(a+)+b", false), Error::None);
    CRegExpMatch m;
    EXPECT_FALSE(re.Match(name, m));
    EXPECT_TRUE(m.WasAborted());
    // The same pattern is fine where it can succeed or fail early.
    EXPECT_TRUE(re.Match(name + "b", m));
    EXPECT_FALSE(m.WasAborted());
    EXPECT_FALSE(re.Match("aaaac", m));
    EXPECT_FALSE(m.WasAborted());
}

TEST(RegExpTest, SensiblePatternsStayWithinBudgetOnLongNames) {
    // 255 characters, the longest name most file systems allow.
    std::string name;
    // Repeats a six-character stretch and cuts it to 250 characters. Each case then adds its own
    // extension.
    while (name.size() < 250) {
        name += "ab_c1 ";
    }
    name.resize(250);
    const struct {
        std::string subject;
        const char* pattern;
        bool expected;
    } cases[] = {
        {name + ".mp3", "\\.mp3$", true},
        {name + ".mp3", "^.*a.*b.*\\.mp3$", true},
        {name + ".mpx", "^.*a.*b.*\\.mp3$", false},
        {name + ".mpx", "(\\a|_| )+\\.mp3$", false},
        {name + ".jpg", "^{.*}\\.((jpg)|(jpeg))$", true},
        {name, "\\d\\d\\d\\d", false},
        {name + ".txt", "{\\a+}.*\\0\\.txt$", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        CRegExp re;
        ASSERT_EQ(re.Parse(c.pattern, false), Error::None);
        CRegExpMatch m;
        EXPECT_EQ(re.Match(c.subject, m), c.expected);
        // None of these may hit the budget, whether they match or not.
        EXPECT_FALSE(m.WasAborted());
    }
}

// With the stack capped at 32, the repeat over 200 characters does not fit and ends as no match
// with WasAborted set. The default limit handles it, and the small limit is enough for a
// three-character subject.
TEST(RegExpTest, StackThatCannotGrowIsNoMatch) {
    CRegExp re;
    ASSERT_EQ(re.Parse("^(a|b)*c$", false), Error::None);
    const std::string subject = std::string(200, 'a') + "c";
    CRegExpMatch small;
    small.SetStackLimit(32);
    EXPECT_FALSE(re.Match(subject, small));
    EXPECT_TRUE(small.WasAborted());
    CRegExpMatch normal;
    EXPECT_TRUE(re.Match(subject, normal));
    EXPECT_FALSE(normal.WasAborted());
    // A short subject fits in the small stack.
    EXPECT_TRUE(re.Match("abc", small));
}

} // namespace
} // namespace svo
