/*
 * Presents the main window's category vector as a four-column table and lets the user switch each
 * category on or off. CCategoryListModel holds a reference to that vector and a separate row
 * count, which only SetItemCount brings back in line with it. Callers must call SetItemCount after
 * changing the vector's size or contents, or the view will not update. The view uses
 * CCutTextDelegate on all columns to suppress tips where the text fits, and CStateImageDelegate on
 * the name column to draw and hit-test the enabled picture. A click on that picture and Space on
 * the view both end in ToggleEnabled, which flips the state through the model's setData.
 */
#include "ui/CategoryList.h"

#include <algorithm>

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "ui/Images.h"
#include "ui/QtText.h"

namespace svo {

namespace {

// Reads column 0's check state and writes its opposite back through setData, so the model's row
// check and dataChanged signal apply. It returns setData's result, which is false for a row past
// the vector's end.
bool ToggleEnabled(QAbstractItemModel* model, int row) {
    const QModelIndex box = model->index(row, CCategoryListModel::ColName);
    const bool checked = box.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
    return model->setData(box, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

} // namespace

// The vector is held by reference and must outlive the model; the starting row count is its size
// at construction.
CCategoryListModel::CCategoryListModel(std::vector<CCategory>& categories, QObject* parent)
    : QAbstractTableModel(parent), m_aCategories(categories), m_nCount(static_cast<int>(categories.size())) {}

// Rows are added or removed only at the end: shrinking from 5 to 3 removes rows 3 and 4, and
// growing from 3 to 5 inserts rows 3 and 4. The dataChanged over every remaining cell then
// repaints rows whose categories shifted, since the model cannot tell which ones moved.
void CCategoryListModel::SetItemCount() {
    const int count = static_cast<int>(m_aCategories.size());
    if (count < m_nCount) {
        beginRemoveRows({}, count, m_nCount - 1);
        m_nCount = count;
        endRemoveRows();
    } else if (count > m_nCount) {
        beginInsertRows({}, m_nCount, count - 1);
        m_nCount = count;
        endInsertRows();
    }
    if (m_nCount > 0) {
        emit dataChanged(index(0, 0), index(m_nCount - 1, ColumnCount - 1));
    }
}

// A flat table: only the invisible root has children.
int CCategoryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_nCount;
}

int CCategoryListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// Unknown columns yield an empty string. The tooltip role uses this same text, which
// CCutTextDelegate lets through only when the cell cuts it.
QString CCategoryListModel::CellText(const CCategory& category, int column) {
    switch (column) {
    case ColName:
        return ToQt(category.m_strName);
    case ColAction:
        return ToQt(category.GetActionText());
    case ColFolder:
        return ToQt(category.m_strTargetFolder);
    case ColMasks:
        return ToQt(category.ActiveMasks());
    default:
        return {};
    }
}

QVariant CCategoryListModel::data(const QModelIndex& index, int role) const {
    // The count may run ahead of the array for a moment while it changes.
    if (!index.isValid() || index.row() >= static_cast<int>(m_aCategories.size())) {
        return {};
    }
    const CCategory& category = m_aCategories[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return CellText(category, index.column());
    case Qt::DecorationRole:
        if (index.column() == ColName) {
            // The pixmaps are loaded once, on the first decoration request, and reused. An icon
            // index outside the list gives no picture instead of indexing past it.
            static const QList<QPixmap> icons = CategoryIcons();
            return category.m_nIcon >= 0 && category.m_nIcon < icons.size() ? icons[category.m_nIcon]
                                                                            : QVariant();
        }
        return {};
    case Qt::CheckStateRole:
        // Only column 0 reports a check state, matching flags(), which marks only that column
        // user-checkable.
        if (index.column() == ColName) {
            return category.m_bEnabled ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    default:
        return {};
    }
}

QVariant CCategoryListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Header labels in Column order; vertical headers and sections outside 0 to 3 have no data.
    static const char* const kHeaders[ColumnCount] = {"Name", "Action", "Folder", "Masks"};
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return QString::fromLatin1(kHeaders[section]);
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

Qt::ItemFlags CCategoryListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == ColName) {
        result |= Qt::ItemIsUserCheckable;
    }
    return result;
}

bool CCategoryListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != ColName ||
        index.row() >= static_cast<int>(m_aCategories.size())) {
        return false;
    }
    // Any value other than Qt::Checked, including partially checked, disables the category. The
    // signal names only the check role, so views need not refetch the other roles.
    m_aCategories[static_cast<std::size_t>(index.row())].m_bEnabled =
        value.value<Qt::CheckState>() == Qt::Checked ? 1 : 0;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

QStyleOptionViewItem CCutTextDelegate::TextOption(const QStyleOptionViewItem& option,
                                                  const QModelIndex& index) const {
    // A copy filled by initStyleOption with the cell's text, font, icon and features. The state
    // delegate overrides this to narrow the rect, so IsCut measures the space the text really
    // gets.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    return opt;
}

bool CCutTextDelegate::IsCut(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QStyleOptionViewItem opt = TextOption(option, index);
    if (!(opt.features & QStyleOptionViewItem::HasDisplay) || opt.text.isEmpty()) {
        return false;
    }
    // The widget's own style is preferred so the measured rect matches the one the cell was drawn
    // with.
    const QStyle* style = opt.widget != nullptr ? opt.widget->style() : QApplication::style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    // The style keeps this margin on each side of the text it draws.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
    // Example: 120 px of text in a 120 px text rect with a 2 px margin compares 120 against 116,
    // so the cell counts as cut and keeps its tip.
    return opt.fontMetrics.horizontalAdvance(opt.text) > textRect.width() - 2 * margin;
}

bool CCutTextDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Hiding the tip and returning true keeps the base class from showing the ToolTipRole text
    // over a cell that already shows all of it. Cut cells and other events fall through to the
    // normal handling.
    if (event != nullptr && event->type() == QEvent::ToolTip && index.isValid() && !IsCut(option, index)) {
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// For a 110 by 20 cell at (0, 0) this gives left 2 and top (20 - 16) / 2 = 2, a 16 by 16 square
// centred vertically.
QRect CStateImageDelegate::StateRect(const QRect& cell) {
    return {cell.left() + kStateMargin, cell.top() + (cell.height() - kStateSize) / 2, kStateSize,
            kStateSize};
}

QStyleOptionViewItem CStateImageDelegate::TextOption(const QStyleOptionViewItem& option,
                                                     const QModelIndex& index) const {
    QStyleOptionViewItem rest = CCutTextDelegate::TextOption(option, index);
    // The icon and text start kStateSize + 2 * kStateMargin = 20 px further right, after the
    // picture. The style's own check indicator is turned off because the picture replaces it, and
    // showDecorationSelected lets the selection colour cover the icon too.
    rest.rect.setLeft(rest.rect.left() + kStateSize + 2 * kStateMargin);
    rest.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    rest.showDecorationSelected = true;
    return rest;
}

void CStateImageDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The row's background under the state picture, then the picture, then
    // the ordinary icon-and-text cell beside it.
    QStyleOptionViewItem background = opt;
    // Text, icon and indicator are stripped so the style paints only the cell's background and
    // selection state across the whole cell, under the picture.
    background.text.clear();
    background.icon = QIcon();
    background.features &= ~(QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration |
                             QStyleOptionViewItem::HasDisplay);
    const QStyle* style = opt.widget != nullptr ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, opt.widget);
    const bool checked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
    // The picture follows the model's check state and is drawn at StateRect of the full cell, the
    // same square editorEvent hit-tests.
    painter->drawPixmap(StateRect(opt.rect), StateIcon(checked));

    // Rebuilt from the untouched option rather than from opt, so the rect is shifted exactly once.
    const QStyleOptionViewItem rest = TextOption(option, index);
    style->drawControl(QStyle::CE_ItemViewItem, &rest, painter, opt.widget);
}

QSize CStateImageDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The style's indicator is removed so its room is not counted. The width then gains the 20 px
    // picture strip, and the height stays at least 18 so the 16 px picture fits with a pixel on
    // each side.
    opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    const QSize base = QStyledItemDelegate::sizeHint(opt, index);
    return {base.width() + kStateSize + 2 * kStateMargin, std::max(base.height(), kStateSize + 2)};
}

bool CStateImageDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                      const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Returning false here and below hands the event to the view's usual handling.
    if (!(index.flags() & Qt::ItemIsUserCheckable)) {
        return false;
    }
    const auto type = event->type();
    if (type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseButtonPress) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // The cast is valid because only mouse event types reach it. Only the left button on the
    // picture square counts; clicks elsewhere in the cell select as usual.
    if (mouse->button() != Qt::LeftButton || !StateRect(option.rect).contains(mouse->position().toPoint())) {
        return false;
    }
    if (type != QEvent::MouseButtonRelease) {
        // The press selects the row as usual; a double click on the box
        // counts as two clicks (each release toggles), never as an edit.
        return type == QEvent::MouseButtonDblClick;
    }
    // A release on the picture toggles the row; returning true when setData succeeds consumes the
    // event.
    return ToggleEnabled(model, index.row());
}

CCategoryListView::CCategoryListView(QWidget* parent) : QTableView(parent) {
    // Both delegates take the view as parent, so it owns them; the column 0 delegate takes
    // precedence over the default one there.
    setItemDelegate(new CCutTextDelegate(this));
    setItemDelegateForColumn(CCategoryListModel::ColName, new CStateImageDelegate(this));
}

void CCategoryListView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    // Only a bare Space on a current row that is also selected toggles it. Any other key, or Space
    // with modifiers, goes to QTableView.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && current.isValid() &&
        selectionModel()->isRowSelected(current.row())) {
        ToggleEnabled(model(), current.row());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace svo
