#pragma once

// The configuration file's value encoding: little-endian integers, strings
// with their variable-length prefix, and the two time forms. One archive
// either loads from a byte buffer or stores into one; the exchange calls
// read into or write from the given field, so one Serialize serves both.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace svo {

// Raised while loading when the data ends inside a value or holds an
// impossible length; never leaves the configuration code.
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CArchive {
public:
    // The archive reads the caller's bytes in place; they must outlive it.
    static CArchive ForLoading(std::string_view data) { return CArchive(data); }
    static CArchive ForLoading(std::string&&) = delete;
    static CArchive ForStoring() { return CArchive(); }

    [[nodiscard]] bool IsLoading() const { return m_loading; }
    [[nodiscard]] bool IsStoring() const { return !m_loading; }

    void Int32(std::int32_t& value);
    void String(std::string& value);
    void Time(std::int64_t& value);

    // Reading and writing by value.
    [[nodiscard]] std::int32_t ReadInt32();
    [[nodiscard]] std::string ReadString();
    [[nodiscard]] std::int64_t ReadTime();
    void WriteInt32(std::int32_t value);
    void WriteString(std::string_view utf8);
    void WriteTime(std::int64_t value);

    // What a storing archive has written.
    [[nodiscard]] const std::string& Data() const { return m_out; }

private:
    CArchive() : m_loading(false) {}
    explicit CArchive(std::string_view data) : m_loading(true), m_in(data) {}

    std::string_view Take(std::size_t count);
    std::uint64_t ReadUnsigned(std::size_t bytes);
    void WriteUnsigned(std::uint64_t value, std::size_t bytes);
    std::uint64_t ReadStringLength(bool& unicode);

    bool m_loading;
    std::string_view m_in;
    std::size_t m_pos = 0;
    std::string m_out;
};

} // namespace svo
