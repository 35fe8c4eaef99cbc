#pragma once

// The preview of a run: what Proceed would do to every file, in plan order,
// as a table that sorts by its headers and filters by a text, with the
// summary below. It changes nothing; its Proceed button closes it with
// Accepted, and the main window then starts the real run as its own Proceed
// button does.

#include <vector>

#include <QAbstractTableModel>
#include <QDialog>
#include <QSortFilterProxyModel>

#include "engine/PlanTable.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace svo {

// The rows of a plan, read-only. The vertical header numbers them in plan
// order, which stays visible when the table is sorted.
class CPlanTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CPlanTableModel(std::vector<PlanRow> rows, QObject* parent = nullptr);

    [[nodiscard]] const std::vector<PlanRow>& Rows() const { return m_aRows; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<PlanRow> m_aRows;
};

// Sorts without regard to case and keeps the rows that PlanRowMatches.
class CPlanFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit CPlanFilterModel(CPlanTableModel* source, QObject* parent = nullptr);

    void SetFilterText(const QString& text);

protected:
    [[nodiscard]] bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    CPlanTableModel* m_pSource;
    std::string m_strFilter;
};

class CPreviewDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids.
    enum : int { IdClose = 2, IdFilter = 1201, IdPlan = 1202, IdSummary = 1203, IdProceed = 1204 };

    CPreviewDlg(std::vector<PlanRow> rows, const RunStats& stats, QWidget* parent = nullptr);

private:
    CPlanTableModel* m_pModel;
    CPlanFilterModel* m_pFilterModel;
    QLineEdit* m_pFilter;
    QTableView* m_pPlan;
    QLabel* m_pSummary;
    QPushButton* m_pProceed;
    QPushButton* m_pClose;
};

} // namespace svo
