/*
 * Reads and writes the configuration file's values over a byte buffer: a loading archive walks
 * m_in with m_pos through Take, which throws ArchiveError rather than read past the end, and a
 * storing archive appends to m_out. Integers are little-endian fields of 1, 2, 4 or 8 bytes;
 * strings carry a length prefix that can escape to wider fields and a Unicode tag; times carry a
 * tag before an 8-byte value. Int32, String and Time pick reading or writing by m_loading, so one
 * serialize routine handles both directions.
 */
#include "config/Archive.h"

#include "platform/Text.h"

namespace svo {

namespace {

// Marks the 8-byte time form; any other first four bytes are themselves the time, read as signed
// 32-bit.
constexpr std::uint32_t kTimeTag = 0x8000000A;
// Larger string lengths from a damaged file are refused before any allocation.
constexpr std::uint64_t kMaxStringLength = 0x7FFFFFFF;

} // namespace

std::string_view CArchive::Take(std::size_t count) {
    // Compared against the bytes left rather than adding to m_pos, so a huge count cannot wrap
    // around; m_pos never passes the end.
    if (count > m_in.size() - m_pos) {
        throw ArchiveError("unexpected end of file");
    }
    std::string_view bytes = m_in.substr(m_pos, count);
    m_pos += count;
    return bytes;
}

std::uint64_t CArchive::ReadUnsigned(std::size_t bytes) {
    const std::string_view raw = Take(bytes);
    std::uint64_t value = 0;
    // Builds the value from the last byte back, so bytes 34 12 give 0x1234.
    for (std::size_t i = bytes; i-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(raw[i]);
    }
    return value;
}

void CArchive::WriteUnsigned(std::uint64_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) {
        m_out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

std::int32_t CArchive::ReadInt32() {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ReadUnsigned(4)));
}

void CArchive::WriteInt32(std::int32_t value) {
    WriteUnsigned(static_cast<std::uint32_t>(value), 4);
}

// A byte below FF is the length; FF FE is the Unicode tag, after which the
// length starts over; FF FF.. escapes to the next wider length field.
std::uint64_t CArchive::ReadStringLength(bool& unicode) {
    // Example: FF, then FE FF (the Unicode tag), then FF, then 2C 01 reads as 300 Unicode units; a
    // single byte 05 reads as 5 ANSI bytes.
    unicode = false;
    std::uint64_t length = ReadUnsigned(1);
    if (length < 0xFF) {
        return length;
    }
    length = ReadUnsigned(2);
    if (length == 0xFFFE) {
        unicode = true;
        length = ReadUnsigned(1);
        if (length < 0xFF) {
            return length;
        }
        length = ReadUnsigned(2);
    }
    if (length < 0xFFFF) {
        return length;
    }
    length = ReadUnsigned(4);
    if (length < 0xFFFFFFFF) {
        return length;
    }
    return ReadUnsigned(8);
}

std::string CArchive::ReadString() {
    bool unicode = false;
    const std::uint64_t length = ReadStringLength(unicode);
    if (length > kMaxStringLength) {
        throw ArchiveError("impossible string length");
    }
    if (!unicode) {
        return text::DecodeAnsi(Take(static_cast<std::size_t>(length)));
    }
    // The length check of Take guards the allocation: a damaged length can
    // never ask for more memory than the file holds.
    const std::string_view raw = Take(static_cast<std::size_t>(length) * 2);
    // The length counts UTF-16 units of two little-endian bytes each, turned into UTF-8 below.
    std::u16string units(static_cast<std::size_t>(length), u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                         (static_cast<unsigned char>(raw[2 * i + 1]) << 8));
    }
    return text::FromUtf16(units);
}

void CArchive::WriteString(std::string_view utf8) {
    const std::u16string units = text::ToUtf16(utf8);
    const std::uint64_t length = units.size();
    // Always writes the Unicode form, so the ANSI form is only ever read. Lengths from 0xFFFE up
    // use the 4-byte field, after the 0xFFFF escape.
    m_out += "\xFF\xFE\xFF";
    if (length < 0xFF) {
        WriteUnsigned(length, 1);
    } else if (length < 0xFFFE) {
        WriteUnsigned(0xFF, 1);
        WriteUnsigned(length, 2);
    } else {
        WriteUnsigned(0xFF, 1);
        WriteUnsigned(0xFFFF, 2);
        WriteUnsigned(length, 4);
    }
    for (char16_t unit : units) {
        WriteUnsigned(unit, 2);
    }
}

std::int64_t CArchive::ReadTime() {
    const auto first = static_cast<std::uint32_t>(ReadUnsigned(4));
    if (first != kTimeTag) {
        // Negative old-form times are sign-extended through the int32 cast.
        return static_cast<std::int32_t>(first); // the old 4-byte form
    }
    return static_cast<std::int64_t>(ReadUnsigned(8));
}

void CArchive::WriteTime(std::int64_t value) {
    // Always writes the tagged 12-byte form.
    WriteUnsigned(kTimeTag, 4);
    WriteUnsigned(static_cast<std::uint64_t>(value), 8);
}

void CArchive::Int32(std::int32_t& value) {
    // On a loading archive the field is overwritten; on a storing one it is only read.
    if (m_loading) {
        value = ReadInt32();
    } else {
        WriteInt32(value);
    }
}

void CArchive::String(std::string& value) {
    if (m_loading) {
        value = ReadString();
    } else {
        WriteString(value);
    }
}

void CArchive::Time(std::int64_t& value) {
    if (m_loading) {
        value = ReadTime();
    } else {
        WriteTime(value);
    }
}

} // namespace svo
