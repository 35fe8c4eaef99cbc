#pragma once

// The program's main window: the folder to tidy, the run options, the
// logging options and the ordered category list, and the commands that start
// everything else. It owns the options record while it is open: it loads the
// configuration when it is built and saves it when it is destroyed (and right
// after a category was edited).

#include <functional>
#include <string>

#include <QDialog>

#include "config/Options.h"
#include "engine/Driver.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;

namespace svo {

class CCategoryListModel;
class CProgressDlg;
class CHistoryCombo;
class CHyperLink;
class COXToolTipCtrl;

class CSortivoDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids.
    enum : int {
        IdClose = 2,
        IdFolder = 1000,
        IdBrowse = 1001,
        IdSubfolders = 1002,
        IdOverwrite = 1004,
        IdList = 1005,
        IdAdd = 1006,
        IdEdit = 1007,
        IdRemove = 1008,
        IdProceed = 1009,
        IdAboutLink = 1010,
        IdShellIntegration = 1021,
        IdLogging = 1022,
        IdLogLimit = 1023,
        IdReadmeLink = 1025,
        IdRecycleBin = 1027,
        IdDateFormat = 1028,
        IdShowLog = 1041,
        IdKeepStructure = 1044,
        IdPreview = 1045,
    };
    static constexpr int kHistoryLimit = 20;

    // Loads the configuration; a damaged file is reported (and kept aside
    // before anything can overwrite it; when it cannot be kept, the window
    // never saves over it). startMode is one of the start modes
    // (StartNone when the program was started without a folder).
    explicit CSortivoDlg(int startMode = -1, QWidget* parent = nullptr);
    // Saves the configuration, as the window's last act.
    ~CSortivoDlg() override;

    // Before the window opens: the folder given on the command line.
    void SetStartFolder(const std::string& folder);
    // The extension module loaded at start-up (null when it did not load).
    void SetShellExtension(void* module) { m_hShellExtension = module; }

    [[nodiscard]] COptions& Options() { return m_options; }
    [[nodiscard]] int StartMode() const { return m_nStartMode; }

    // Copies the options into the controls (save false) or back (save true).
    // A size text that is not a whole number is reported; the previous limit
    // stays and the other controls are still read.
    void UpdateData(bool save);

    void setVisible(bool visible) override;

public slots:
    void reject() override;

    void OnAdd();
    void OnEdit();
    void OnRemove();
    void OnBrowse();
    void OnShowLog();
    void OnShellIntegration();
    // One run over the folder (Proceed): through the shared run driver,
    // with the progress window and message boxes.
    void OnProceed();
    // What Proceed would do (a dry run with the progress window), shown in
    // the preview window; its Proceed button then starts the real run.
    void OnPreview();
    // Takes the newest run not yet undone back from the journal: shows what
    // a dry undo found, asks, then undoes with the progress window.
    void OnUndoLastRun();
    // Shows the steps that would take the run (the newest not yet undone when
    // none is named) back, asks, and undoes it with the progress window.
    void OfferUndo(std::optional<std::int64_t> runId);
    // The options and categories to a TOML file, and back from one: every
    // category of the file is checked as the editor checks it, and only a
    // sound file replaces them (the previous file kept as sortivo.cfg.bak).
    void OnExportCategories();
    void OnImportCategories();
    void OnAbout();
    void OnReadme();

private:
    // One run of the driver over the options with the progress window and
    // message boxes; a dry run hands each entry of its plan on.
    ProceedResult RunDriver(bool dryRun, std::function<void(const PlanEntry&)> planned = {});
    void OnInitDialog();
    void ApplyEnableRules();
    void UpdateListButtons();
    void OnHyperlinkClick(int controlId);
    [[nodiscard]] QList<int> SelectedRows() const;
    void ReportDamagedConfig();
    void SaveOnDestroy();

    COptions m_options;
    int m_nStartMode;
    // The progress window of the run under way; null between runs.
    CProgressDlg* m_pProgressDlg = nullptr;
    void* m_hShellExtension = nullptr;
    bool m_bInitialised = false;
    // False when the configuration is damaged and could not be kept aside:
    // a save would cut it down to what could be read.
    bool m_bMaySave = true;

    CHistoryCombo* m_pFolder;
    QCheckBox* m_pSubfolders;
    QCheckBox* m_pKeepStructure;
    QCheckBox* m_pRecycleBin;
    QCheckBox* m_pOverwrite;
    QCheckBox* m_pShellIntegration;
    QComboBox* m_pDateFormat;
    QCheckBox* m_pLogging;
    QLineEdit* m_pLogLimit;
    QPushButton* m_pShowLog;
    QTableView* m_pList;
    CCategoryListModel* m_pModel;
    QPushButton* m_pAdd;
    QPushButton* m_pEdit;
    QPushButton* m_pRemove;
    CHyperLink* m_pReadmeLink;
    CHyperLink* m_pAboutLink;
    QPushButton* m_pPreview;
    QPushButton* m_pProceed;
    COXToolTipCtrl* m_pToolTip;
};

} // namespace svo
