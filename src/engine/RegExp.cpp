/*
 * Compiles a pattern into a flat program of instructions and runs it with a backtracking machine
 * over UTF-8 subjects. RegExpCompiler reads the pattern by recursive descent and writes straight
 * into the CRegExp's program vector and its group and slot counts; Parse resets these and drops
 * the program on any error. Match sizes the CRegExpMatch's group, memory and stack vectors from
 * those counts and lends them to a Machine, whose Run tries one start position after another. A
 * single stack holds both saved values and resume addresses: a failing instruction pops the newest
 * entry and continues there, so values are pushed just under a Call's resume address, and the code
 * at that address pops them again. A case-insensitive pattern is folded while compiling, and the
 * subject is folded the same way while matching.
 */
#include "engine/RegExp.h"

#include <algorithm>
#include <array>
#include <new>

#include "platform/Text.h"

namespace svo {

namespace {

using Op = RegExpOp;
using Error = RegExpParseError;

// A compiled program larger than this is refused as out of memory: '+'
// doubles its operand, so a few nested ones would otherwise take gigabytes.
constexpr std::size_t kMaxProgram = 1u << 16;
// Nesting of groups, negations and alternation chains the compiler follows;
// deeper patterns are refused as out of memory instead of exhausting the stack.
constexpr int kMaxDepth = 500;

// PeekAt returns this past the pattern's end, with length 0, so Skip and Take do not move there
// and EndsSequence sees an end.
constexpr char32_t kEnd = 0xFFFFFFFF;
constexpr std::size_t npos = RegExpSpan::npos;

// The abbreviations: the first character is the key, the rest the expression.
constexpr std::array<std::string_view, 9> kAbbreviations = {
    "a([a-zA-Z0-9])",
    "b([ \\t])",
    "c([a-zA-Z])",
    "d([0-9])",
    "h([0-9a-fA-F])",
    "n(\r|(\r?\n))",
    "q((\"[^\"]*\")|('[^']*'))",
    "w([a-zA-Z]+)",
    "z([0-9]+)",
};

// Only these operands are instruction indexes, and Insert and AppendCopy relocate only them; the
// other operands hold characters, groups or memory slots, and a class's Nop bounds hold characters
// too.
bool HasIndexOperand(Op op) {
    return op == Op::Jump || op == Op::Call || op == Op::RangeSet || op == Op::RangeNotSet;
}

// Folding is applied to both sides of each comparison: the compiler folds the pattern through
// PeekAt and the machine folds the subject, so with folding on, 'Q' and 'q' both become 'q'. ASCII
// takes the shortcut of adding 32 to A-Z.
inline char32_t Fold(char32_t c, bool fold) {
    if (!fold) {
        return c;
    }
    if (c < 0x80) {
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    }
    return text::FoldCase(c);
}

// One character of the subject; ASCII without the decoder's call.
inline text::Char CharAt(std::string_view s, std::size_t pos) {
    const auto b = static_cast<unsigned char>(s[pos]);
    if (b < 0x80) {
        return {b, 1, true};
    }
    return text::DecodeChar(s, pos);
}

} // namespace

// Compiles a pattern in one pass. Where the program needs instructions in
// front of an element it has already compiled (an alternation, a quantifier)
// they are inserted and the element's jump targets moved, and the body of
// '+' is a relocated copy of its first occurrence, so every element is
// compiled once, however deeply it is nested.
class RegExpCompiler {
public:
    // Writes directly into re's program vector and counts groups and slots on re; Parse clears
    // them before constructing this.
    RegExpCompiler(CRegExp& re, std::string_view pattern, bool fold)
        : m_re(re), m_prog(re.m_aProgram), m_text(pattern), m_bFold(fold), m_bTopLevel(true) {}

    // Instruction 0 calls the body at 2 and leaves 1 as the resume address beneath everything the
    // body pushes. When all of the body's choices fail, the machine reaches instruction 1: Advance
    // retries at the next character, while a leading '^' puts Fail there, so the pattern is tried
    // at the start only.
    Error CompilePattern() {
        Emit(Op::Call, 2);
        if (Peek().value == '^') {
            Skip();
            Emit(Op::Fail);
        } else {
            Emit(Op::Advance);
        }
        bool empty = false;
        Sequence(empty);
        // A ')', ']' or '}' that ends the top-level sequence ends the pattern.
        if (m_error == Error::None) {
            // Accept is emitted only on success; after an error Parse discards the program anyway.
            Emit(Op::Accept);
        }
        return m_error;
    }

private:
    struct PatternChar {
        char32_t value;
        std::size_t length;
    };

    // What an element or a unit left behind.
    struct Piece {
        bool compiled = false; // false: dropped (an alternation with nothing on its right)
        bool canBeEmpty = false;
    };

    // Counts the recursion of Unit and Atom. Past kMaxDepth it sets the error, and since Atom and
    // Sequence stop once Failed is true, the descent unwinds instead of going deeper.
    class DepthGuard {
    public:
        explicit DepthGuard(RegExpCompiler& c) : m_c(c) {
            if (++m_c.m_nDepth > kMaxDepth) {
                m_c.SetError(Error::OutOfMemory);
            }
        }
        ~DepthGuard() { --m_c.m_nDepth; }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;

    private:
        RegExpCompiler& m_c;
    };

    [[nodiscard]] bool Failed() const { return m_error != Error::None; }
    // Only the first error is kept.
    void SetError(Error e) {
        if (m_error == Error::None) {
            m_error = e;
        }
    }

    [[nodiscard]] bool AtEnd() const { return m_nPos >= m_text.size(); }
    [[nodiscard]] PatternChar Peek() const { return PeekAt(m_nPos); }
    // Folds as it reads, so every check of a pattern character, metacharacters included, sees the
    // folded value.
    [[nodiscard]] PatternChar PeekAt(std::size_t pos) const {
        if (pos >= m_text.size()) {
            return {kEnd, 0};
        }
        const text::Char c = text::DecodeChar(m_text, pos);
        return {Fold(c.value, m_bFold), c.length};
    }
    PatternChar Take() {
        const PatternChar c = Peek();
        m_nPos += c.length;
        return c;
    }
    void Skip() { m_nPos += Peek().length; }

    // A closing ')', ']' or '}' ends a sequence wherever it appears; the caller decides whether it
    // was the one it expected.
    static bool EndsSequence(char32_t c) { return c == kEnd || c == ')' || c == ']' || c == '}'; }

    // Returns the new instruction's index, or 0 once an error is set or the program is full; Patch
    // ignores the index after an error, so callers need not check.
    std::size_t Emit(Op kind, std::uint32_t operand = 0) {
        if (Failed()) {
            return 0;
        }
        if (m_prog.size() >= kMaxProgram) {
            SetError(Error::OutOfMemory);
            return 0;
        }
        m_prog.push_back({kind, operand});
        return m_prog.size() - 1;
    }

    [[nodiscard]] std::uint32_t Here() const { return static_cast<std::uint32_t>(m_prog.size()); }

    void Patch(std::size_t at, std::size_t target) {
        if (!Failed()) {
            m_prog[at].operand = static_cast<std::uint32_t>(target);
        }
    }

    // Makes room for count instructions at index at; the instructions that
    // move keep pointing at what they pointed at.
    void Insert(std::size_t at, std::size_t count) {
        if (Failed()) {
            return;
        }
        if (m_prog.size() + count > kMaxProgram) {
            SetError(Error::OutOfMemory);
            return;
        }
        // Only instructions behind the gap are adjusted. A jump in front of at that targets at now
        // reaches the inserted code, which is what a loop or alternation wrapped around an element
        // needs.
        m_prog.insert(m_prog.begin() + static_cast<std::ptrdiff_t>(at), count, RegExpInstruction{});
        for (std::size_t i = at + count; i < m_prog.size(); ++i) {
            // Targets at or past at shift by count: with 3 inserted at 10, a Jump to 12 becomes a
            // Jump to 15.
            if (HasIndexOperand(m_prog[i].kind) && m_prog[i].operand >= at) {
                m_prog[i].operand += static_cast<std::uint32_t>(count);
            }
        }
    }

    // Appends a copy of the instructions [from, to), relocated to their new place.
    void AppendCopy(std::size_t from, std::size_t to) {
        if (Failed()) {
            return;
        }
        if (m_prog.size() + (to - from) > kMaxProgram) {
            SetError(Error::OutOfMemory);
            return;
        }
        // delta is the distance from source to copy, so jumps inside the copied range keep their
        // offsets. For example, a class atom at 5..8 with RangeSet 9, copied when the program has
        // 20 instructions, gets RangeSet 24, just past the copy.
        const auto delta = static_cast<std::uint32_t>(m_prog.size() - from);
        for (std::size_t i = from; i < to; ++i) {
            RegExpInstruction ins = m_prog[i];
            if (HasIndexOperand(ins.kind)) {
                ins.operand += delta;
            }
            m_prog.push_back(ins);
        }
    }

    // Alternation units until the pattern ends or an element cannot start.
    void Sequence(bool& canBeEmpty) {
        // The sequence starts as possibly empty; one compiled unit that must consume makes it
        // non-empty, and dropped alternations count as nothing.
        canBeEmpty = true;
        while (!Failed() && !EndsSequence(Peek().value)) {
            const Piece unit = Unit();
            if (unit.compiled && !unit.canBeEmpty) {
                canBeEmpty = false;
            }
        }
    }

    // An element, or an element '|' a unit: the single elements on both sides
    // alternate, chaining to the right.
    Piece Unit() {
        const DepthGuard guard(*this);
        const std::size_t start = m_prog.size();
        // Group and slot counts before the left element; they are restored if the alternation is
        // dropped, so numbers opened on the left are reused.
        const std::size_t groups = m_re.m_nGroups;
        const std::size_t slots = m_re.m_nSlots;
        const Piece left = Element();
        // Without a '|' the element is the whole unit. Alternation binds single elements: "ab|cd"
        // is a, then b or c, then d, and "a|b|c" nests as a or (b or c).
        if (Failed() || Peek().value != '|') {
            return left;
        }
        // The four instructions laid out below go in front of the already compiled left element,
        // which moves to start+4.
        Skip();
        // PushPos, Call left, PopPos, Jump right, left..., Jump end, right..., end
        Insert(start, 4);
        // The left side ends with a jump past the right side; its target is set once the right
        // side is compiled.
        const std::size_t jumpOut = Emit(Op::Jump);
        const std::size_t rightStart = m_prog.size();
        Piece right;
        // A '|' directly before a closer or the end leaves right uncompiled, as does a right side
        // that is itself a dropped alternation.
        if (!EndsSequence(Peek().value)) {
            right = Unit();
        }
        if (Failed()) {
            return {};
        }
        if (!right.compiled) {
            // Nothing on the right: the whole alternation is dropped.
            m_prog.resize(start);
            // Also forgets the groups and slots the left side opened: "{x}|" compiles to nothing
            // and opens no group.
            m_re.m_nGroups = groups;
            m_re.m_nSlots = slots;
            return {};
        }
        // At run time: save the position, then call the left side with start+2 as resume address.
        // A later failure, in the left side or anywhere after the alternation, comes back there;
        // PopPos restores the position and the jump enters the right side.
        m_prog[start] = {Op::PushPos, 0};
        m_prog[start + 1] = {Op::Call, static_cast<std::uint32_t>(start + 4)};
        m_prog[start + 2] = {Op::PopPos, 0};
        m_prog[start + 3] = {Op::Jump, static_cast<std::uint32_t>(rightStart)};
        Patch(jumpOut, m_prog.size());
        // The alternation can be empty if either side can.
        return {true, left.canBeEmpty || right.canBeEmpty};
    }

    // One atom and its optional quantifier.
    Piece Element() {
        const std::size_t start = m_prog.size();
        const Piece atom = Atom();
        if (Failed()) {
            return {};
        }
        const char32_t q = Peek().value;
        if (q != '*' && q != '+' && q != '?') {
            return atom;
        }
        Skip();
        const bool lazy = Peek().value == '?';
        if (lazy) {
            Skip();
        }
        // A loop over an element that can match empty is refused, e.g. "(a?)*"; an optional one is
        // allowed.
        if (atom.canBeEmpty && q != '?') {
            SetError(Error::EmptyRepeat);
            return {};
        }
        const std::size_t end = m_prog.size();
        // For '+' the atom stays as the mandatory first occurrence and the loop
        // repeats a copy of it; otherwise the loop is built around the atom.
        const std::size_t loop = q == '+' ? end : start;
        // Only '?' runs its body at most once; '*' and '+' end the body with a jump back to loop.
        const bool repeat = q != '?';
        if (lazy) {
            // Going on comes first; backtracking enters the body, at the
            // position where going on was tried (PushPos/PopPos around the Call).
            if (q == '+') {
                // Three placeholders at loop = end, followed by the atom's copy as the body; the
                // atom in front of them is the required first match.
                Emit(Op::Nop), Emit(Op::Nop), Emit(Op::Nop);
                AppendCopy(start, end);
            } else {
                Insert(loop, 3);
            }
            if (repeat) {
                Emit(Op::Jump, static_cast<std::uint32_t>(loop));
            }
            if (Failed()) {
                return {};
            }
            // Runs as: save the position, call the code after the loop (Here, past the back jump),
            // and on failure restore the position and fall into the body. For "a*?b" on "aab", b
            // is tried at 0, then one a and b at 1, then another a and b at 2.
            m_prog[loop] = {Op::PushPos, 0};
            m_prog[loop + 1] = {Op::Call, Here()};
            m_prog[loop + 2] = {Op::PopPos, 0};
        } else {
            // A memory slot of its own holds the position where the current iteration began.
            const auto slot = static_cast<std::uint32_t>(m_re.m_nSlots++);
            if (q == '+') {
                // Seven placeholders for the loop head, placed behind the atom for '+'.
                for (int i = 0; i < 7; ++i) {
                    Emit(Op::Nop);
                }
                AppendCopy(start, end);
            } else {
                Insert(loop, 7);
            }
            // An iteration that consumed nothing fails, so the loop cannot spin on an empty match;
            // otherwise the new start is recorded, and '*' and '+' try once more.
            Emit(Op::FailIfNoProgress, slot);
            Emit(Op::StorePos, slot);
            if (repeat) {
                Emit(Op::Jump, static_cast<std::uint32_t>(loop));
            }
            if (Failed()) {
                return {};
            }
            // Head: save the slot's old value, record the start, save the position and call the
            // body at loop+7 with loop+4 as resume address. When the body or anything after it
            // fails, PopPos and PopMemory restore the position and slot from before that
            // iteration, and the jump leaves the loop, so a greedy loop gives back one iteration
            // per failure.
            m_prog[loop] = {Op::PushMemory, slot};
            m_prog[loop + 1] = {Op::StorePos, slot};
            m_prog[loop + 2] = {Op::PushPos, 0};
            m_prog[loop + 3] = {Op::Call, static_cast<std::uint32_t>(loop + 7)};
            m_prog[loop + 4] = {Op::PopPos, 0};
            m_prog[loop + 5] = {Op::PopMemory, slot};
            m_prog[loop + 6] = {Op::Jump, Here()};
        }
        // '+' is empty only if its atom can be; '*' and '?' can always match nothing.
        return {true, q == '+' ? atom.canBeEmpty : true};
    }

    // Nested atoms (groups, negations) count toward the depth limit here.
    Piece Atom() {
        const DepthGuard guard(*this);
        if (Failed()) {
            return {};
        }
        const PatternChar c = Peek();
        switch (c.value) {
        case '.':
            Skip();
            Emit(Op::Any);
            return {true, false};
        case '[':
            Skip();
            Class();
            return {true, false};
        case '(':
            Skip();
            return Parenthesis();
        case '{':
            Skip();
            return Group();
        case '\\':
            Skip();
            return Escape();
        case '!':
            // '!' negates only when an atom follows; in "a!" or "!)" it is a literal '!'.
            if (!EndsSequence(PeekAt(m_nPos + c.length).value)) {
                Skip();
                return Negation();
            }
            break;
        case '$':
            // '$' means end of subject only as the last character of the whole pattern, outside
            // abbreviations: "a$" anchors, while "a$b" and "{a$}" match a literal '$'.
            if (m_bTopLevel && m_nPos + c.length == m_text.size()) {
                Skip();
                Emit(Op::Symbol, 0);
                return {true, false};
            }
            break;
        default:
            break;
        }
        // Any other character, also '*', '+', '?' and '|' where no element
        // precedes them, matches itself.
        Skip();
        Emit(Op::Symbol, static_cast<std::uint32_t>(c.value));
        return {true, false};
    }

    // Call inner, Return, inner (or Nop).
    Piece Parenthesis() {
        // Call jumps over the Return into the inner code, which then falls through to whatever
        // follows the parenthesis. Backtracking onto the pushed resume address reaches the Return,
        // which fails on to the next older entry.
        const std::size_t call = Emit(Op::Call);
        Emit(Op::Return);
        Patch(call, m_prog.size());
        const Piece inner = Inner();
        if (!Failed() && Peek().value != ')') {
            SetError(Error::ParenthesisExpected);
        }
        Skip();
        return inner;
    }

    // PushGroup n, GroupStart n, Call inner, PopGroup n, Return, inner (or
    // Nop), GroupEnd n: backtracking out of the group restores its old span.
    Piece Group() {
        // Groups are numbered from 0 in the order their '{' appears.
        const auto n = static_cast<std::uint32_t>(m_re.m_nGroups++);
        Emit(Op::PushGroup, n);
        Emit(Op::GroupStart, n);
        const std::size_t call = Emit(Op::Call);
        Emit(Op::PopGroup, n);
        Emit(Op::Return);
        // GroupStart records the start before the Call and GroupEnd records the end after the
        // inner code. PushGroup and PopGroup around the Call put back the group's previous span
        // when matching backtracks through it.
        Patch(call, m_prog.size());
        const Piece inner = Inner();
        if (!Failed() && Peek().value != '}') {
            SetError(Error::BraceExpected);
        }
        Skip();
        Emit(Op::GroupEnd, n);
        return inner;
    }

    // An empty "()" or "{}" gets a Nop and counts as possibly empty.
    Piece Inner() {
        const std::size_t start = m_prog.size();
        bool canBeEmpty = true;
        Sequence(canBeEmpty);
        if (m_prog.size() == start) {
            Emit(Op::Nop);
        }
        return {true, canBeEmpty};
    }

    // The atom must not match here; consumes nothing. If the atom matches,
    // the stack is cut back and the negation fails; if it fails, matching goes
    // on after the negation at the old position.
    Piece Negation() {
        const auto pos = static_cast<std::uint32_t>(m_re.m_nSlots++);
        const auto depth = static_cast<std::uint32_t>(m_re.m_nSlots++);
        // If the atom fails, backtracking pops the Call's resume address, the loads restore
        // position and depth, and the jump leaves the negation. If the atom matches, the loads
        // after it cut the stack back to the saved depth, dropping the atom's choices and that
        // resume address, and Return fails into what came before. "!a." on "ab" fails at 0 and
        // matches "b" at 1.
        Emit(Op::StorePos, pos);
        Emit(Op::StoreStackDepth, depth);
        const std::size_t call = Emit(Op::Call);
        Emit(Op::LoadPos, pos);
        Emit(Op::LoadStackDepth, depth);
        const std::size_t jumpOut = Emit(Op::Jump);
        Patch(call, m_prog.size());
        const Piece atom = Atom();
        Emit(Op::LoadPos, pos);
        Emit(Op::LoadStackDepth, depth);
        Emit(Op::Return);
        Patch(jumpOut, m_prog.size());
        return {true, atom.canBeEmpty};
    }

    Piece Escape() {
        const PatternChar c = Peek();
        if (c.value == kEnd) {
            // A lone backslash at the end stands for itself.
            Emit(Op::Symbol, '\\');
            return {true, false};
        }
        // Digits form a back reference: "\12" names group 12. The number stops growing past
        // kMaxProgram, so a long run of digits cannot overflow. Only groups whose '{' came earlier
        // are accepted, so "{a}\0" compiles and "\0{a}" is UnknownGroup.
        if (c.value >= '0' && c.value <= '9') {
            std::size_t group = 0;
            while (Peek().value >= '0' && Peek().value <= '9') {
                const auto digit = static_cast<std::size_t>(Take().value - '0');
                group = group > kMaxProgram ? group : group * 10 + digit;
            }
            if (group >= m_re.m_nGroups) {
                SetError(Error::UnknownGroup);
                return {};
            }
            Emit(Op::BackReference, static_cast<std::uint32_t>(group));
            return {true, false};
        }
        Skip();
        // Keys are compared with the possibly folded character, so in a case-insensitive pattern
        // "\D" acts as "\d".
        for (std::string_view entry : kAbbreviations) {
            if (static_cast<char32_t>(entry.front()) == c.value) {
                return Abbreviation(entry.substr(1));
            }
        }
        // Any other escaped character is literal, e.g. "\." or "\*".
        Emit(Op::Symbol, static_cast<std::uint32_t>(c.value));
        return {true, false};
    }

    // The expression compiled as one element by the same compiler.
    Piece Abbreviation(std::string_view expression) {
        // Compiles the abbreviation's text in place of the pattern, then puts back the text, the
        // position and the top-level flag; with m_bTopLevel false, a '$' inside stays literal.
        const std::string_view text = m_text;
        const std::size_t pos = m_nPos;
        const bool topLevel = m_bTopLevel;
        m_text = expression;
        m_nPos = 0;
        m_bTopLevel = false;
        const Piece piece = Element();
        // The expression must compile as exactly one element. An error inside it, or text left
        // over, is reported as AbbreviationFailed in place of its own error; m_error is cleared
        // first so SetError can replace it.
        if (Failed() || !AtEnd()) {
            m_error = Error::None;
            SetError(Error::AbbreviationFailed);
        }
        m_text = text;
        m_nPos = pos;
        m_bTopLevel = topLevel;
        return piece;
    }

    // [...] or [^...]: RangeSet or RangeNotSet, then a pair of Nop bounds
    // per item.
    void Class() {
        const bool negated = Peek().value == '^';
        if (negated) {
            Skip();
        }
        if (AtEnd()) {
            SetError(Error::BracketExpected);
            return;
        }
        // "[]" and "[^]" are EmptyClass, so ']' cannot be a class's first literal; "\]" can be
        // used instead.
        if (Peek().value == ']') {
            SetError(Error::EmptyClass);
            return;
        }
        // The head's operand will hold the index after the last bound pair, where matching
        // continues.
        const std::size_t head = Emit(negated ? Op::RangeNotSet : Op::RangeSet);
        for (;;) {
            if (Failed()) {
                return;
            }
            if (AtEnd()) {
                SetError(Error::BracketExpected);
                return;
            }
            if (Peek().value == ']') {
                Skip();
                break;
            }
            const char32_t low = ClassChar();
            char32_t high = low;
            // A '-' right before ']' is an error ("[a-]" is BracketExpected), and a reversed range
            // like "[z-a]" is InvalidRange.
            if (Peek().value == '-') {
                Skip();
                if (AtEnd() || Peek().value == ']') {
                    SetError(Error::BracketExpected);
                    return;
                }
                high = ClassChar();
                if (high < low) {
                    SetError(Error::InvalidRange);
                    return;
                }
            }
            // Each item is a low/high pair, and a single character gets equal bounds: "[a-cx]"
            // yields (a,c) and (x,x).
            Emit(Op::Nop, static_cast<std::uint32_t>(low));
            Emit(Op::Nop, static_cast<std::uint32_t>(high));
        }
        Patch(head, m_prog.size());
    }

    // A character of a class: a backslash takes the next one literally, "\t"
    // is a tab, and a backslash at the very end is itself.
    char32_t ClassChar() {
        const PatternChar c = Take();
        // Take has already folded both characters, so with folding on "[A-C]" becomes the range a
        // to c.
        if (c.value != '\\' || AtEnd()) {
            return c.value;
        }
        const PatternChar next = Take();
        return next.value == 't' ? U'\t' : next.value;
    }

    CRegExp& m_re;
    std::vector<RegExpInstruction>& m_prog;
    std::string_view m_text;
    std::size_t m_nPos = 0;
    bool m_bFold;
    bool m_bTopLevel; // false inside an abbreviation's expression
    int m_nDepth = 0;
    Error m_error = Error::None;
};

// Resets every field first, so a failed Parse leaves an empty program, and Match then returns
// false.
RegExpParseError CRegExp::Parse(std::string_view pattern, bool caseSensitive) {
    m_aProgram.clear();
    m_nGroups = 0;
    m_nSlots = 0;
    m_bCaseSensitive = caseSensitive;
    m_eLastError = Error::None;
    // A view with no data is NoPattern; an empty pattern with data compiles to Call, Advance,
    // Accept and matches empty at 0.
    if (pattern.data() == nullptr) {
        m_eLastError = Error::NoPattern;
        return m_eLastError;
    }
    // The pattern is a text: like a C string it ends at a NUL, which would
    // otherwise compile to the end-of-subject symbol.
    pattern = pattern.substr(0, pattern.find('\0'));
    try {
        // Reserves room for a program about as long as the pattern, capped at kMaxProgram; an
        // allocation failure anywhere in compiling becomes OutOfMemory.
        m_aProgram.reserve(std::min(pattern.size() + 8, kMaxProgram));
        RegExpCompiler compiler(*this, pattern, !caseSensitive);
        m_eLastError = compiler.CompilePattern();
    } catch (const std::bad_alloc&) {
        m_eLastError = Error::OutOfMemory;
    }
    if (m_eLastError != Error::None) {
        m_aProgram.clear();
    }
    return m_eLastError;
}

namespace {

// The matcher's registers for one Match call.
class Machine {
public:
    Machine(std::span<const RegExpInstruction> prog, std::string_view subject, bool fold,
            std::vector<RegExpSpan>& groups, std::vector<std::size_t>& memory,
            std::vector<std::size_t>& stack, std::size_t stackLimit)
        : m_prog(prog), m_s(subject), m_bFold(fold), m_groups(groups), m_memory(memory), m_stack(stack),
          m_nStackLimit(stackLimit) {}

    enum class Result { Match, NoMatch, Aborted };

    // matchStart is the current attempt's start; matchEnd is the position at Accept.
    Result Run(std::size_t& matchStart, std::size_t& matchEnd) {
        std::size_t attempt = 0;
        std::size_t p = 0;
        std::size_t pc = 0;
        // Every executed instruction costs one step, so a pattern that backtracks too long ends as
        // Aborted instead of running on.
        std::uint64_t budget = CRegExpMatch::kStepBudget;
        m_nDepth = 0;
        for (;;) {
            if (--budget == 0) {
                return Result::Aborted;
            }
            const RegExpInstruction ins = m_prog[pc];
            bool ok = true;
            switch (ins.kind) {
            case Op::Nop:
                ++pc;
                break;
            case Op::GroupStart:
                m_groups[ins.operand].start = p;
                ++pc;
                break;
            case Op::GroupEnd:
                m_groups[ins.operand].end = p;
                ++pc;
                break;
            case Op::Symbol:
                // Operand 0 is the end of the subject and consumes nothing.
                if (ins.operand == 0) {
                    ok = p == m_s.size();
                } else if (p < m_s.size()) {
                    const text::Char c = CharAt(m_s, p);
                    // Consumes the character's whole UTF-8 length, and only when it matches.
                    ok = Fold(c.value, m_bFold) == ins.operand;
                    p += ok ? c.length : 0;
                } else {
                    ok = false;
                }
                ++pc;
                break;
            case Op::Any:
                ok = p < m_s.size();
                if (ok) {
                    p += CharAt(m_s, p).length;
                }
                ++pc;
                break;
            case Op::RangeSet:
            case Op::RangeNotSet:
                ok = p < m_s.size();
                if (ok) {
                    const text::Char c = CharAt(m_s, p);
                    const char32_t v = Fold(c.value, m_bFold);
                    bool inside = false;
                    // Scans the Nop pairs between the head and its operand: a folded character
                    // inside any pair satisfies RangeSet, and one outside all pairs satisfies
                    // RangeNotSet.
                    for (std::size_t i = pc + 1; i + 1 < ins.operand; i += 2) {
                        if (m_prog[i].operand <= v && v <= m_prog[i + 1].operand) {
                            inside = true;
                            break;
                        }
                    }
                    ok = inside == (ins.kind == Op::RangeSet);
                    p += ok ? c.length : 0;
                }
                // The jump past the pairs matters only on success; on a mismatch ok is false and
                // the failure path below picks the next pc.
                pc = ins.operand;
                break;
            case Op::Jump:
                pc = ins.operand;
                break;
            case Op::PushPos:
                ok = Push(p);
                ++pc;
                break;
            case Op::PopPos:
                ok = Pop(p);
                ++pc;
                break;
            case Op::Call:
                // Call is a choice point: it records pc+1 and goes on at the target, and the
                // recorded address is resumed only when something later fails.
                ok = Push(pc + 1);
                pc = ins.operand;
                break;
            case Op::Return:
                // Return is a plain failure that backtracks to the newest entry.
                ok = false;
                break;
            case Op::PushMemory:
                ok = Push(m_memory[ins.operand]);
                ++pc;
                break;
            case Op::PopMemory:
                ok = Pop(m_memory[ins.operand]);
                ++pc;
                break;
            case Op::StorePos:
                m_memory[ins.operand] = p;
                ++pc;
                break;
            case Op::StoreStackDepth:
                m_memory[ins.operand] = m_nDepth;
                ++pc;
                break;
            case Op::LoadPos:
                p = m_memory[ins.operand];
                ++pc;
                break;
            case Op::LoadStackDepth:
                // A saved depth above the current one cannot be cut back to, so the run ends as
                // Aborted.
                if (m_memory[ins.operand] > m_nDepth) {
                    return Result::Aborted;
                }
                m_nDepth = m_memory[ins.operand];
                ++pc;
                break;
            case Op::FailIfNoProgress:
                // Fails when the position still equals the slot, i.e. the loop body consumed
                // nothing.
                ok = p != m_memory[ins.operand];
                ++pc;
                break;
            case Op::BackReference:
                ok = BackReference(m_groups[ins.operand], p);
                ++pc;
                break;
            case Op::Fail:
                return Result::NoMatch;
            case Op::Advance:
                // Each Advance moves the attempt one character on and restarts at 0 with an empty
                // stack and cleared groups. No attempt starts at the end of a non-empty subject:
                // "$" on "ab" tries 0 and 1 and then gives up, and only an empty subject is tried
                // at its end.
                if (attempt >= m_s.size()) {
                    return Result::NoMatch;
                }
                attempt += CharAt(m_s, attempt).length;
                if (attempt >= m_s.size()) {
                    return Result::NoMatch;
                }
                p = attempt;
                pc = 0;
                m_nDepth = 0;
                std::fill(m_groups.begin(), m_groups.end(), RegExpSpan{});
                break;
            case Op::Accept:
                matchStart = attempt;
                matchEnd = p;
                return Result::Match;
            case Op::PushGroup:
                // Start is pushed under end, so PopGroup pops end first.
                ok = Push(m_groups[ins.operand].start) && Push(m_groups[ins.operand].end);
                ++pc;
                break;
            case Op::PopGroup:
                ok = Pop(m_groups[ins.operand].end) && Pop(m_groups[ins.operand].start);
                ++pc;
                break;
            }
            if (ok) {
                continue;
            }
            // A failed push or pop (stack limit, no memory, empty stack) aborts the match instead
            // of backtracking through lost entries.
            if (m_bBroken) {
                return Result::Aborted;
            }
            // Fail: continue where the newest entry says.
            pc = m_nDepth == 0 ? 0 : m_stack[--m_nDepth];
            // The failure path takes the newest entry as the next pc (an empty stack restarts at
            // 0); an entry that is not an instruction index ends the run as Aborted.
            if (pc >= m_prog.size()) {
                return Result::Aborted;
            }
        }
    }

private:
    bool Push(std::size_t value) {
        // Never goes past m_nStackLimit; below it, a full vector grows first.
        if (m_nDepth >= m_nStackLimit || (m_nDepth == m_stack.size() && !Grow())) {
            m_bBroken = true;
            return false;
        }
        m_stack[m_nDepth++] = value;
        return true;
    }

    bool Pop(std::size_t& value) {
        if (m_nDepth == 0) {
            m_bBroken = true;
            return false;
        }
        value = m_stack[--m_nDepth];
        return true;
    }

    // Twice the depth plus four entries, within the limit; a stack that cannot
    // grow ends the match, so no entry is ever lost.
    bool Grow() {
        // From depth 16 the stack grows to 36, then 76, each time capped at the limit; if the cap
        // is not above the depth, growing is refused.
        const std::size_t size = std::min(m_nDepth * 2 + 4, m_nStackLimit);
        if (size <= m_nDepth) {
            return false;
        }
        try {
            m_stack.resize(size);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // A group for which IsSet is false, or whose span is empty, matches empty without moving.
    bool BackReference(const RegExpSpan& group, std::size_t& p) const {
        if (!group.IsSet() || group.end <= group.start) {
            return true;
        }
        if (!m_bFold) {
            const std::size_t length = group.end - group.start;
            // Case-sensitive: compares bytes, and fails when fewer bytes remain than the group
            // holds.
            if (m_s.size() - p < length || m_s.compare(p, length, m_s.substr(group.start, length)) != 0) {
                return false;
            }
            p += length;
            return true;
        }
        // Folded: compares character by character, with i and q each advancing by their own
        // character's length, so the two texts may differ in bytes.
        std::size_t q = p;
        for (std::size_t i = group.start; i < group.end;) {
            if (q >= m_s.size()) {
                return false;
            }
            const text::Char a = CharAt(m_s, i);
            const text::Char b = CharAt(m_s, q);
            if (Fold(a.value, true) != Fold(b.value, true)) {
                return false;
            }
            i += a.length;
            q += b.length;
        }
        p = q;
        return true;
    }

    std::span<const RegExpInstruction> m_prog;
    std::string_view m_s;
    bool m_bFold;
    std::vector<RegExpSpan>& m_groups;
    std::vector<std::size_t>& m_memory;
    std::vector<std::size_t>& m_stack;
    std::size_t m_nStackLimit;
    std::size_t m_nDepth = 0;
    bool m_bBroken = false;
};

} // namespace

// Clears earlier results first. match keeps its vectors between calls, and here the stack is only
// ever grown, to at least 16 entries.
bool CRegExp::Match(std::string_view subject, CRegExpMatch& match, std::size_t* endPos) const {
    match.m_match = {};
    match.m_bAborted = false;
    // A pattern that was never parsed or failed to parse matches nothing and is not reported as
    // aborted.
    if (m_eLastError != Error::None || m_aProgram.empty()) {
        match.m_aGroups.clear();
        return false;
    }
    try {
        // One unset span per group the pattern opened, and every memory slot starts as npos.
        match.m_aGroups.assign(m_nGroups, RegExpSpan{});
        match.m_aMemory.assign(m_nSlots, npos);
        if (match.m_aStack.size() < 16) {
            match.m_aStack.resize(16);
        }
    } catch (const std::bad_alloc&) {
        match.m_bAborted = true;
        return false;
    }
    // The machine works in match's own vectors, so the grown stack is reused by the next call.
    Machine machine(m_aProgram, subject, !m_bCaseSensitive, match.m_aGroups, match.m_aMemory, match.m_aStack,
                    match.m_nStackLimit);
    std::size_t start = 0;
    std::size_t end = 0;
    const Machine::Result result = machine.Run(start, end);
    if (result != Machine::Result::Match) {
        // Aborted (step budget, stack limit or memory) is kept apart from a plain no-match; in
        // either case no group span is left set.
        match.m_bAborted = result == Machine::Result::Aborted;
        std::fill(match.m_aGroups.begin(), match.m_aGroups.end(), RegExpSpan{});
        return false;
    }
    match.m_match = {start, end};
    if (endPos != nullptr) {
        *endPos = end;
    }
    return true;
}

} // namespace svo
