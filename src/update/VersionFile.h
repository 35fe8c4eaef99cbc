#pragma once

// The version file on the update server: "key=value" lines in 8-bit text
// that name the newest version and the page to download it from.

#include <cstdint>
#include <string>
#include <string_view>

namespace svo {

struct UpdateInfo {
    // A file without "@version" leaves 0.0, which is never newer than a
    // released program.
    std::uint16_t m_nMajor = 0;
    std::uint16_t m_nMinor = 0;
    // Read and kept; nothing shows them.
    std::string m_strComment;
    std::string m_strAppName;
    std::string m_strUrlToOpen;

    bool operator==(const UpdateInfo&) const = default;
};

// Reads the content of a version file (decoded as UTF-8 when valid, else as
// Windows-1252). Unknown lines are ignored; nothing makes the content invalid.
[[nodiscard]] UpdateInfo ParseVersionFile(std::string_view bytes);

// Fills info from the file; false only when the file cannot be read.
[[nodiscard]] bool ReadVersionFile(const std::string& path, UpdateInfo& info);

struct ProgramVersion {
    std::uint16_t m_nMajor = 0;
    std::uint16_t m_nMinor = 0;
};

// This program's own major and minor version.
[[nodiscard]] ProgramVersion OwnVersion();

// The server's version is newer when its major number is greater, or the
// majors are equal and its minor number is greater; build and revision
// numbers take no part.
[[nodiscard]] bool IsNewerVersion(const UpdateInfo& server, ProgramVersion own);

} // namespace svo
