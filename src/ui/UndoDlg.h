#pragma once

// What "Undo last run" would take back: the run (its id, time and folder)
// and every step a dry undo found, one line each as the console prints it.
// It changes nothing; its Undo button closes it with Accepted, and the main
// window then asks before it undoes the run.

#include <QDialog>

#include "engine/Journal.h"
#include "engine/Undo.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace svo {

class CUndoDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids.
    enum : int { IdClose = 2, IdRun = 1301, IdSteps = 1302, IdUndo = 1303 };

    CUndoDlg(const JournalRun& run, const UndoReport& dryRun, QWidget* parent = nullptr);

private:
    QLabel* m_pRun;
    QListWidget* m_pSteps;
    QPushButton* m_pUndo;
    QPushButton* m_pClose;
};

} // namespace svo
