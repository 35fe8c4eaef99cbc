#pragma once

// The eight connection and schedule values that the web settings dialog
// edits, and the check of the interval text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace svo {

class COptions;

enum ConnectionType : std::int32_t {
    ConnectionDirect = 0,
    ConnectionSystemProxy = 1,
    ConnectionManualProxy = 2,
};

inline constexpr std::uint32_t kMinUpdateIntervalDays = 1;
inline constexpr std::uint32_t kMaxUpdateIntervalDays = 365;

struct CWebSettings {
    // Values before the caller fills them in; never shown.
    std::int32_t m_nConnectionType = ConnectionDirect;
    std::string m_strProxyAddress;
    std::string m_strProxyPort;
    std::int32_t m_bUseAuthentication = 0;
    std::string m_strLogin;
    std::string m_strPassword;
    std::int32_t m_bScheduleUpdates = 0;
    std::uint32_t m_nUpdateIntervalDays = 30;

    bool operator==(const CWebSettings&) const = default;

    [[nodiscard]] static CWebSettings FromOptions(const COptions& options);
    void ToOptions(COptions& options) const;
};

// Reads an interval typed in days. Nothing when the text is a whole number
// from 1 to 365 (days set); otherwise the message to show ("Enter a positive
// integer." or "Enter an integer between 1 and 365.").
[[nodiscard]] std::optional<std::string> ReadUpdateInterval(std::string_view text, std::uint32_t& days);

} // namespace svo
