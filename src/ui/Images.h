#pragma once

// The program's pictures, drawn for it and built into it.

#include <QIcon>
#include <QList>
#include <QPixmap>

namespace svo {

constexpr int kCategoryIconCount = 16;
constexpr int kCategoryIconWidth = 22;
constexpr int kCategoryIconHeight = 19;

// The 16 category pictures (22 x 19), cut from one strip; a category's
// icon index selects one.
[[nodiscard]] QList<QPixmap> CategoryIcons();
// The enabled-state boxes of the category list (16 x 16).
[[nodiscard]] QPixmap StateIcon(bool checked);
// The picture on the button that shows the log.
[[nodiscard]] QIcon ShowLogIcon();
[[nodiscard]] QIcon ApplicationIcon();

} // namespace svo
