#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace svo::test {

// A folder that exists for the lifetime of the object and is removed with
// everything in it afterwards (also when a test left it read-only).
class TempDir {
public:
    explicit TempDir(std::string_view tag = "t");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // Path of an entry below the folder, as a string.
    std::string operator/(std::string_view relative) const;

private:
    std::filesystem::path m_path;
};

// Small file helpers for fixtures. They abort the test on failure.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& path);

} // namespace svo::test
