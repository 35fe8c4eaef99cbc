// The regular-expression compiler and matcher: any pattern compiles or is
// refused with a code, and a match of any subject ends within the budget with
// spans inside the subject.
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>

#include "FuzzInput.h"
#include "engine/RegExp.h"

using namespace svo;

namespace {

void CheckSpan(const RegExpSpan& span, std::size_t length, const char* what) {
    if (span.IsSet() && (span.start > span.end || span.end > length)) {
        fuzz::Violation(what);
    }
}

} // namespace

// Input: the pattern (backslash-escaped, ended by a backslash and one more
// byte), then the subject; the last byte chooses case sensitivity.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const bool caseSensitive = provider.ConsumeBool();
    const std::string pattern = provider.ConsumeRandomLengthString(512);
    const std::string subject = provider.ConsumeRemainingBytesAsString();

    CRegExp regexp;
    const RegExpParseError result = regexp.Parse(pattern, caseSensitive);
    if (result != regexp.GetLastError()) {
        fuzz::Violation("the parse result differs from the last error");
    }
    CRegExpMatch match;
    std::size_t end = RegExpSpan::npos;
    const bool found = regexp.Match(subject, match, &end);
    if (result != RegExpParseError::None) {
        if (found) {
            fuzz::Violation("a refused pattern matched");
        }
        return 0;
    }
    if (!found) {
        return 0;
    }
    CheckSpan(match.GetMatch(), subject.size(), "match span outside the subject");
    if (!match.GetMatch().IsSet() || end != match.GetMatch().end) {
        fuzz::Violation("the end position differs from the match span");
    }
    for (std::size_t i = 0; i < match.GetGroupCount(); ++i) {
        CheckSpan(match.GetGroup(i), subject.size(), "group span outside the subject");
    }
    // A second match with the same state object gives the same answer.
    std::size_t endAgain = RegExpSpan::npos;
    if (!regexp.Match(subject, match, &endAgain) || endAgain != end) {
        fuzz::Violation("a reused match object answers differently");
    }
    return 0;
}
