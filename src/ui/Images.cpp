/*
 * Loads the program's pictures from Qt resources, cutting the category and state strips into cells
 * of fixed size.
 */
#include "ui/Images.h"

namespace svo {

QList<QPixmap> CategoryIcons() {
    QList<QPixmap> cells;
    const QPixmap strip(QStringLiteral(":/images/categories.png"));
    for (int i = 0; i < kCategoryIconCount; ++i) {
        // Cell i starts at x = i * 22, so icon 3 is taken from x = 66.
        cells << strip.copy(i * kCategoryIconWidth, 0, kCategoryIconWidth, kCategoryIconHeight);
    }
    return cells;
}

QPixmap StateIcon(bool checked) {
    const QPixmap strip(QStringLiteral(":/images/state.png"));
    // The unchecked box is the cell at x 0; the checked one is at x 16.
    return strip.copy(checked ? 16 : 0, 0, 16, 16);
}

QIcon ShowLogIcon() {
    return QIcon(QStringLiteral(":/images/showlog.png"));
}

QIcon ApplicationIcon() {
    QIcon icon;
    // One file per size; QIcon picks the nearest size when drawing.
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/images/sortivo-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

} // namespace svo
