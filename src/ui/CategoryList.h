#pragma once

// The main window's category list. The model keeps no rows of its own: it
// shows the options' category array, told only how many rows there are, as
// a virtual report list does. Changing the count adds or drops rows at the
// end, so the selection stays on the same row numbers and the category that
// moves up into a selected row shows selected. Column 0 draws the enabled
// state as a check-box picture before the category's icon; only a click on
// that picture, or Space on the row, toggles the category.

#include <vector>

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include "engine/Category.h"

namespace svo {

class CCategoryListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column : int { ColName, ColAction, ColFolder, ColMasks, ColumnCount };
    // Pixel widths of the columns, in column order.
    static constexpr int kColumnWidths[ColumnCount] = {110, 100, 100, 100};

    explicit CCategoryListModel(std::vector<CCategory>& categories, QObject* parent = nullptr);

    // Sets the number of rows to the array's count again and redraws every
    // row from the array.
    void SetItemCount();

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Qt::CheckStateRole on column 0 sets the category's enabled flag.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // The cell's text as the list shows it.
    [[nodiscard]] static QString CellText(const CCategory& category, int column);

private:
    std::vector<CCategory>& m_aCategories;
    int m_nCount = 0;
};

// Shows a cell's whole text as its tip where the column cuts it, and no tip
// where the text fits.
class CCutTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Whether the cell shows less than its whole text.
    [[nodiscard]] bool IsCut(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    // The option the cell's icon and text are drawn with.
    [[nodiscard]] virtual QStyleOptionViewItem TextOption(const QStyleOptionViewItem& option,
                                                          const QModelIndex& index) const;
};

// Draws column 0: the state picture, then the icon and the name. A left
// click released on the state picture toggles the row.
class CStateImageDelegate : public CCutTextDelegate {
    Q_OBJECT
public:
    static constexpr int kStateSize = 16;
    static constexpr int kStateMargin = 2;

    using CCutTextDelegate::CCutTextDelegate;

    // Where the state picture lies in a cell rectangle.
    [[nodiscard]] static QRect StateRect(const QRect& cell);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    [[nodiscard]] QStyleOptionViewItem TextOption(const QStyleOptionViewItem& option,
                                                  const QModelIndex& index) const override;
};

// The list itself, with the delegates above. Space toggles the selected
// current row's enabled state, as a click on its box does.
class CCategoryListView : public QTableView {
    Q_OBJECT
public:
    explicit CCategoryListView(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace svo
