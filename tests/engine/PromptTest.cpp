/*
 * Pins EffectiveIcon: with no icon named, Ok gives a warning and Yes/No a question; a named icon
 * is used as given.
 */
#include "engine/Prompt.h"

#include <gtest/gtest.h>

namespace svo {
namespace {

TEST(PromptTest, IconFollowsButtonsUnlessNamed) {
    EXPECT_EQ(EffectiveIcon({"t", Buttons::Ok}), Icon::Warning);
    EXPECT_EQ(EffectiveIcon({"t", Buttons::YesNo}), Icon::Question);
    EXPECT_EQ(EffectiveIcon({"t", Buttons::YesNo, Icon::Warning}), Icon::Warning);
    EXPECT_EQ(EffectiveIcon({"t", Buttons::Ok, Icon::Information}), Icon::Information);
}

} // namespace
} // namespace svo
