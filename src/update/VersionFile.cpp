/*
 * Turns the server's version file, a text of key = value lines, into an UpdateInfo and compares
 * its version with the program's own. ParseVersionFile decodes the bytes, splits them at line
 * feeds, drops any trailing carriage return and passes each line to ReadLine. ReadLine matches the
 * four @ keys without regard to case; unknown keys are ignored, and a later line for the same key
 * overwrites an earlier one. ReadVersionFile only adds reading the file, so it fails only when the
 * file cannot be read.
 */
#include "update/VersionFile.h"

#include <cstdlib>

#include "Version.h"
#include "platform/File.h"
#include "platform/Text.h"

namespace svo {

namespace {

std::string_view TrimSpaces(std::string_view s) {
    // Only spaces are trimmed, not tabs. A string made only of spaces becomes empty.
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// strtol's reading (leading blanks, a sign, digits up to the first other
// character, 0 without digits, clamped on overflow), cut to the low 16 bits.
std::uint16_t VersionNumber(std::string_view part) {
    const std::string text(part);
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // Masking keeps the low 16 bits: "70000" gives 4464, and "-1" gives 65535.
    return static_cast<std::uint16_t>(static_cast<unsigned long>(value) & 0xFFFFu);
}

// "2.4", "2,4", "2..4": parts separated by runs of "." and ","; the first two
// are major and minor, a missing one is 0.
void ReadVersion(std::string_view value, UpdateInfo& info) {
    std::uint16_t numbers[2] = {0, 0};
    int found = 0;
    std::size_t pos = 0;
    while (found < 2) {
        // Skipping whole runs of separators lets "2..4" and "2,4" both read as 2 and 4.
        pos = value.find_first_not_of(".,", pos);
        if (pos == std::string_view::npos) {
            break;
        }
        // find_first_of returns npos for the last part, and min turns that into the end of the
        // value.
        const std::size_t end = std::min(value.find_first_of(".,", pos), value.size());
        numbers[found++] = VersionNumber(value.substr(pos, end - pos));
        pos = end;
    }
    info.m_nMajor = numbers[0];
    info.m_nMinor = numbers[1];
}

void ReadLine(std::string_view line, UpdateInfo& info) {
    // Leading '=' characters are skipped, and a line made only of '=' is ignored.
    const std::size_t keyStart = line.find_first_not_of('=');
    if (keyStart == std::string_view::npos) {
        return;
    }
    line.remove_prefix(keyStart);
    const std::size_t keyEnd = line.find('=');
    std::string_view value;
    // A line without '=' becomes a key with an empty value; for "@version" that sets both numbers
    // to 0.
    if (keyEnd != std::string_view::npos) {
        // Text after a second "=" (an address with a query) is dropped.
        value = line.substr(keyEnd + 1);
        value = value.substr(0, value.find('='));
    }
    // "  @Version = 2.4 " gives the key "@Version" and the value "2.4", so major is 2 and minor is
    // 4.
    const std::string_view key = TrimSpaces(line.substr(0, keyEnd));
    value = TrimSpaces(value);

    if (text::EqualsNoCaseAscii(key, "@version")) {
        ReadVersion(value, info);
    } else if (text::EqualsNoCaseAscii(key, "@comment")) {
        info.m_strComment = value;
    } else if (text::EqualsNoCaseAscii(key, "@appname")) {
        info.m_strAppName = value;
    } else if (text::EqualsNoCaseAscii(key, "@urltoopen")) {
        info.m_strUrlToOpen = value;
    }
}

} // namespace

UpdateInfo ParseVersionFile(std::string_view bytes) {
    const std::string content = text::DecodeAnsi(bytes);
    const std::string_view rest(content);
    UpdateInfo info;
    for (std::size_t pos = 0; pos < rest.size();) {
        std::size_t end = rest.find('\n', pos);
        if (end == std::string_view::npos) {
            end = rest.size();
        }
        std::string_view line = rest.substr(pos, end - pos);
        // Files written on Windows end their lines with CR LF.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        ReadLine(line, info);
        // For a last line without a line feed, end equals the size, so pos passes the size and the
        // loop ends.
        pos = end + 1;
    }
    return info;
}

bool ReadVersionFile(const std::string& path, UpdateInfo& info) {
    int error = 0;
    // On failure the info is left untouched.
    const std::optional<std::string> content = platform::ReadWholeFile(path, error);
    if (!content) {
        return false;
    }
    info = ParseVersionFile(*content);
    return true;
}

ProgramVersion OwnVersion() {
    return {static_cast<std::uint16_t>(kVersionMajor), static_cast<std::uint16_t>(kVersionMinor)};
}

bool IsNewerVersion(const UpdateInfo& server, ProgramVersion own) {
    // Major decides first: 3.0 is newer than 2.9, while equal majors fall to minor, so 2.4 against
    // 2.4 is not newer.
    if (server.m_nMajor != own.m_nMajor) {
        return server.m_nMajor > own.m_nMajor;
    }
    return server.m_nMinor > own.m_nMinor;
}

} // namespace svo
