/*
 * Tests the text helpers: byte strings taken through UTF-16 and back, decoding of legacy text,
 * single-character case folding, and the string table with its %n placeholders.
 */
#include "platform/Text.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/StringTable.h"

namespace svo {
namespace {

TEST(TextTest, AnyByteStringSurvivesUtf16) {
    // The fixed seed makes a failing round repeat, and the round number is printed with the
    // failure.
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        // Lengths run from 0 to 23 bytes, so empty strings are included.
        std::string bytes(rng() % 24, '\0');
        for (char& c : bytes) {
            // Bias towards the bytes that make UTF-8 interesting.
            const unsigned r = rng() % 4;
            // About a quarter of the bytes are ASCII, a quarter are continuation bytes 0x80 to
            // 0xBF, and half are 0xC0 to 0xFF, which gives many invalid or truncated sequences.
            c = static_cast<char>(r == 0 ? rng() % 0x80 : r == 1 ? 0x80 + rng() % 0x40 : 0xC0 + rng() % 0x40);
        }
        ASSERT_EQ(text::FromUtf16(text::ToUtf16(bytes)), bytes) << round;
    }
}

TEST(TextTest, Utf16OfValidText) {
    EXPECT_EQ(text::ToUtf16("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5"),
              std::u16string(u"a\u00E9\u20AC\U0001F3B5"));
    EXPECT_EQ(text::FromUtf16(u"a\u00E9\u20AC\U0001F3B5"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5");
    // An invalid byte becomes an escape unit, not a replacement character.
    EXPECT_EQ(text::ToUtf16("\xFF"), std::u16string(1, char16_t(0xDCFF)));
    // A foreign lone surrogate keeps its generalized UTF-8 form.
    EXPECT_EQ(text::FromUtf16(std::u16string(1, char16_t(0xD800))), "\xED\xA0\x80");
}

TEST(TextTest, AnsiTextIsUtf8WhenValidElseWindows1252) {
    EXPECT_EQ(text::DecodeAnsi("Caf\xC3\xA9"), "Caf\xC3\xA9");
    // The text is invalid as UTF-8, so each byte is taken as Windows-1252.
    EXPECT_EQ(text::DecodeAnsi("Caf\xE9"), "Caf\xC3\xA9");
    // 0x81 has no Windows-1252 character and is kept as U+0081.
    EXPECT_EQ(text::DecodeAnsi("\x80 \x9F \x81"), "\xE2\x82\xAC \xC5\xB8 \xC2\x81");
    EXPECT_EQ(text::DecodeAnsi("AC/DC  "), "AC/DC  ");
}

TEST(TextTest, FoldCase) {
    EXPECT_EQ(text::FoldCase(U'A'), U'a');
    EXPECT_EQ(text::FoldCase(U'\u00C9'), U'\u00E9');
    EXPECT_EQ(text::FoldCase(U'\u00D7'), U'\u00D7'); // multiplication sign
    EXPECT_EQ(text::FoldCase(U'\u0141'), U'\u0142'); // Ł
    EXPECT_EQ(text::FoldCase(U'\u0100'), U'\u0101'); // Ā
    EXPECT_EQ(text::FoldCase(U'\u0178'), U'\u00FF'); // Ÿ
    EXPECT_EQ(text::FoldCase(U'\u0401'), U'\u0451'); // Ё
    EXPECT_EQ(text::FoldCase(U'\u03A3'), U'\u03C3'); // Σ
}

TEST(StringTableTest, TextsAndInsertion) {
    EXPECT_EQ(LoadString(StringId::IDS_ACTION_MOVE), "Move files to category folder");
    EXPECT_EQ(FormatString(StringId::IDS_TOTAL_FAILED, "2"),
              "Total result: Rearrangement process failed for 2 category(ies)");
    EXPECT_EQ(FormatString(StringId::IDS_READONLY_OVERWRITE, "/t/a b"),
              "File\n /t/a b\nis read-only.\nOverwrite?");
    // %1 may appear more than once; a '%' with no digit after it stays as written.
    EXPECT_EQ(FormatMessage("%1 and %1, 100%", "x"), "x and x, 100%");
    // One pass: a value holding "%2" stays as it is.
    EXPECT_EQ(FormatMessage("%2 after %1, %3", "a%2", "b"), "b after a%2, %3");
    // A placeholder with no argument is left as written.
    EXPECT_EQ(FormatMessage("only %2", "x"), "only %2");
    // An id outside the table yields an empty text.
    EXPECT_EQ(LoadString(static_cast<StringId>(999)), "");
}

} // namespace
} // namespace svo
