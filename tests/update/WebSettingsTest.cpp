/*
 * Checks the two conversions between the options store and the web settings: parsing the typed
 * update interval, and copying the eight connection and schedule values in both directions.
 */
#include "update/WebSettings.h"

#include <gtest/gtest.h>

#include "config/Options.h"

namespace svo {
namespace {

// The rules these cases fix: whitespace around the digits is trimmed, leading zeros are allowed,
// and signs, inner spaces and trailing letters make the text not a number. 4294967295 still fits
// 32 bits and so is only out of range, while 4294967296 overflows and counts as not a number.
TEST(WebSettingsTest, IntervalMustBeAWholeNumberOfDaysInRange) {
    const std::string notANumber = "Enter a positive integer.";
    const std::string outOfRange = "Enter an integer between 1 and 365.";
    const struct {
        std::string_view text;
        std::optional<std::string> message;
        std::uint32_t days;
    } cases[] = {
        {"30", std::nullopt, 30},   {" 7\t", std::nullopt, 7},      {"1", std::nullopt, 1},
        {"365", std::nullopt, 365}, {"007", std::nullopt, 7},       {"0", outOfRange, 99},
        {"366", outOfRange, 99},    {"4294967295", outOfRange, 99}, {"4294967296", notANumber, 99},
        {"", notANumber, 99},       {"  ", notANumber, 99},         {"-5", notANumber, 99},
        {"+5", notANumber, 99},     {"12a", notANumber, 99},        {"1 2", notANumber, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // 99 is a sentinel: every rejected text must leave the output untouched, so those cases
        // expect 99 back.
        std::uint32_t days = 99;
        EXPECT_EQ(ReadUpdateInterval(c.text, days), c.message);
        EXPECT_EQ(days, c.days);
    }
}

TEST(WebSettingsTest, CopiesTheEightValuesBothWays) {
    COptions options;
    options.m_nConnectionType = 2;
    options.m_strProxyAddress = "proxy.lan";
    // The port text is copied as it stands, unparsed, so an invalid value like this one still
    // comes through unchanged.
    options.m_strProxyPort = "80a";
    options.m_bUseAuthentication = 1;
    options.m_strLogin = "ann";
    options.m_strPassword = "pw";
    options.m_bScheduleUpdates = 1;
    options.m_nUpdateIntervalDays = 14;
    const CWebSettings settings = CWebSettings::FromOptions(options);
    EXPECT_EQ(settings.m_strProxyPort, "80a");
    EXPECT_EQ(settings.m_nUpdateIntervalDays, 14u);

    COptions back;
    settings.ToOptions(back);
    EXPECT_EQ(back, options); // all eight came across, nothing else changed
}

} // namespace
} // namespace svo
