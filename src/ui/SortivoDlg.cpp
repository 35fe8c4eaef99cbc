/*
 * Runs the main window. It loads the user configuration into m_options when constructed, copies
 * options to and from the controls through UpdateData, and saves them when destroyed. Handlers
 * first call UpdateData(true) so they act on what the user sees, then UpdateData(false) to show
 * any changes. Proceed and Preview both go through RunDriver, which connects a progress window to
 * the run driver. Preview collects the planned entries in a dry run and shows them before any real
 * run. The context menu offers undo of journalled runs and export and import of categories.
 */
#include "ui/SortivoDlg.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QTimer>
#include <QUrl>

#include "config/ConfigText.h"
#include "engine/ActivityLog.h"
#include "engine/Driver.h"
#include "engine/Journal.h"
#include "engine/PlanTable.h"
#include "engine/Undo.h"
#include "platform/StringTable.h"
#include "ui/AboutDlg.h"
#include "ui/CategoryList.h"
#include "ui/DialogLayout.h"
#include "ui/EditCatDlg.h"
#include "ui/FolderPicker.h"
#include "ui/HistoryCombo.h"
#include "ui/HyperLink.h"
#include "ui/Images.h"
#include "ui/MessageBox.h"
#include "ui/PreviewDlg.h"
#include "ui/ProgressDlg.h"
#include "ui/QtText.h"
#include "ui/ShellIntegration.h"
#include "ui/ToolTipCtrl.h"
#include "ui/UndoDlg.h"
#include "update/qt/WebCheckUpdate.h"

namespace svo {

namespace {

constexpr int kToolTipWidth = 300;
// The position of each entry is the value stored in m_nDateFormat, so this order must match the
// options' numbering.
constexpr const char* kDateFormats[] = {"DD-MM-YYYY", "MM-DD-YYYY", "YYYY-MM-DD"};

// Options keep flags as integers; any non-zero value checks the box, and reading gives back
// exactly 0 or 1.
void SetCheck(QCheckBox* box, std::int32_t flag) {
    box->setChecked(flag != 0);
}

std::int32_t GetCheck(const QCheckBox* box) {
    return box->isChecked() ? 1 : 0;
}

} // namespace

// Builds every control and connection but fills none of them from the options. That waits for the
// first show, in OnInitDialog.
CSortivoDlg::CSortivoDlg(int startMode, QWidget* parent)
    : QDialog(parent), m_nStartMode(startMode), m_pFolder(new CHistoryCombo(this)),
      m_pSubfolders(new QCheckBox(QStringLiteral("Proceed &subfolders"), this)),
      m_pKeepStructure(new QCheckBox(QStringLiteral("&Keep subfolders structure"), this)),
      m_pRecycleBin(new QCheckBox(QStringLiteral("&Use Trash on actions"), this)),
      m_pOverwrite(new QCheckBox(QStringLiteral("&Overwrite existing files (else rename)"), this)),
      m_pShellIntegration(new QCheckBox(QStringLiteral("&Integrate into shell"), this)),
      m_pDateFormat(new QComboBox(this)), m_pLogging(new QCheckBox(QStringLiteral("Enable &logging"), this)),
      m_pLogLimit(new QLineEdit(this)), m_pShowLog(new QPushButton(this)),
      m_pList(new CCategoryListView(this)), m_pModel(new CCategoryListModel(m_options.m_aCategories, this)),
      m_pAdd(new QPushButton(QStringLiteral("&Add..."), this)),
      m_pEdit(new QPushButton(QStringLiteral("&Edit..."), this)),
      m_pRemove(new QPushButton(QStringLiteral("&Remove"), this)),
      m_pReadmeLink(new CHyperLink(QStringLiteral("More features..."), this)),
      m_pAboutLink(new CHyperLink(QStringLiteral("About Sortivo..."), this)),
      m_pPreview(new QPushButton(QStringLiteral("Pre&view..."), this)),
      m_pProceed(new QPushButton(QStringLiteral("&Proceed"), this)), m_pToolTip(new COXToolTipCtrl(this)) {
    // The configuration is loaded before any control exists, and the result also decides whether
    // later saves are allowed.
    ReportDamagedConfig();

    setWindowTitle(ToQt(LoadString(StringId::IDS_APP_TITLE)));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(ApplicationIcon());

    for (const char* format : kDateFormats) {
        m_pDateFormat->addItem(QString::fromLatin1(format));
    }
    // Digits only, as the field's template allows.
    m_pLogLimit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_pLogLimit));
    m_pShowLog->setIcon(ShowLogIcon());
    m_pShowLog->setAccessibleName(tr("Show log"));
    m_pShowLog->setToolTip(tr("Show the activity log"));
    m_pFolder->setAccessibleName(tr("Folder to proceed"));
    m_pList->setAccessibleName(tr("Categories"));
    m_pDateFormat->setAccessibleName(tr("Date format"));
    auto* close = new QPushButton(tr("Close"), this);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setAccessibleName(tr("Browse for the folder to proceed"));
    // Enter anywhere in the window presses Proceed.
    m_pProceed->setDefault(true);
    m_pPreview->setAccessibleName(tr("Preview"));
    m_pPreview->setToolTip(tr("Show what Proceed would do, without changing anything"));
    m_pShellIntegration->setAccessibleDescription(ToQt(LoadString(StringId::IDS_SHELL_TOOLTIP)));

    m_pList->setModel(m_pModel);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pList->setShowGrid(true);
    m_pList->setSortingEnabled(false);
    m_pList->setWordWrap(false);
    m_pList->setTabKeyNavigation(false);
    m_pList->verticalHeader()->hide();
    // Headers take no clicks and sorting stays off. Edit and Remove use view row numbers directly
    // as indexes into m_options.m_aCategories, so view order must stay equal to vector order.
    m_pList->horizontalHeader()->setSectionsClickable(false);
    m_pList->horizontalHeader()->setHighlightSections(false);
    m_pList->horizontalHeader()->setStretchLastSection(false);
    m_pList->setIconSize(QSize(kCategoryIconWidth, kCategoryIconHeight));
    // Rows are three pixels taller than the category icons.
    m_pList->verticalHeader()->setDefaultSectionSize(kCategoryIconHeight + 3);
    // The selection stays visible when the list loses the focus.
    QPalette palette = m_pList->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    m_pList->setPalette(palette);

    CDialogLayout layout(this);
    layout.FixSize(320, 237);
    layout.Label(QStringLiteral("&Folder to proceed"), 7, 10, 58, 8, m_pFolder);
    layout.Place(m_pFolder, IdFolder, 70, 7, 205, 214);
    layout.Place(browse, IdBrowse, 280, 6, 33, 14);
    layout.Place(m_pSubfolders, IdSubfolders, 7, 26, 77, 10);
    layout.Place(m_pKeepStructure, IdKeepStructure, 18, 35, 99, 10);
    layout.Place(m_pRecycleBin, IdRecycleBin, 7, 45, 101, 10);
    layout.Place(m_pOverwrite, IdOverwrite, 7, 55, 135, 10);
    layout.Place(m_pShellIntegration, IdShellIntegration, 7, 66, 77, 10);
    layout.Label(QStringLiteral("&Date format:"), 147, 27, 47, 8, m_pDateFormat);
    layout.Place(m_pDateFormat, IdDateFormat, 197, 25, 78, 89);
    layout.Place(m_pLogging, IdLogging, 148, 50, 62, 10);
    QLabel* limitLabel = layout.Label(QStringLiteral("Limit size to"), 158, 63, 38, 8, m_pLogLimit);
    // Where the font makes it wider than its template, it grows to the left
    // rather than under the field it names.
    limitLabel->move(std::min(limitLabel->x(), layout.Units().X(158 + 38) - limitLabel->width()),
                     limitLabel->y());
    layout.Place(m_pLogLimit, IdLogLimit, 198, 61, 37, 14);
    layout.Label(QStringLiteral("KBs"), 239, 63, 12, 8);
    layout.Place(m_pShowLog, IdShowLog, 253, 60, 22, 14);
    layout.EtchedLine(8, 79, 305, 1);
    layout.Label(QStringLiteral("Categories"), 8, 85, 36, 8);
    layout.Place(m_pList, IdList, 8, 95, 268, 96);
    layout.Place(m_pAdd, IdAdd, 281, 95, 33, 14);
    layout.Place(m_pEdit, IdEdit, 281, 114, 33, 14);
    layout.Place(m_pRemove, IdRemove, 281, 134, 33, 14);
    layout.EtchedLine(8, 201, 304, 1);
    layout.Place(m_pReadmeLink, IdReadmeLink, 7, 210, 57, 8);
    layout.Place(m_pAboutLink, IdAboutLink, 7, 222, 80, 8);
    layout.Place(m_pPreview, IdPreview, 149, 215, 50, 14);
    layout.Place(m_pProceed, IdProceed, 206, 215, 50, 14);
    layout.Place(close, IdClose, 263, 215, 50, 14);
    // Each template width is converted to dialog units before scaling. A width of 90 gives 60
    // units, and 100 gives 66 because the division truncates.
    for (int column = 0; column < CCategoryListModel::ColumnCount; ++column) {
        // The widths are pixels of the classic 8-point dialog font, whose
        // dialog unit is 1.5 pixels wide; scaled to the font in use.
        m_pList->setColumnWidth(column, layout.Units().X(CCategoryListModel::kColumnWidths[column] * 2 / 3));
    }

    // The window menu of this system belongs to the window manager, so the
    // about item lives in the window's own context menu instead.
    auto* undo = new QAction(tr("&Undo last run..."), this);
    undo->setObjectName(QStringLiteral("undoLastRun"));
    // Ctrl+Z alone belongs to the folder field's own undo.
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z));
    undo->setToolTip(tr("Take the newest run back, after showing what that would do"));
    auto* exportCategories = new QAction(tr("E&xport categories..."), this);
    exportCategories->setObjectName(QStringLiteral("exportCategories"));
    auto* importCategories = new QAction(tr("&Import categories..."), this);
    importCategories->setObjectName(QStringLiteral("importCategories"));
    auto* about = new QAction(QStringLiteral("&About Sortivo..."), this);
    // Right-clicking on the window shows the four actions added below, in the order they are
    // added.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    addAction(undo);
    addAction(exportCategories);
    addAction(importCategories);
    addAction(about);

    connect(undo, &QAction::triggered, this, &CSortivoDlg::OnUndoLastRun);
    connect(exportCategories, &QAction::triggered, this, &CSortivoDlg::OnExportCategories);
    connect(importCategories, &QAction::triggered, this, &CSortivoDlg::OnImportCategories);
    connect(about, &QAction::triggered, this, &CSortivoDlg::OnAbout);
    connect(close, &QPushButton::clicked, this, &CSortivoDlg::reject);
    connect(browse, &QPushButton::clicked, this, &CSortivoDlg::OnBrowse);
    connect(m_pAdd, &QPushButton::clicked, this, &CSortivoDlg::OnAdd);
    connect(m_pEdit, &QPushButton::clicked, this, &CSortivoDlg::OnEdit);
    connect(m_pRemove, &QPushButton::clicked, this, &CSortivoDlg::OnRemove);
    connect(m_pShowLog, &QPushButton::clicked, this, &CSortivoDlg::OnShowLog);
    connect(m_pProceed, &QPushButton::clicked, this, &CSortivoDlg::OnProceed);
    connect(m_pPreview, &QPushButton::clicked, this, &CSortivoDlg::OnPreview);
    connect(m_pShellIntegration, &QCheckBox::clicked, this, &CSortivoDlg::OnShellIntegration);
    connect(m_pReadmeLink, &CHyperLink::ParentNotify, this, &CSortivoDlg::OnHyperlinkClick);
    connect(m_pAboutLink, &CHyperLink::ParentNotify, this, &CSortivoDlg::OnHyperlinkClick);
    // Reading every control keeps m_options in step with the box just clicked. It also re-reads
    // the log limit, so a click while that field holds no number shows the integer warning.
    const auto readAndApply = [this] {
        UpdateData(true);
        ApplyEnableRules();
    };
    connect(m_pSubfolders, &QCheckBox::clicked, this, readAndApply);
    connect(m_pLogging, &QCheckBox::clicked, this, readAndApply);
    // A double-click on a row opens the editor for it; a click outside the rows does nothing.
    connect(m_pList, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) {
            OnEdit();
        }
    });
    // Edit and Remove follow both the selection and the row count, including rows the model
    // removes itself.
    connect(m_pList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CSortivoDlg::UpdateListButtons);
    connect(m_pModel, &QAbstractItemModel::rowsRemoved, this, &CSortivoDlg::UpdateListButtons);
    connect(m_pModel, &QAbstractItemModel::rowsInserted, this, &CSortivoDlg::UpdateListButtons);
}

// Saving happens on destruction, so every way of leaving the window writes the options.
CSortivoDlg::~CSortivoDlg() {
    SaveOnDestroy();
}

void CSortivoDlg::ReportDamagedConfig() {
    // The window saves what it holds, which for a damaged file is only what
    // could be read of it: the load keeps the whole file aside first, or
    // forbids the saves when it cannot.
    const ConfigLoadResult config = m_options.LoadUserConfig(ConfigUse::ReadWrite);
    m_bMaySave = config.maySave;
    if (!config.message.empty()) {
        CMessageBox::Show(nullptr, {config.message, Buttons::Ok, Icon::Warning});
    }
}

// Only sets the option; the field shows it once OnInitDialog runs UpdateData(false) on the first
// show.
void CSortivoDlg::SetStartFolder(const std::string& folder) {
    m_options.m_strSourceFolder = folder;
}

// The first time the window becomes visible, OnInitDialog fills the controls before Qt shows them.
// Later shows and hides pass straight through.
void CSortivoDlg::setVisible(bool visible) {
    if (visible && !m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void CSortivoDlg::OnInitDialog() {
    UpdateData(false);
    m_pToolTip->SetWrapWidth(kToolTipWidth);
    m_pToolTip->AttachTip(m_pShellIntegration, StringId::IDS_SHELL_TOOLTIP);
    m_pToolTip->AttachTip(m_pRecycleBin,
                          QStringLiteral("Allows to restore files later, but only if Trash space is enough"));
    // Clicks on the links come back to the window (OnHyperlinkClick).
    m_pReadmeLink->SetLinkTarget(QString());
    m_pAboutLink->SetLinkTarget(QString());
    m_pFolder->SetHistoryLimit(kHistoryLimit);
    m_pFolder->LoadHistoryText(ToQt(m_options.m_strHistory));
    m_pModel->SetItemCount();
    // The controls are written again after the history and the category rows are loaded, so the
    // option values are what shows last.
    UpdateData(false);
    ApplyEnableRules();
    UpdateListButtons();

    // In both processing start modes the run starts at once. Only StartProcessAndExit then closes
    // the window, through reject, which reads the controls back so the destructor saves them.
    if (m_nStartMode == StartProcessAndExit || m_nStartMode == StartProcessAfterPrompt) {
        // Once the window is on the screen, so the progress window has an
        // owner to sit on.
        QTimer::singleShot(0, this, [this] {
            OnProceed();
            if (m_nStartMode == StartProcessAndExit) {
                reject();
            }
        });
    } else {
        // In every other mode the scheduled update check runs once the event loop starts, and its
        // result is ignored.
        QTimer::singleShot(0, this, [this] {
            CMessageBoxPrompter prompter(this);
            (void)RunScheduledUpdateCheck(m_options, prompter);
        });
    }
}

// With save false, this writes m_options into the controls and returns; with save true, it reads
// every control back.
void CSortivoDlg::UpdateData(bool save) {
    if (!save) {
        m_pFolder->setCurrentText(ToQt(m_options.m_strSourceFolder));
        SetCheck(m_pSubfolders, m_options.m_bSubfolders);
        SetCheck(m_pKeepStructure, m_options.m_bKeepStructure);
        SetCheck(m_pOverwrite, m_options.m_bOverwrite);
        SetCheck(m_pLogging, m_options.m_bLogging);
        m_pLogLimit->setText(QString::number(m_options.m_nLogLimitKB));
        SetCheck(m_pShellIntegration, m_options.m_bShellIntegration);
        SetCheck(m_pRecycleBin, m_options.m_bRecycleBin);
        m_pDateFormat->setCurrentIndex(
            m_options.m_nDateFormat >= 0 && m_options.m_nDateFormat < 3 ? m_options.m_nDateFormat : -1);
        return;
    }
    m_options.m_strSourceFolder = FromQt(m_pFolder->currentText());
    m_options.m_bSubfolders = GetCheck(m_pSubfolders);
    m_options.m_bKeepStructure = GetCheck(m_pKeepStructure);
    m_options.m_bOverwrite = GetCheck(m_pOverwrite);
    m_options.m_bLogging = GetCheck(m_pLogging);
    bool isNumber = false;
    // The text is trimmed, so " 512 " reads as 512. An empty field, which the validator allows, is
    // not a number and brings up the warning.
    const int limit = m_pLogLimit->text().trimmed().toInt(&isNumber);
    if (isNumber) {
        m_options.m_nLogLimitKB = limit;
    } else {
        // The limit keeps its value. The options after it are read all the
        // same: stopping here would let a run ignore, say, a Trash box
        // the user has just ticked.
        CMessageBox::Show(this,
                          {std::string(LoadString(StringId::IDS_ENTER_INTEGER)), Buttons::Ok, Icon::Warning});
        m_pLogLimit->setFocus();
        m_pLogLimit->selectAll();
    }
    m_options.m_bShellIntegration = GetCheck(m_pShellIntegration);
    m_options.m_bRecycleBin = GetCheck(m_pRecycleBin);
    if (m_pDateFormat->currentIndex() >= 0) {
        m_options.m_nDateFormat = m_pDateFormat->currentIndex();
    }
}

// The boxes themselves are read, not m_options, so the rules hold even before UpdateData(true) has
// run.
void CSortivoDlg::ApplyEnableRules() {
    m_pKeepStructure->setEnabled(m_pSubfolders->isChecked());
    m_pLogLimit->setEnabled(m_pLogging->isChecked());
}

// Returns the distinct selected rows in ascending order. OnRemove relies on that order to erase
// from the highest index down.
QList<int> CSortivoDlg::SelectedRows() const {
    QList<int> rows;
    for (const QModelIndex& index : m_pList->selectionModel()->selectedRows()) {
        rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Remove works on any number of rows, Edit on exactly one.
void CSortivoDlg::UpdateListButtons() {
    const qsizetype selected = SelectedRows().size();
    m_pRemove->setEnabled(selected >= 1);
    m_pEdit->setEnabled(selected == 1);
}

// The editor starts from a default category, and an accepted one is appended as enabled. Add
// writes no file here; the new category is saved when the window is destroyed.
void CSortivoDlg::OnAdd() {
    CEditCatDlg editor(this);
    // Reading the controls first keeps the user's unsaved changes from being lost when
    // UpdateData(false) runs after the editor closes.
    UpdateData(true);
    editor.SetValues(CCategory{}, m_options.m_strCategoryHistory);
    if (editor.exec() != QDialog::Accepted) {
        return;
    }
    CCategory category = editor.Category();
    category.m_bEnabled = 1;
    m_options.m_strCategoryHistory = editor.FolderHistory();
    m_options.m_aCategories.push_back(category);
    UpdateData(false);
    m_pModel->SetItemCount();
}

// Needs exactly one selected row; with none or several it warns and changes nothing.
void CSortivoDlg::OnEdit() {
    UpdateData(true);
    const QList<int> rows = SelectedRows();
    if (rows.size() != 1) {
        CMessageBox::Show(
            this, {std::string(LoadString(StringId::IDS_SELECT_ONE_CATEGORY)), Buttons::Ok, Icon::Warning});
        return;
    }
    const auto row = static_cast<std::size_t>(rows.front());
    CEditCatDlg editor(this);
    editor.SetValues(m_options.m_aCategories[row], m_options.m_strCategoryHistory);
    if (editor.exec() != QDialog::Accepted) {
        return;
    }
    // The editor hands back the category with its enabled flag and version
    // as they came in.
    m_options.m_aCategories[row] = editor.Category();
    m_options.m_strCategoryHistory = editor.FolderHistory();
    UpdateData(false);
    m_pModel->SetItemCount();
    // Saves at once when saves are allowed, and only a write error is reported.
    if (m_bMaySave && m_options.Save() == SaveStatus::WriteError) {
        CMessageBox::Show(
            this, {std::string(LoadString(StringId::IDS_CONFIG_SAVE_ERROR)), Buttons::Ok, Icon::Warning});
    }
}

void CSortivoDlg::OnRemove() {
    UpdateData(true);
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty()) {
        return;
    }
    const Message question{std::string(LoadString(StringId::IDS_DELETE_CATEGORIES)), Buttons::YesNo,
                           Icon::Question};
    // Anything but No goes on to delete.
    if (CMessageBox::Show(this, question) == Answer::No) {
        return;
    }
    auto& categories = m_options.m_aCategories;
    // Several rows lose their selection first, so no selection is left pointing at rows that move.
    if (rows.size() > 1) {
        m_pList->clearSelection();
        // From the highest index down, so the lower ones stay valid.
        for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
            categories.erase(categories.begin() + *it);
        }
    } else {
        // The row keeps its selection: the category that moves up into it
        // shows selected.
        categories.erase(categories.begin() + rows.front());
    }
    // The model is refreshed after the vector shrinks, then the buttons follow the new selection.
    m_pModel->SetItemCount();
    UpdateListButtons();
}

void CSortivoDlg::OnBrowse() {
    UpdateData(true);
    // The controls are refreshed from m_options only when BrowseForFolder returns true.
    if (BrowseForFolder(this, m_options.m_strSourceFolder, ToQt(LoadString(StringId::IDS_SELECT_FOLDER)))) {
        UpdateData(false);
    }
}

void CSortivoDlg::OnShowLog() {
    // Without a log to show, the user gets a warning and nothing is opened.
    const std::optional<std::string> log = FindLogToShow();
    if (!log) {
        CMessageBox::Show(this,
                          {std::string(LoadString(StringId::IDS_LOG_NOT_FOUND)), Buttons::Ok, Icon::Warning});
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(ToQt(*log)));
}

void CSortivoDlg::OnShellIntegration() {
    UpdateData(true);
    CMessageBoxPrompter prompter(this);
    // After UpdateData(true), the option already holds the box's state after the click. The result
    // of OnShellIntegrationClick replaces it, and UpdateData(false) puts the box back in step, for
    // example unchecking it when registration failed.
    m_options.m_bShellIntegration =
        OnShellIntegrationClick(m_hShellExtension, m_options.m_bShellIntegration != 0, prompter) ? 1 : 0;
    UpdateData(false);
}

// The progress window lives on this function's stack. The hooks let the driver open and close it,
// and m_pProgressDlg points to it only between progressOpening and progressClosed. A dry run turns
// off the undo offer, and planned receives each plan entry.
ProceedResult CSortivoDlg::RunDriver(bool dryRun, std::function<void(const PlanEntry&)> planned) {
    CProgressDlg progress;
    // Questions go to whichever window is active: the progress window while
    // the run is under way.
    CMessageBoxPrompter prompter(nullptr);
    ProceedHooks hooks;
    // The driver may change the source folder while cleaning it, and this hook shows the change.
    hooks.folderCleaned = [this] { UpdateData(false); };
    hooks.progressOpening = [this, &progress] {
        // The wait cursor set here is paired with the restore in progressClosed.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_pProgressDlg = &progress;
        // The progress window disables this window while it is open, so the user cannot start a
        // second action mid-run.
        progress.OpenModeless(this);
        progress.show();
        progress.repaint();
    };
    hooks.progressClosed = [this, &progress] {
        progress.Close();
        m_pProgressDlg = nullptr;
        QApplication::restoreOverrideCursor();
    };
    hooks.dryRun = dryRun;
    hooks.planned = std::move(planned);
    hooks.countsInResult = true;
    hooks.offerUndo = !dryRun;
    CRunDriver driver(progress, prompter, m_nStartMode, std::move(hooks));
    return driver.OnProceed(m_options);
}

void CSortivoDlg::OnProceed() {
    UpdateData(true);
    const ProceedResult result = RunDriver(false);
    // The run may have corrected the log size limit.
    UpdateData(false);
    // After a real run the driver may ask for the undo offer, naming the run it journalled.
    if (result.undoAsked) {
        OfferUndo(result.journalRun);
    }
}

void CSortivoDlg::OnPreview() {
    UpdateData(true);
    std::vector<PlanRow> rows;
    const ProceedResult plan =
        RunDriver(true, [&rows](const PlanEntry& entry) { rows.push_back(MakePlanRow(entry)); });
    // The run shows the folder as it cleaned it.
    UpdateData(false);
    // A plan cut short by Cancel would show less than the run would do.
    if (plan.outcome != ProceedOutcome::Completed) {
        return;
    }
    // Accepting the preview starts a separate real run from the current options; the collected
    // plan is not reused.
    CPreviewDlg preview(std::move(rows), plan.stats, this);
    if (preview.exec() == QDialog::Accepted) {
        OnProceed();
    }
}

void CSortivoDlg::OnUndoLastRun() {
    // Passes no run id, unlike the offer after a run, which names the run just made.
    OfferUndo(std::nullopt);
}

// Opens the journal and asks UndoRun for a dry run to learn the run and its steps. It then shows
// those steps in CUndoDlg, asks for confirmation, and only after that undoes for real under a
// progress window. A failure to open, an empty journal or any declined step returns without
// touching files.
void CSortivoDlg::OfferUndo(std::optional<std::int64_t> runId) {
    std::string error;
    const std::unique_ptr<CJournal> journal = CJournal::Open(CJournal::DefaultPath(), error);
    if (!journal) {
        CMessageBox::Show(this, {"The journal of runs cannot be read: " + error, Buttons::Ok, Icon::Warning});
        return;
    }
    UndoReport dryRun;
    const UndoResult planned = UndoRun(*journal, runId, true, dryRun);
    if (planned == UndoResult::NothingToUndo) {
        CMessageBox::Show(this, {"There is no run to undo: every run in the journal is undone already.",
                                 Buttons::Ok, Icon::Information});
        return;
    }
    if (planned == UndoResult::UnknownRun) {
        CMessageBox::Show(this, {"Run " + std::to_string(runId.value_or(0)) + " is no longer in the journal.",
                                 Buttons::Ok, Icon::Warning});
        return;
    }
    // The dry run reports which run it chose, so the real undo below targets that id even when
    // none was asked for.
    const std::optional<JournalRun> run = journal->Run(dryRun.run);
    if (!run) {
        return;
    }
    CUndoDlg steps(*run, dryRun, this);
    if (steps.exec() != QDialog::Accepted) {
        return;
    }
    const Message question{"Undo run " + std::to_string(run->id) +
                               "? Its files go back where they were before it.",
                           Buttons::YesNo, Icon::Question};
    if (CMessageBox::Show(this, question) != Answer::Yes) {
        return;
    }
    UndoReport report;
    {
        // The braces end the progress window's life, and lift the wait cursor, before the result
        // box appears.
        CProgressDlg progress;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_pProgressDlg = &progress;
        progress.OpenModeless(this);
        progress.SetCaption("Undo run " + std::to_string(run->id));
        progress.show();
        progress.repaint();
        (void)UndoRun(*journal, run->id, false, report, &progress);
        progress.Close();
        m_pProgressDlg = nullptr;
        QApplication::restoreOverrideCursor();
    }
    // A partial undo is reported as a warning, a complete one as information.
    CMessageBox::Show(this, {DescribeUndoResult(report), Buttons::Ok,
                             report.Complete() ? Icon::Information : Icon::Warning});
}

namespace {

// The TOML filter comes first, so it is the default in both file dialogs.
const QString kTomlFilter = QStringLiteral("TOML files (*.toml);;All files (*)");

} // namespace

void CSortivoDlg::OnExportCategories() {
    UpdateData(true);
    // An empty name means the user cancelled the dialog.
    const QString file =
        QFileDialog::getSaveFileName(this, tr("Export categories"), QDir::homePath(), kTomlFilter);
    if (file.isEmpty()) {
        return;
    }
    // Never the proxy password: the file is meant to be shared.
    if (const auto refused = ExportConfigFile(FromQt(file), m_options, false)) {
        CMessageBox::Show(this, {refused->Text(), Buttons::Ok, Icon::Warning});
    }
}

void CSortivoDlg::OnImportCategories() {
    UpdateData(true);
    const QString file =
        QFileDialog::getOpenFileName(this, tr("Import categories"), QDir::homePath(), kTomlFilter);
    if (file.isEmpty()) {
        return;
    }
    // Whether a configuration file existed before the import decides whether the message mentions
    // the backup.
    const bool hadFile = QFileInfo::exists(ToQt(m_options.m_strConfigPath));
    if (const auto refused = ImportConfigFile(FromQt(file), m_options)) {
        CMessageBox::Show(this, {refused->Text(), Buttons::Ok, Icon::Warning});
        return;
    }
    // The file now holds a sound configuration (a damaged one was kept as
    // the .bak), so closing may save again.
    m_bMaySave = true;
    // The selection is cleared because the old row numbers now refer to different categories.
    m_pList->clearSelection();
    m_pModel->SetItemCount();
    UpdateData(false);
    ApplyEnableRules();
    UpdateListButtons();
    // Example: three categories over an existing file read "3 categories imported." followed by
    // the backup's path, which is the configuration path plus kBackupSuffix.
    std::string text = std::to_string(m_options.m_aCategories.size()) + " categories imported.";
    if (hadFile) {
        text += " The previous configuration is kept as " + m_options.m_strConfigPath + kBackupSuffix + ".";
    }
    CMessageBox::Show(this, {text, Buttons::Ok, Icon::Information});
}

// Both links send their control id, which picks the handler; any other id is ignored.
void CSortivoDlg::OnHyperlinkClick(int controlId) {
    if (controlId == IdAboutLink) {
        OnAbout();
    } else if (controlId == IdReadmeLink) {
        OnReadme();
    }
}

void CSortivoDlg::OnAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CSortivoDlg::OnReadme() {
    OpenReadme(this, m_options.m_strProgramFolder);
}

// Escape and the Close button come through here. Reading the controls first lets the destructor
// save what the window last showed.
void CSortivoDlg::reject() {
    UpdateData(true);
    QDialog::reject();
}

void CSortivoDlg::SaveOnDestroy() {
    // The controls are read only if the window was ever shown. Otherwise they were never filled,
    // and reading them would overwrite the loaded options with empty values.
    if (m_bInitialised) {
        UpdateData(true);
        QString history;
        m_pFolder->SaveHistoryText(history, true);
        m_options.m_strHistory = FromQt(history);
    }
    // Saves even for a window never shown, as long as the load allowed saving.
    if (m_bMaySave && m_options.Save() == SaveStatus::WriteError) {
        CMessageBox::Show(
            nullptr, {std::string(LoadString(StringId::IDS_CONFIG_SAVE_ERROR)), Buttons::Ok, Icon::Warning});
    }
}

} // namespace svo
