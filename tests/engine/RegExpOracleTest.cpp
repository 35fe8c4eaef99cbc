// Random patterns, written both in our syntax and in ECMAScript, matched
// against random subjects: both engines search leftmost-first with the same
// backtracking order, so they must agree on the match and its span.
#include <random>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "engine/RegExp.h"

namespace svo {
namespace {

// One pattern in both spellings.
struct Pair {
    // The pattern in the engine's own syntax: braces capture, parentheses only group, '!' negates,
    // and back references count from 0.
    std::string ours;
    // The same pattern for std::regex, where the engine's groups become capturing groups numbered
    // from 1.
    std::string ecma;
    bool nullable = false; // by our compiler's rule, which decides error 9
};

// Builds random pattern pairs and subjects from one seeded generator, so a failing case repeats
// exactly on the same standard library.
class PatternMaker {
public:
    explicit PatternMaker(unsigned seed) : m_rng(seed) {}

    // A top-level sequence, optionally anchored; negations and back
    // references only at this level, where both engines see the same captures.
    Pair Pattern() {
        Pair p;
        // Group numbers restart with each pattern. A back reference picks only among groups opened
        // earlier in the top-level sequence.
        m_nGroups = 0;
        const int n = Pick(4);
        for (int i = 0; i < n; ++i) {
            Pair e;
            const int kind = Pick(10);
            if (kind == 0) {
                const Pair atom = Atom(1);
                // Negates a single atom. It is marked nullable because it consumes nothing.
                e = {"!" + atom.ours, "(?!" + atom.ecma + ")", true};
            } else if (kind == 1 && m_nGroups > 0) {
                const int g = Pick(m_nGroups);
                // The engine counts references from 0 and ECMAScript from 1, hence g + 1.
                e = {"\\" + std::to_string(g), "\\" + std::to_string(g + 1), false};
            } else if (kind == 2) {
                const int g = m_nGroups++;
                (void)g;
                const Pair inner = Sequence(1);
                e = {"{" + inner.ours + "}", "(" + inner.ecma + ")", inner.nullable};
            } else {
                e = Unit(1);
            }
            p.ours += e.ours;
            p.ecma += e.ecma;
        }
        // Each anchor is added with a chance of one in four.
        if (Pick(4) == 0) {
            p.ours = "^" + p.ours;
            p.ecma = "^" + p.ecma;
        }
        if (Pick(4) == 0) {
            p.ours += "$";
            p.ecma += "$";
        }
        return p;
    }

    std::string Subject() {
        std::string s;
        // Up to eight characters drawn from a, b, c, A and B. Case-insensitive rounds therefore
        // see letters that differ only in case.
        const int n = Pick(9);
        for (int i = 0; i < n; ++i) {
            s += "abcAB"[Pick(5)];
        }
        return s;
    }

private:
    // Uniform integer from 0 to n - 1.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

    Pair Sequence(int depth) {
        // An empty sequence is nullable, and it stays so only while each added unit is nullable
        // too.
        Pair p{"", "", true};
        const int n = Pick(3);
        for (int i = 0; i < n; ++i) {
            const Pair u = Unit(depth);
            p.ours += u.ours;
            p.ecma += u.ecma;
            p.nullable = p.nullable && u.nullable;
        }
        return p;
    }

    Pair Unit(int depth) {
        const Pair left = Element(depth);
        // Four times in five an element stands alone. Otherwise it alternates with another unit,
        // which may itself chain more alternatives. The engine's '|' takes one element a side, so
        // the ECMAScript form wraps the alternation in (?: ).
        if (Pick(5) != 0) {
            return left;
        }
        const Pair right = Unit(depth);
        return {left.ours + "|" + right.ours, "(?:" + left.ecma + "|" + right.ecma + ")",
                left.nullable || right.nullable};
    }

    Pair Element(int depth) {
        const Pair atom = Atom(depth);
        static const char* const kQuantifiers[] = {"*", "+", "?", "*?", "+?", "??"};
        // Nothing nullable is repeated: '*' and '+' refuse it, and for '?'
        // libstdc++ lets the body match empty where ECMAScript does not.
        if (atom.nullable || Pick(3) != 0) {
            return atom;
        }
        const std::string q = kQuantifiers[Pick(6)];
        // The '*' and '?' forms can match empty and the '+' forms cannot, which is what q[0] !=
        // '+' records.
        return {atom.ours + q, "(?:" + atom.ecma + ")" + q, q[0] != '+'};
    }

    Pair Atom(int depth) {
        // Below depth 3, choices 4 and 5 nest a sequence, and choices 2, 3 and 6 give a literal
        // letter. At depth 3 only Pick(4) is drawn, giving dot, class or letter, so nesting stops
        // there.
        switch (depth < 3 ? Pick(7) : Pick(4)) {
        case 0:
            return {".", ".", false};
        case 1: {
            static const char* const kClasses[] = {"[ab]", "[^a]", "[a-b]", "[^bc]", "[c]"};
            const std::string c = kClasses[Pick(5)];
            return {c, c, false};
        }
        case 4:
        case 5: {
            const Pair inner = Sequence(depth + 1);
            return {"(" + inner.ours + ")", "(?:" + inner.ecma + ")", inner.nullable};
        }
        default: {
            const std::string c(1, "abc"[Pick(3)]);
            return {c, c, false};
        }
        }
    }

    std::mt19937 m_rng;
    int m_nGroups = 0;
};

TEST(RegExpOracleTest, AgreesWithStdRegexOnRandomPatterns) {
    // A fixed seed keeps the 3000 rounds identical on each run.
    PatternMaker maker(20261212);
    int compared = 0;
    for (int round = 0; round < 3000; ++round) {
        const Pair p = maker.Pattern();
        // Rounds alternate between case-sensitive and case-insensitive compilation.
        const bool caseSensitive = round % 2 == 0;
        CRegExp re;
        // Nullable bodies are never repeated, so each generated pattern should compile. A failure
        // is recorded and the round skipped.
        if (re.Parse(p.ours, caseSensitive) != RegExpParseError::None) {
            ADD_FAILURE() << "does not compile: " << p.ours;
            continue;
        }
        auto flags = std::regex::ECMAScript;
        if (!caseSensitive) {
            flags |= std::regex::icase;
        }
        const std::regex oracle(p.ecma, flags);
        for (int s = 0; s < 6; ++s) {
            const std::string subject = maker.Subject();
            std::smatch expected;
            bool found = std::regex_search(subject, expected, oracle);
            // Our engine never starts an attempt after the last character of
            // a non-empty subject.
            if (found && !subject.empty() &&
                static_cast<std::size_t>(expected.position(0)) == subject.size()) {
                // Example: "x?$" on "abc". std::regex finds an empty match at position 3, while
                // the engine reports none.
                found = false;
            }
            CRegExpMatch m;
            const bool got = re.Match(subject, m);
            SCOPED_TRACE(p.ours + " / " + p.ecma + " ~ \"" + subject + "\"" +
                         (caseSensitive ? "" : " (no case)"));
            ASSERT_EQ(got, found);
            // A match cut short by the budget would make the comparison meaningless.
            ASSERT_FALSE(m.WasAborted());
            if (got) {
                const RegExpSpan span = m.GetMatch();
                ASSERT_EQ(span.start, static_cast<std::size_t>(expected.position(0)));
                // The start positions are already equal, so equal lengths also make the ends
                // equal.
                ASSERT_EQ(span.end - span.start, static_cast<std::size_t>(expected.length(0)));
            }
            ++compared;
        }
    }
    // Confirms that no round was skipped by a compile failure.
    EXPECT_EQ(compared, 3000 * 6);
}

} // namespace
} // namespace svo
