#pragma once

// Text in memory is UTF-8 (std::string). File names are bytes, so a string
// may hold bytes that are not valid UTF-8; every function here keeps them.

#include <cstddef>
#include <string>
#include <string_view>

namespace svo::text {

[[nodiscard]] bool IsValidUtf8(std::string_view bytes);

// 8-bit text from outside (ID3v1, EXIF, the version file, untagged strings of
// old configuration files): UTF-8 when it is valid UTF-8, else Windows-1252.
[[nodiscard]] std::string DecodeAnsi(std::string_view bytes);
[[nodiscard]] std::string FromWindows1252(std::string_view bytes);

// UTF-8 <-> UTF-16 without loss: a byte that is not part of valid UTF-8 maps
// to the lone surrogate U+DC80..U+DCFF and back to the same byte, so any byte
// string survives ToUtf16 followed by FromUtf16 unchanged. Other lone
// surrogates (only found in foreign files) become their 3-byte generalized
// UTF-8 form.
[[nodiscard]] std::u16string ToUtf16(std::string_view utf8);
[[nodiscard]] std::string FromUtf16(std::u16string_view utf16);

// One character of a UTF-8 string. An invalid byte is a character of its own
// (value 0xDC00 + byte, valid false), so matchers never split or skip bytes.
struct Char {
    char32_t value;
    std::size_t length;
    bool valid;
};
[[nodiscard]] Char DecodeChar(std::string_view s, std::size_t pos);
void AppendUtf8(std::string& out, char32_t cp);

// Simple case folding for comparisons without regard to case: ASCII, Latin-1,
// Latin Extended-A, Greek and Cyrillic letters map to their lower case.
[[nodiscard]] char32_t FoldCase(char32_t cp);

// ASCII-only case helpers for keys and switch names.
[[nodiscard]] std::string AsciiUpper(std::string_view s);
[[nodiscard]] bool EqualsNoCaseAscii(std::string_view a, std::string_view b);

} // namespace svo::text
