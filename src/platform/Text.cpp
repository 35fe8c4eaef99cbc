/*
 * Converts text between UTF-8, UTF-16 and Windows-1252, and folds case, while keeping bytes that
 * are not valid UTF-8. DecodeChar turns each such byte into a character of its own, 0xDC00 + byte.
 * ToUtf16 carries that value as a lone surrogate, and FromUtf16 turns U+DC80..U+DCFF back into the
 * single byte. AppendUtf8 is the shared encoder, and DecodeAnsi uses IsValidUtf8 to choose between
 * keeping the bytes and reading them as Windows-1252.
 */
#include "platform/Text.h"

#include <array>

namespace svo::text {

namespace {

// Windows-1252 0x80..0x9F; the five undefined bytes map to the C1 control of
// the same value, as the Windows conversion does.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Only bytes of 0x80 and above can be invalid, so escaped values fall in 0xDC80..0xDCFF, the range
// FromUtf16 maps back to bytes.
constexpr char32_t kEscapeBase = 0xDC00;

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

} // namespace

Char DecodeChar(std::string_view s, std::size_t pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        return {b0, 1, true};
    }
    const Char invalid{kEscapeBase + b0, 1, false};
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 and above would exceed
    // 0x10FFFF, so they start no sequence.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return invalid;
    }
    // A sequence cut off by the end of the string counts as one invalid lead byte, and each
    // continuation byte after it is then an invalid character too.
    if (pos + len > s.size()) {
        return invalid;
    }
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if (!IsContinuation(b)) {
            return invalid;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values past 0x10FFFF and
    // encoded surrogates, so decoded text never collides with an escaped byte.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return invalid;
    }
    return {cp, len, true};
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsValidUtf8(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Char c = DecodeChar(bytes, pos);
        if (!c.valid) {
            return false;
        }
        pos += c.length;
    }
    return true;
}

std::string FromWindows1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // Windows-1252 bytes below 0x80 and from 0xA0 up are the same code point, so only
        // 0x80..0x9F need the table.
        const char32_t cp = (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : b;
        AppendUtf8(out, cp);
    }
    return out;
}

std::string DecodeAnsi(std::string_view bytes) {
    return IsValidUtf8(bytes) ? std::string(bytes) : FromWindows1252(bytes);
}

std::u16string ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const Char c = DecodeChar(utf8, pos);
        // An invalid byte advances by one, and its value, below 0x10000, is written as a single
        // lone surrogate.
        pos += c.length;
        if (c.value >= 0x10000) {
            // For example, U+1F600 gives v = 0xF600, a high unit 0xD800 + 0x3D = 0xD83D and a low
            // unit 0xDC00 + 0x200 = 0xDE00.
            const char32_t v = c.value - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(c.value);
        }
    }
    return out;
}

std::string FromUtf16(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(utf16[i + 1]) - 0xDC00));
            ++i;
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            out += static_cast<char>(u - kEscapeBase); // an escaped byte
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

char32_t FoldCase(char32_t cp) {
    if (cp < 0x80) {
        return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    }
    // Latin-1 capitals except the multiplication sign 0xD7, Greek capitals except the unassigned
    // 0x3A2, and basic Cyrillic capitals all lie 32 below their lower case.
    if ((cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) || (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2) ||
        (cp >= 0x410 && cp <= 0x42F)) {
        return cp + 32;
    }
    // For example, 0x401 folds to 0x451.
    if (cp >= 0x400 && cp <= 0x40F) {
        return cp + 80;
    }
    if (cp >= 0x100 && cp <= 0x17F) {
        // Latin Extended-A pairs: even upper/odd lower, except the block
        // 0x139..0x148 and 0x179..0x17E where odd is upper; 0x130, 0x131,
        // 0x138, 0x149 and 0x17F have no simple pair.
        if (cp == 0x130 || cp == 0x131 || cp == 0x138 || cp == 0x149 || cp == 0x17F) {
            return cp;
        }
        const bool oddUpper = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
        if (cp == 0x178) {
            return 0xFF;
        }
        // For example, 0x100 (even) gives 0x101, 0x139 (odd, in a reversed block) gives 0x13A, and
        // 0x101 stays as it is.
        return (cp % 2 == (oddUpper ? 1u : 0u)) ? cp + 1 : cp;
    }
    return cp;
}

std::string AsciiUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    return out;
}

bool EqualsNoCaseAscii(std::string_view a, std::string_view b) {
    // Unequal sizes return false before any uppercased copies are made.
    return a.size() == b.size() && AsciiUpper(a) == AsciiUpper(b);
}

} // namespace svo::text
