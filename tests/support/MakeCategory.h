/*
 * Builds a CCategory from a name, action, target folder and masks, leaving its other members at
 * their defaults.
 */
#pragma once

#include <string>

#include "engine/Category.h"

namespace svo::test {

// A wildcard category for tests of runs.
[[nodiscard]] inline CCategory MakeCategory(std::string name, int action, std::string target,
                                            std::string masks) {
    CCategory category;
    category.m_strName = std::move(name);
    category.m_nAction = action;
    category.m_strTargetFolder = std::move(target);
    category.m_strMasks = std::move(masks);
    return category;
}

} // namespace svo::test
