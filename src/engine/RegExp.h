#pragma once

// The small backtracking regular-expression engine behind the categories
// whose masks are regular expressions. A pattern compiles into a program of
// simple instructions; a match runs it over the subject with an explicit
// backtracking stack. Patterns and subjects are UTF-8 and are read as
// characters: '.' and a class match one character of a name, and a byte that
// is not valid UTF-8 counts as one character of its own.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace svo {

enum class RegExpParseError : std::int32_t {
    None = 0,
    OutOfMemory = 1,         // also: a pattern too large or too deeply nested to compile
    BraceExpected = 2,       // '{' without its '}'
    ParenthesisExpected = 3, // '(' without its ')'
    BracketExpected = 4,     // '[' without its ']', or a range without its upper bound
    AbbreviationFailed = 5,
    EmptyClass = 6,   // "[]" or "[^]"
    UnknownGroup = 7, // a back reference to a group not opened yet
    InvalidRange = 8, // a range whose upper bound is below its lower bound
    EmptyRepeat = 9,  // '*' or '+' (greedy or not) on something that can match empty text
    NoPattern = 10,
};

enum class RegExpOp : std::uint8_t {
    Nop,              // nothing; also holds one bound of a class
    GroupStart,       // group start := p
    GroupEnd,         // group end := p
    Symbol,           // the character at p; character 0 is the end of the subject
    Any,              // any one character
    RangeSet,         // a character within one of the bound pairs that follow; operand: index after them
    RangeNotSet,      // a character within none of them
    Jump,             // continue at the operand
    PushPos,          // push p
    PopPos,           // p := pop
    Call,             // push the next index, continue at the operand
    Return,           // fail
    PushMemory,       // push memory[slot]
    PopMemory,        // memory[slot] := pop
    StorePos,         // memory[slot] := p
    StoreStackDepth,  // memory[slot] := stack depth
    LoadPos,          // p := memory[slot]
    LoadStackDepth,   // stack depth := memory[slot]
    FailIfNoProgress, // fail when p = memory[slot]
    BackReference,    // the text last captured by the group
    Fail,             // no match
    Advance,          // next attempt, one character further
    Accept,           // match found
    PushGroup,        // push the group's start and end
    PopGroup,         // restore them
};

struct RegExpInstruction {
    RegExpOp kind = RegExpOp::Nop;
    std::uint32_t operand = 0; // a character, group, memory slot or instruction index

    bool operator==(const RegExpInstruction&) const = default;
};

// A span of the subject in bytes; both ends are npos while unset.
struct RegExpSpan {
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    std::size_t start = npos;
    std::size_t end = npos;

    [[nodiscard]] bool IsSet() const { return start != npos && end != npos; }
    bool operator==(const RegExpSpan&) const = default;
};

// The state of one match: group spans, memory slots and the backtracking
// stack. Reusing one object for many matches saves its allocations.
class CRegExpMatch {
public:
    // The step budget of one Match call. A sensible pattern needs a few
    // thousand steps for a file name; only runaway backtracking such as (a+)+b
    // on a long run of a's comes near it, and it then ends as no match.
    static constexpr std::uint64_t kStepBudget = 20'000'000;
    // Entries of the backtracking stack one match may use (the budget also
    // bounds it; this keeps the memory of a runaway match small).
    static constexpr std::size_t kDefaultStackLimit = 1u << 20;

    [[nodiscard]] std::size_t GetGroupCount() const { return m_aGroups.size(); }
    // The span of group n as it was captured, in bytes of the subject.
    [[nodiscard]] RegExpSpan GetGroup(std::size_t n) const {
        return n < m_aGroups.size() ? m_aGroups[n] : RegExpSpan{};
    }
    // The span of the whole match.
    [[nodiscard]] RegExpSpan GetMatch() const { return m_match; }
    // Whether the last match gave up because it ran out of steps or stack.
    [[nodiscard]] bool WasAborted() const { return m_bAborted; }

    // Lowers the stack limit; for tests of a stack that cannot grow.
    void SetStackLimit(std::size_t entries) { m_nStackLimit = entries; }

private:
    friend class CRegExp;

    std::vector<RegExpSpan> m_aGroups;
    std::vector<std::size_t> m_aMemory;
    std::vector<std::size_t> m_aStack;
    std::size_t m_nStackLimit = kDefaultStackLimit;
    RegExpSpan m_match;
    bool m_bAborted = false;
};

// One compiled pattern.
class CRegExp {
public:
    // Compiles the pattern, discarding any previous program. A string_view
    // without data (not even an empty string) is "no pattern". Without case
    // sensitivity letters match regardless of case (the pattern and the subject
    // are compared in folded form, see text::FoldCase). The program treats the
    // pattern as a text: no byte beyond its end is read, and a pattern ending in
    // a lone backslash has a literal backslash there.
    RegExpParseError Parse(std::string_view pattern, bool caseSensitive);

    // Searches the subject from its first character on; true for a match, with
    // the group spans and the match span (byte positions in the subject) in
    // the match object and the end of the match in *endPos when given. Without
    // a successful Parse nothing matches.
    bool Match(std::string_view subject, CRegExpMatch& match, std::size_t* endPos = nullptr) const;

    [[nodiscard]] RegExpParseError GetLastError() const { return m_eLastError; }
    [[nodiscard]] std::span<const RegExpInstruction> GetProgram() const { return m_aProgram; }
    [[nodiscard]] std::size_t GetGroupCount() const { return m_nGroups; }

private:
    friend class RegExpCompiler;

    std::vector<RegExpInstruction> m_aProgram;
    std::size_t m_nGroups = 0;
    std::size_t m_nSlots = 0;
    bool m_bCaseSensitive = false;
    RegExpParseError m_eLastError = RegExpParseError::NoPattern;
};

} // namespace svo
