/*
 * Builds the read-only preview of a run. A plan table model holds the rows, and a sort-and-filter
 * proxy sits between that model and the table view. The dialog connects a filter field, the table,
 * a summary label and the Proceed and Close buttons. Typed filter text goes to the proxy, which
 * converts it to UTF-8 once and tests each source row against it. Sorting happens only in the
 * proxy, so the source rows keep plan order and the vertical header can still show it. Proceed
 * accepts and Close rejects, and the dialog itself runs nothing.
 */
#include "ui/PreviewDlg.h"

#include <algorithm>

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include "ui/DialogLayout.h"
#include "ui/QtText.h"

namespace svo {

namespace {

// Room around a cell's text for its margins and the grid.
constexpr int kCellPadding = 12;

} // namespace

// Moves the rows in. The model has no method that changes them afterwards, so every source row
// index the proxy hands out stays valid while the model lives.
CPlanTableModel::CPlanTableModel(std::vector<PlanRow> rows, QObject* parent)
    : QAbstractTableModel(parent), m_aRows(std::move(rows)) {}

// The table is flat: only the invisible root has children, so any valid parent gets zero rows and
// zero columns.
int CPlanTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_aRows.size());
}

int CPlanTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : PlanColumnCount;
}

// Checks the index against both counts before touching the vectors. A stale or foreign index
// therefore yields an empty QVariant instead of an out-of-range read.
QVariant CPlanTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= PlanColumnCount) {
        return {};
    }
    const PlanRow& row = m_aRows[static_cast<std::size_t>(index.row())];
    // The cell is converted once for every role because both the display case and the tooltip case
    // need it.
    const QString cell = ToQt(row.cells[static_cast<std::size_t>(index.column())]);
    switch (role) {
    case Qt::DisplayRole:
        return cell;
    case Qt::ToolTipRole: {
        // Long paths are shortened in their cells; the tip shows them whole.
        const QString category = tr("Category: %1").arg(ToQt(row.category));
        // An empty cell gives just the category line, so no tip starts with a blank line.
        return cell.isEmpty() ? category : cell + QLatin1Char('\n') + category;
    }
    case Qt::DecorationRole:
        // Only the action column carries the warning icon, and only when either failure flag of
        // the row is set. Every other column and row falls through to an empty QVariant.
        if (index.column() == PlanColumnAction && (row.failure || row.fails)) {
            return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        }
        break;
    default:
        break;
    }
    return {};
}

QVariant CPlanTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    // Horizontal sections take their titles from the shared column title table, and a section
    // outside it gets no title.
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= PlanColumnCount) {
            return {};
        }
        const std::string_view title = kPlanColumnTitles[static_cast<std::size_t>(section)];
        return ToQt(title);
    }
    // Vertical sections are numbered from 1 by row. The proxy maps vertical sections back to
    // source rows, so after sorting, the plan's third row still shows 3 wherever it lands.
    return section + 1;
}

// Keeps a typed pointer to the source so filterAcceptsRow can read PlanRow objects directly
// instead of going through data(). The proxy does not own the source; both have the dialog as
// parent.
CPlanFilterModel::CPlanFilterModel(CPlanTableModel* source, QObject* parent)
    : QSortFilterProxyModel(parent), m_pSource(source) {
    setSourceModel(source);
    setSortCaseSensitivity(Qt::CaseInsensitive);
}

// Stores the filter as UTF-8 for PlanRowMatches, then re-tests only the rows. Columns are never
// filtered, so invalidating the rows is enough.
void CPlanFilterModel::SetFilterText(const QString& text) {
    m_strFilter = FromQt(text);
    invalidateRowsFilter();
}

// The parent is ignored because the source is flat. The proxy only passes row numbers within the
// source's row count, so direct indexing stays in range.
bool CPlanFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& /*sourceParent*/) const {
    return PlanRowMatches(m_pSource->Rows()[static_cast<std::size_t>(sourceRow)], m_strFilter);
}

// Every object here has this dialog as parent, so Qt deletes them all with it. m_pFilterModel is
// built from m_pModel, which works only because m_pModel is declared first in the class.
CPreviewDlg::CPreviewDlg(std::vector<PlanRow> rows, const RunStats& stats, QWidget* parent)
    : QDialog(parent), m_pModel(new CPlanTableModel(std::move(rows), this)),
      m_pFilterModel(new CPlanFilterModel(m_pModel, this)), m_pFilter(new QLineEdit(this)),
      m_pPlan(new QTableView(this)), m_pSummary(new QLabel(ToQt(FormatPlanSummary(stats)), this)),
      m_pProceed(new QPushButton(tr("&Proceed"), this)), m_pClose(new QPushButton(tr("Close"), this)) {
    setWindowTitle(tr("Preview: what Proceed would do"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);

    auto* filterLabel = new QLabel(tr("&Filter:"), this);
    // The buddy lets the label's Alt+F shortcut move the focus to the field.
    filterLabel->setBuddy(m_pFilter);
    m_pFilter->setAccessibleName(tr("Filter"));
    m_pFilter->setPlaceholderText(tr("Show only the rows that contain this text"));
    m_pFilter->setClearButtonEnabled(true);
    SetControlId(m_pFilter, IdFilter);

    auto* planLabel = new QLabel(tr("Planned &operations, in the order the run takes them:"), this);
    planLabel->setBuddy(m_pPlan);
    m_pPlan->setAccessibleName(tr("Planned operations"));
    m_pPlan->setModel(m_pFilterModel);
    m_pPlan->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pPlan->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pPlan->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table instead of walking its cells, so the tab order set below holds.
    m_pPlan->setTabKeyNavigation(false);
    m_pPlan->setWordWrap(false);
    m_pPlan->setAlternatingRowColors(true);
    // The file name at the end of a path matters most.
    m_pPlan->setTextElideMode(Qt::ElideMiddle);
    QHeaderView* header = m_pPlan->horizontalHeader();
    // Plan order first; a third click on a header gives it back.
    header->setSortIndicatorClearable(true);
    // Setting the indicator before enabling sorting matters. setSortingEnabled sorts by whatever
    // column the indicator names, and -1 names no column, so the proxy starts in source order.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    m_pPlan->setSortingEnabled(true);
    // The action column fits its words, the two path columns share the remaining room, and the
    // note column gets the width computed below while staying resizable by hand.
    header->setSectionResizeMode(PlanColumnAction, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(PlanColumnSource, QHeaderView::Stretch);
    header->setSectionResizeMode(PlanColumnTarget, QHeaderView::Stretch);
    header->setSectionResizeMode(PlanColumnNote, QHeaderView::Interactive);
    // As wide as its words, but not at the cost of the paths.
    int noteWidth = header->sectionSizeHint(PlanColumnNote);
    // At most 1000 rows are measured, so a huge plan does not cost one text measurement per row
    // when the dialog opens.
    const std::size_t measured = std::min<std::size_t>(m_pModel->Rows().size(), 1000);
    for (std::size_t row = 0; row < measured; ++row) {
        const QString note = ToQt(m_pModel->Rows()[row].cells[PlanColumnNote]);
        noteWidth = std::max(noteWidth, fontMetrics().horizontalAdvance(note) + kCellPadding);
    }
    header->resizeSection(PlanColumnNote, std::min(noteWidth, fontMetrics().averageCharWidth() * 36));
    // Fixed rows of font height plus 6 pixels let the view skip measuring each row.
    m_pPlan->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_pPlan->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    SetControlId(m_pPlan, IdPlan);

    // Plain text keeps a summary that contains markup characters from being read as rich text.
    m_pSummary->setTextFormat(Qt::PlainText);
    m_pSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The label's text doubles as its accessible name, so a screen reader reads the figures
    // themselves.
    m_pSummary->setAccessibleName(m_pSummary->text());
    SetControlId(m_pSummary, IdSummary);

    // Enter in the filter must neither start the run nor close the window.
    for (QPushButton* button : {m_pProceed, m_pClose}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    m_pProceed->setAccessibleName(tr("Proceed"));
    m_pProceed->setToolTip(tr("Close the preview and start the run"));
    m_pClose->setAccessibleName(tr("Close"));
    SetControlId(m_pProceed, IdProceed);
    SetControlId(m_pClose, IdClose);

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(filterLabel);
    // Stretch factor 1 gives the field all the spare width of its row, the table below gets the
    // spare height, and the summary pushes the buttons to the right.
    filterRow->addWidget(m_pFilter, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pSummary, 1);
    buttons->addWidget(m_pProceed);
    buttons->addWidget(m_pClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filterRow);
    layout->addWidget(planLabel);
    layout->addWidget(m_pPlan, 1);
    layout->addLayout(buttons);

    // The chain runs field, table, Proceed, Close, matching the order on screen.
    setTabOrder(m_pFilter, m_pPlan);
    setTabOrder(m_pPlan, m_pProceed);
    setTabOrder(m_pProceed, m_pClose);

    // Wide enough for two paths side by side, within the screen.
    QSize size(fontMetrics().averageCharWidth() * 160, fontMetrics().height() * 30);
    // The parent's screen is used when there is a parent, otherwise the primary screen. With no
    // screen at all the unbounded size stands. Example: a 1280x600 request on a 1366x728 area is
    // bounded by 1229x655 and becomes 1229x600.
    if (const QScreen* screen = parent != nullptr ? parent->screen() : QApplication::primaryScreen()) {
        size = size.boundedTo(screen->availableSize() * 9 / 10);
    }
    resize(size);

    // Each keystroke in the filter re-tests the rows.
    connect(m_pFilter, &QLineEdit::textChanged, m_pFilterModel, &CPlanFilterModel::SetFilterText);
    connect(m_pProceed, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_pClose, &QPushButton::clicked, this, &QDialog::reject);
    // The filter has the focus when the dialog opens, so typing narrows the table at once.
    m_pFilter->setFocus();
}

} // namespace svo
