/*
 * Copies the dialog's connection and schedule values to and from the stored options field by
 * field, and turns typed interval text into a day count or a message to show. The interval is
 * unsigned here and signed in the options, so a stored -1 arrives as 4294967295 and is written
 * back as -1. ReadUpdateInterval sets days only when it returns no message, so on failure the
 * caller's value stays as it was.
 */
#include "update/WebSettings.h"

#include <limits>

#include "config/Options.h"
#include "platform/StringTable.h"

namespace svo {

CWebSettings CWebSettings::FromOptions(const COptions& options) {
    CWebSettings settings;
    settings.m_nConnectionType = options.m_nConnectionType;
    settings.m_strProxyAddress = options.m_strProxyAddress;
    settings.m_strProxyPort = options.m_strProxyPort;
    settings.m_bUseAuthentication = options.m_bUseAuthentication;
    settings.m_strLogin = options.m_strLogin;
    settings.m_strPassword = options.m_strPassword;
    settings.m_bScheduleUpdates = options.m_bScheduleUpdates;
    // A damaged stored interval shows as typed-in text that OK refuses.
    settings.m_nUpdateIntervalDays = static_cast<std::uint32_t>(options.m_nUpdateIntervalDays);
    return settings;
}

void CWebSettings::ToOptions(COptions& options) const {
    options.m_nConnectionType = m_nConnectionType;
    options.m_strProxyAddress = m_strProxyAddress;
    options.m_strProxyPort = m_strProxyPort;
    options.m_bUseAuthentication = m_bUseAuthentication;
    options.m_strLogin = m_strLogin;
    options.m_strPassword = m_strPassword;
    options.m_bScheduleUpdates = m_bScheduleUpdates;
    options.m_nUpdateIntervalDays = static_cast<std::int32_t>(m_nUpdateIntervalDays);
}

// Only spaces and tabs are trimmed. A sign, a decimal point or any other character makes the text
// no number, so "-5" and "3.5" both get the positive-integer message.
std::optional<std::string> ReadUpdateInterval(std::string_view text, std::uint32_t& days) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    std::uint64_t value = 0;
    bool number = !text.empty();
    for (const char c : text) {
        if (c < '0' || c > '9') {
            number = false;
            break;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Stopping once the value passes the 32-bit maximum keeps the 64-bit sum from overflowing.
        // 0 and 366 do parse; they fail the range check below instead.
        if (value > std::numeric_limits<std::uint32_t>::max()) {
            number = false;
            break;
        }
    }
    if (!number) {
        return std::string(LoadString(StringId::IDS_ENTER_POSITIVE_INTEGER));
    }
    if (value < kMinUpdateIntervalDays || value > kMaxUpdateIntervalDays) {
        std::string message =
            FormatString(StringId::IDS_ENTER_INTEGER_BETWEEN, std::to_string(kMinUpdateIntervalDays));
        const std::size_t second = message.find("%2");
        if (second != std::string::npos) {
            message.replace(second, 2, std::to_string(kMaxUpdateIntervalDays));
        }
        return message;
    }
    days = static_cast<std::uint32_t>(value);
    return std::nullopt;
}

} // namespace svo
