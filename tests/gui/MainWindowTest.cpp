/*
 * Drives the main window through real clicks, keys and answered boxes, inside the throwaway home
 * that RunGuiTest sets up. Before each slot, init() removes the configuration file and the user
 * data folder and resets CMessageBox, so a test starts either with no configuration or with the
 * one its Window writes first. A test then acts on the window and compares three things: the list
 * model's cells, the window's in-memory Options(), and what Stored() reads back from the file,
 * which shows when a change gets written. Boxes shown through CMessageBox are answered from its
 * queue of SetNextAnswer values. Real modal windows are answered by polling with AnswerNextBox and
 * HandleNextDialog.
 */
#include <cerrno>
#include <dlfcn.h>
#include <optional>
#include <string_view>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include "GuiHelpers.h"
#include "Version.h"
#include "config/ConfigText.h"
#include "platform/StringTable.h"
#include "platform/posix/Sys.h"
#include "ui/AboutDlg.h"
#include "ui/CategoryList.h"
#include "ui/DialogLayout.h"
#include "ui/EditCatDlg.h"
#include "ui/HistoryCombo.h"
#include "ui/HyperLink.h"
#include "ui/MessageBox.h"
#include "ui/QtText.h"
#include "ui/SortivoApp.h"
#include "ui/SortivoDlg.h"
#include "ui/WebCheckUpdateOpt.h"

namespace svo {

namespace {

// A category that copies "*.txt" into "Sorted/<name>"; MakeCategory("R0") targets "Sorted/R0".
CCategory MakeCategory(const char* name, std::int32_t action = ActionCopy, bool enabled = true) {
    CCategory category;
    category.m_strName = name;
    category.m_strTargetFolder = std::string("Sorted/") + name;
    category.m_strMasks = "*.txt";
    category.m_nAction = action;
    category.m_bEnabled = enabled ? 1 : 0;
    return category;
}

// The configuration file's full path in the user data folder.
std::string ConfigPath() {
    return GetUserDataFolder(true) + kConfigFileName;
}

// What the configuration file holds now.
COptions Stored() {
    COptions options;
    options.m_strConfigPath = ConfigPath();
    if (options.Load() != LoadStatus::Loaded) {
        qWarning("configuration not loaded");
    }
    return options;
}

std::vector<std::string> Names(const std::vector<CCategory>& categories) {
    std::vector<std::string> names;
    for (const CCategory& category : categories) {
        names.push_back(category.m_strName);
    }
    return names;
}

// The texts of the boxes that CMessageBox answered from its queue, in the order they appeared.
std::vector<std::string> AnsweredTexts() {
    std::vector<std::string> texts;
    for (const Message& message : CMessageBox::TakeAnsweredMessages()) {
        texts.push_back(message.text);
    }
    return texts;
}

// The string table text for the id, as a std::string for comparing with recorded messages.
std::string Text(StringId id) {
    return std::string(LoadString(id));
}

// A folder to tidy: two text files and a picture, and a category that moves
// the texts into Sorted/Texts inside it.
struct TidyTree {
    QTemporaryDir dir;
    // Each file holds its own name as content.
    TidyTree() {
        for (const char* name : {"a.txt", "b.txt", "photo.jpg"}) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            if (!file.open(QIODevice::WriteOnly) || file.write(name) < 0) {
                qWarning("fixture not written");
            }
        }
    }
    [[nodiscard]] std::string Folder() const { return FromQt(dir.path()); }
    // True when both texts sit in Sorted/Texts, a.txt is gone from the top and the picture stayed
    // where it was.
    [[nodiscard]] bool Tidied() const {
        return !QFile::exists(dir.filePath(QStringLiteral("a.txt"))) &&
               QFile::exists(dir.filePath(QStringLiteral("Sorted/Texts/a.txt"))) &&
               QFile::exists(dir.filePath(QStringLiteral("Sorted/Texts/b.txt"))) &&
               QFile::exists(dir.filePath(QStringLiteral("photo.jpg")));
    }
    // True when a.txt is still in place and no Sorted folder was made.
    [[nodiscard]] bool Untouched() const {
        return QFile::exists(dir.filePath(QStringLiteral("a.txt"))) &&
               !QFile::exists(dir.filePath(QStringLiteral("Sorted")));
    }
    // One move category for "*.txt" into Sorted/Texts, with logging on so that a run leaves a log
    // file.
    static COptions Options() {
        COptions options;
        CCategory texts = MakeCategory("Texts", ActionMove);
        texts.m_strTargetFolder = "Sorted/Texts";
        options.m_aCategories = {texts};
        options.m_bLogging = 1;
        return options;
    }
};

// What a run of TidyTree did, as the result message counts it.
constexpr const char* kTwoMoved = "0 copied, 2 moved, 0 deleted, 0 skipped, 0 failed";

// Catches what the window hands to the desktop to open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // File URLs given to QDesktopServices reach the Open slot instead of the desktop; the
    // destructor removes the handler, so it cannot outlive this object.
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls.append(url); }
};

} // namespace

// Each private slot is one Qt Test case, and init runs before every one of them.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // A main window over a configuration file written beforehand.
    struct Window {
        // Held by pointer so that CloseAndDestroy can destroy the window, and with it save, while
        // the test goes on.
        std::unique_ptr<CSortivoDlg> dialog;
        // A given configuration is saved to the file first, so the window loads it when it is
        // built; startMode is passed on unchanged.
        explicit Window(const COptions* stored = nullptr, int startMode = -1) {
            if (stored != nullptr) {
                COptions options = *stored;
                CreateUserDataFolder();
                options.m_strConfigPath = ConfigPath();
                if (options.Save() != SaveStatus::Saved) {
                    qWarning("configuration not written");
                }
            }
            dialog = std::make_unique<CSortivoDlg>(startMode);
            dialog->show();
            // A window that is not exposed only warns, so the later checks report what went wrong.
            if (!QTest::qWaitForWindowExposed(dialog.get())) {
                qWarning("main window not exposed");
            }
        }
        template <class T = QWidget>
        [[nodiscard]] T* Control(int id) const {
            return FindControl<T>(dialog.get(), id);
        }
        [[nodiscard]] QTableView* List() const { return Control<QTableView>(CSortivoDlg::IdList); }
        void Click(int id) const { QTest::mouseClick(Control(id), Qt::LeftButton); }
        [[nodiscard]] QRect CellRect(int row, int column = 0) const {
            return List()->visualRect(List()->model()->index(row, column));
        }
        void ClickRow(int row, Qt::KeyboardModifiers modifiers = {}) const {
            // Clicks the middle of column 1, away from the check box in column 0, so a row is
            // selected without being toggled.
            QTest::mouseClick(List()->viewport(), Qt::LeftButton, modifiers, CellRect(row, 1).center());
        }
        [[nodiscard]] QList<int> SelectedRows() const {
            QList<int> rows;
            for (const QModelIndex& index : List()->selectionModel()->selectedRows()) {
                rows.append(index.row());
            }
            // The selection model lists rows in the order they were selected, so they are sorted
            // before comparing.
            std::sort(rows.begin(), rows.end());
            return rows;
        }
        [[nodiscard]] QString Cell(int row, int column) const {
            return List()->model()->index(row, column).data().toString();
        }
        // Closes with the Close button and destroys the window, which saves.
        void CloseAndDestroy() {
            Click(CSortivoDlg::IdClose);
            // Waits until the window is hidden before destroying it.
            QTRY_VERIFY(!dialog->isVisible());
            dialog.reset();
        }
    };

    static COptions WithCategories(std::initializer_list<CCategory> categories) {
        COptions options;
        options.m_aCategories = categories;
        return options;
    }

    // R0 to R4.
    static COptions FiveCategories() {
        return WithCategories({MakeCategory("R0"), MakeCategory("R1"), MakeCategory("R2"), MakeCategory("R3"),
                               MakeCategory("R4")});
    }

    // Replaces the name, masks and folder by selecting each field's text before typing, then
    // presses OK. QVERIFY returns early if the modal is not the category editor.
    static void FillEditor(QWidget* modal, const QString& name, const QString& folder) {
        auto* editor = qobject_cast<CEditCatDlg*>(modal);
        QVERIFY(editor != nullptr);
        auto* nameEdit = FindControl<QLineEdit>(editor, CEditCatDlg::IdName);
        nameEdit->selectAll();
        QTest::keyClicks(nameEdit, name);
        auto* masks = FindControl<QLineEdit>(editor, CEditCatDlg::IdMasks);
        masks->selectAll();
        QTest::keyClicks(masks, QStringLiteral("*.doc *.odt"));
        QLineEdit* folderEdit = FindControl<CHistoryCombo>(editor, CEditCatDlg::IdFolder)->lineEdit();
        folderEdit->selectAll();
        QTest::keyClicks(folderEdit, folder);
        QTest::mouseClick(FindControl<QPushButton>(editor, CEditCatDlg::IdOk), Qt::LeftButton);
    }

private slots:
    // Runs before every slot: clears CMessageBox's queue and record and removes whatever the
    // previous test left behind.
    void init() {
        CMessageBox::Reset();
        QFile::remove(QString::fromStdString(ConfigPath()));
        QDir(ToQt(GetUserDataFolder(false))).removeRecursively();
    }

    // With no configuration, the list is empty, only Add is enabled, and the header shows the four
    // column titles.
    void emptyListShowsNothingAndDisablesEditAndRemove() {
        Window window;
        QCOMPARE(window.List()->model()->rowCount(), 0);
        QVERIFY(!window.Control(CSortivoDlg::IdEdit)->isEnabled());
        QVERIFY(!window.Control(CSortivoDlg::IdRemove)->isEnabled());
        QVERIFY(window.Control(CSortivoDlg::IdAdd)->isEnabled());
        QHeaderView* header = window.List()->horizontalHeader();
        QStringList titles;
        for (int i = 0; i < header->count(); ++i) {
            titles << window.List()->model()->headerData(i, Qt::Horizontal).toString();
        }
        QCOMPARE(titles, (QStringList{"Name", "Action", "Folder", "Masks"}));
    }

    void cellsShowEachCategory() {
        CCategory regexp = MakeCategory("Logs", ActionDelete);
        regexp.m_nFilterType = FilterRegExp;
        regexp.m_strRegExpMasks = "^log[0-9]+$";
        const COptions stored =
            WithCategories({MakeCategory("Docs", ActionCopy), MakeCategory("Music", ActionMove), regexp,
                            MakeCategory("Odd", 7)});
        Window window(&stored);
        const QStringList actions = {window.Cell(0, 1), window.Cell(1, 1), window.Cell(2, 1),
                                     window.Cell(3, 1)};
        QCOMPARE(actions, (QStringList{"Copy files to category folder", "Move files to category folder",
                                       "Delete files", "???"}));
        QCOMPARE(window.Cell(0, 0), QStringLiteral("Docs"));
        QCOMPARE(window.Cell(0, 2), QStringLiteral("Sorted/Docs"));
        QCOMPARE(window.Cell(0, 3), QStringLiteral("*.txt"));
        QCOMPARE(window.Cell(2, 3), QStringLiteral("^log[0-9]+$"));
    }

    // The editor is handled from inside its own loop. The added row is enabled, and the file gets
    // it only at close, with its folder first in the category history.
    void addAppendsAnEnabledCategoryThatReachesTheFileAtClose() {
        const COptions stored = WithCategories({MakeCategory("Docs")});
        Window window(&stored);
        auto handled = test::HandleNextDialog([](QWidget* modal) {
            FillEditor(modal, QStringLiteral("Letters"), QStringLiteral("Sorted/Letters"));
        });
        window.Click(CSortivoDlg::IdAdd);
        QVERIFY(*handled);
        QCOMPARE(window.List()->model()->rowCount(), 2);
        QCOMPARE(window.Cell(1, 0), QStringLiteral("Letters"));
        QCOMPARE(window.Cell(1, 3), QStringLiteral("*.doc *.odt"));
        QCOMPARE(window.List()->model()->index(1, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(),
                 Qt::Checked);
        // Nothing is written before the window closes.
        QCOMPARE(Names(Stored().m_aCategories), (std::vector<std::string>{"Docs"}));
        window.CloseAndDestroy();
        const COptions after = Stored();
        QCOMPARE(Names(after.m_aCategories), (std::vector<std::string>{"Docs", "Letters"}));
        QCOMPARE(after.m_aCategories[1].m_bEnabled, 1);
        QVERIFY(after.m_strCategoryHistory.starts_with("Sorted/Letters"));
    }

    // The toggle of row 0 is not saved on its own, but the edit of row 1 writes the whole options,
    // so the file ends up with row 0 disabled too.
    void editSavesTheWholeRecordAtOnce() {
        const COptions stored =
            WithCategories({MakeCategory("Docs"), MakeCategory("Music", ActionMove, false)});
        Window window(&stored);
        // An unsaved change first: the toggle of row 0 reaches the file with the edit.
        QTest::mouseClick(window.List()->viewport(), Qt::LeftButton, {},
                          CStateImageDelegate::StateRect(window.CellRect(0)).center());
        // Far enough from that click not to make a double click with it.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        auto handled = test::HandleNextDialog([](QWidget* modal) {
            FillEditor(modal, QStringLiteral("Songs"), QStringLiteral("Sorted/Songs"));
        });
        // A double click: QTest sends only its second half, so the first
        // press and release come as a click.
        window.ClickRow(1);
        QTest::mouseDClick(window.List()->viewport(), Qt::LeftButton, {}, window.CellRect(1, 1).center());
        QVERIFY(*handled);
        QCOMPARE(window.Cell(1, 0), QStringLiteral("Songs"));
        const COptions after = Stored();
        QCOMPARE(Names(after.m_aCategories), (std::vector<std::string>{"Docs", "Songs"}));
        // Row 0's toggle reached the file together with the edit.
        QCOMPARE(after.m_aCategories[0].m_bEnabled, 0);
        // The editor changes neither the enabled flag nor the action it was not asked to.
        QCOMPARE(after.m_aCategories[1].m_bEnabled, 0);
        QCOMPARE(after.m_aCategories[1].m_nAction, std::int32_t{ActionMove});
        QCOMPARE(after.m_aCategories[1].m_strTargetFolder, std::string("Sorted/Songs"));
    }

    // OnEdit is called directly to reach the warning in two cases: with no selection, and with two
    // rows selected, where the Edit button itself is disabled. Each warning takes one queued Ok.
    void editWantsExactlyOneSelectedRow() {
        const COptions stored = WithCategories({MakeCategory("A"), MakeCategory("B")});
        Window window(&stored);
        CMessageBox::SetNextAnswer(Answer::Ok);
        window.dialog->OnEdit();
        window.ClickRow(0);
        window.ClickRow(1, Qt::ControlModifier);
        QVERIFY(!window.Control(CSortivoDlg::IdEdit)->isEnabled());
        QVERIFY(window.Control(CSortivoDlg::IdRemove)->isEnabled());
        CMessageBox::SetNextAnswer(Answer::Ok);
        window.dialog->OnEdit();
        const std::string warning = Text(StringId::IDS_SELECT_ONE_CATEGORY);
        QCOMPARE(AnsweredTexts(), (std::vector<std::string>{warning, warning}));
        // Neither warning changed the stored categories.
        QCOMPARE(Stored().m_aCategories.size(), std::size_t{2});
    }

    // Rows 1, 3 and 4 are selected with Ctrl. No leaves all five rows; Yes leaves R0 and R2 with
    // nothing selected, and the file keeps five categories until close.
    void removeSeveralRowsLeavesNoSelection() {
        const COptions stored = FiveCategories();
        Window window(&stored);
        window.ClickRow(1);
        window.ClickRow(3, Qt::ControlModifier);
        window.ClickRow(4, Qt::ControlModifier);
        // No keeps everything.
        auto declined = test::AnswerNextBox(QMessageBox::No);
        window.Click(CSortivoDlg::IdRemove);
        QVERIFY(declined->seen);
        QCOMPARE(declined->text, ToQt(Text(StringId::IDS_DELETE_CATEGORIES)));
        QCOMPARE(declined->icon, QMessageBox::Question);
        QCOMPARE(window.List()->model()->rowCount(), 5);

        auto box = test::AnswerNextBox(QMessageBox::Yes);
        window.Click(CSortivoDlg::IdRemove);
        QVERIFY(box->seen);
        QCOMPARE(Names(window.dialog->Options().m_aCategories), (std::vector<std::string>{"R0", "R2"}));
        QCOMPARE(window.List()->model()->rowCount(), 2);
        QCOMPARE(window.SelectedRows(), QList<int>{});
        QVERIFY(!window.Control(CSortivoDlg::IdRemove)->isEnabled());
        // Not written before the close.
        QCOMPARE(Stored().m_aCategories.size(), std::size_t{5});
    }

    // When row 2 of five goes, the next category, R3, moves up into row 2 and is selected, so Edit
    // stays usable.
    void removeOneRowSelectsTheCategoryThatMovesUp() {
        const COptions stored = FiveCategories();
        Window window(&stored);
        window.ClickRow(2);
        CMessageBox::SetNextAnswer(Answer::Yes);
        window.Click(CSortivoDlg::IdRemove);
        QCOMPARE(Names(window.dialog->Options().m_aCategories),
                 (std::vector<std::string>{"R0", "R1", "R3", "R4"}));
        QCOMPARE(window.SelectedRows(), QList<int>{2});
        QCOMPARE(window.Cell(2, 0), QStringLiteral("R3"));
        QVERIFY(window.Control(CSortivoDlg::IdEdit)->isEnabled());
        // The last row removed: nothing is left to select.
        window.ClickRow(3);
        // Row 3 is now the last of four, and Yes removes it.
        CMessageBox::SetNextAnswer(Answer::Yes);
        window.Click(CSortivoDlg::IdRemove);
        QCOMPARE(window.SelectedRows(), QList<int>{});
        QVERIFY(!window.Control(CSortivoDlg::IdEdit)->isEnabled());
    }

    void onlyAClickOnTheCheckBoxTogglesEnabled() {
        const COptions stored = WithCategories({MakeCategory("A"), MakeCategory("B", ActionCopy, false)});
        Window window(&stored);
        // A reference into the window's options, so it sees every change that the clicks make.
        const auto& categories = window.dialog->Options().m_aCategories;
        const auto state = [&window](int row) {
            return window.List()->model()->index(row, 0).data(Qt::CheckStateRole).value<Qt::CheckState>();
        };
        // On the name and in the other columns: selects, toggles nothing.
        QTest::mouseClick(window.List()->viewport(), Qt::LeftButton, {},
                          window.CellRect(0).topRight() + QPoint(-4, 4));
        window.ClickRow(1);
        QCOMPARE(categories[0].m_bEnabled, 1);
        QCOMPARE(categories[1].m_bEnabled, 0);
        // StateRect gives the check box area inside a name cell. A click there flips the flag in
        // memory: row 0 goes from 1 to 0 and row 1 from 0 to 1.
        for (const int row : {0, 1}) {
            QTest::mouseClick(window.List()->viewport(), Qt::LeftButton, {},
                              CStateImageDelegate::StateRect(window.CellRect(row)).center());
        }
        QCOMPARE(categories[0].m_bEnabled, 0);
        QCOMPARE(categories[1].m_bEnabled, 1);
        QCOMPARE(state(0), Qt::Unchecked);
        QCOMPARE(state(1), Qt::Checked);
        // Not written at once.
        QCOMPARE(Stored().m_aCategories[0].m_bEnabled, 1);
    }

    // Keep structure follows Subfolders, while the log limit and Show log follow Logging. A
    // disabled box keeps its check mark, and the option changes at the click.
    void enableRulesFollowTheirBoxes() {
        COptions stored;
        stored.m_bSubfolders = 1;
        stored.m_bKeepStructure = 1;
        Window window(&stored);
        auto* keep = window.Control<QCheckBox>(CSortivoDlg::IdKeepStructure);
        auto* limit = window.Control<QLineEdit>(CSortivoDlg::IdLogLimit);
        QVERIFY(keep->isEnabled());
        // Logging is off in the stored options, so the limit starts out disabled.
        QVERIFY(!limit->isEnabled());
        window.Click(CSortivoDlg::IdSubfolders);
        QVERIFY(!keep->isEnabled());
        QVERIFY(keep->isChecked());
        QCOMPARE(window.dialog->Options().m_bSubfolders, 0);
        window.Click(CSortivoDlg::IdLogging);
        QVERIFY(limit->isEnabled());
        QVERIFY(window.Control(CSortivoDlg::IdShowLog)->isEnabled());
        window.Click(CSortivoDlg::IdLogging);
        QVERIFY(!limit->isEnabled());
    }

    // The typed folder becomes the source folder and goes first in the history, ahead of the two
    // old entries. Overwrite ends on, Recycle bin ends off, and the date format takes the combo's
    // entry at index 2.
    void closeSavesOptionsAndFolderHistory() {
        QTemporaryDir folder;
        COptions stored;
        stored.m_strHistory = "/old/one\r\n/old/two";
        Window window(&stored);
        auto* combo = window.Control<CHistoryCombo>(CSortivoDlg::IdFolder);
        QCOMPARE(combo->Entries(), (QStringList{"/old/one", "/old/two"}));
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), folder.path());
        window.Click(CSortivoDlg::IdOverwrite);
        window.Click(CSortivoDlg::IdRecycleBin);
        test::ChooseComboItem(window.Control<QComboBox>(CSortivoDlg::IdDateFormat), 2);
        window.CloseAndDestroy();
        const COptions after = Stored();
        QCOMPARE(ToQt(after.m_strSourceFolder), folder.path());
        QCOMPARE(after.m_bOverwrite, 1);
        QCOMPARE(after.m_bRecycleBin, 0);
        QCOMPARE(after.m_nDateFormat, 2);
        QCOMPARE(ToQt(after.m_strHistory), folder.path() + QStringLiteral("\r\n/old/one\r\n/old/two"));
    }

    // "-1x2" loses its minus and its letter, leaving "12".
    void badSizeKeepsTheLimitAndStillReadsTheOtherBoxes() {
        COptions stored;
        stored.m_bLogging = 1;
        stored.m_nLogLimitKB = 64;
        Window window(&stored);
        auto* limit = window.Control<QLineEdit>(CSortivoDlg::IdLogLimit);
        // Digits only.
        limit->selectAll();
        QTest::keyClicks(limit, QStringLiteral("-1x2"));
        QCOMPARE(limit->text(), QStringLiteral("12"));
        limit->clear();
        // Clicked before the close, to show that the other boxes are still read when the limit is
        // not.
        window.Click(CSortivoDlg::IdRecycleBin);
        auto box = test::AnswerNextBox(QMessageBox::Ok);
        window.Click(CSortivoDlg::IdClose);
        // The empty field gives a warning, the limit keeps 64, and the Recycle bin box is still
        // taken.
        QVERIFY(box->seen);
        QCOMPARE(box->text, QStringLiteral("Enter an integer."));
        QCOMPARE(box->icon, QMessageBox::Warning);
        QCOMPARE(window.dialog->Options().m_nLogLimitKB, 64);
        QCOMPARE(window.dialog->Options().m_bRecycleBin, 0);
        // A number too large for the field is not a whole number either.
        window.dialog->show();
        // Eleven digits exceed the range of a 32-bit int, so they do not parse either.
        limit->setText(QStringLiteral("99999999999"));
        // Two warnings are expected from the Close click and the destruction, so two Oks are
        // queued; the file keeps 64.
        CMessageBox::SetNextAnswer(Answer::Ok);
        CMessageBox::SetNextAnswer(Answer::Ok);
        window.CloseAndDestroy();
        QCOMPARE(AnsweredTexts(), (std::vector<std::string>{"Enter an integer.", "Enter an integer."}));
        QCOMPARE(Stored().m_nLogLimitKB, 64);
        QCOMPARE(Stored().m_bRecycleBin, 0);
    }

    // The unreadable file is copied byte for byte to ".damaged" next to it, the box names that
    // copy, and the copy is still there after close.
    void damagedConfigurationIsReportedAndKept() {
        CreateUserDataFolder();
        const QByteArray damaged("\x05\x00\x00\x00garbage", 11);
        {
            QFile file(ToQt(ConfigPath()));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(damaged);
        }
        CMessageBox::SetNextAnswer(Answer::Ok);
        Window window;
        const std::vector<Message> shown = CMessageBox::TakeAnsweredMessages();
        QCOMPARE(shown.size(), std::size_t{1});
        const std::string kept = ConfigPath() + ".damaged";
        QCOMPARE(shown[0].text,
                 Text(StringId::IDS_CONFIG_LOAD_ERROR) + "\n\nThe damaged file was kept as " + kept);
        QFile copy(ToQt(kept));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), damaged);
        window.CloseAndDestroy();
        QVERIFY(QFile::exists(ToQt(kept)));
    }

    // When the damaged file cannot be kept aside, neither the save after an
    // edit nor the one at close may replace it with what could be read.
    void damagedConfigurationThatCannotBeKeptIsNeverSaved() {
        CreateUserDataFolder();
        COptions stored = WithCategories({MakeCategory("A"), MakeCategory("B")});
        stored.m_strConfigPath = ConfigPath();
        QVERIFY(stored.Save() == SaveStatus::Saved);
        QFile file(ToQt(ConfigPath()));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(file.size() - 6)); // the categories are read, the last options not
        const QByteArray damaged = file.readAll();
        file.close();

        using platform::posix::RealSysCalls;
        // A copy of the real calls whose open fails with EROFS for any path containing ".damaged",
        // so the file cannot be kept aside; other paths go to the real open.
        platform::posix::SysCalls calls = RealSysCalls();
        calls.open = [](const char* path, int flags, mode_t mode) {
            if (std::string_view(path).find(".damaged") != std::string_view::npos) {
                errno = EROFS;
                return -1;
            }
            return RealSysCalls().open(path, flags, mode);
        };
        CMessageBox::SetNextAnswer(Answer::Ok);
        // The window is built while the faked calls are in force but must outlive that scope,
        // hence the optional.
        std::optional<Window> window;
        {
            // The fake holds only while the window is built. The saves after the edit and at close
            // use the real calls and must still leave the file alone.
            const platform::posix::ScopedSysCalls fake(calls);
            window.emplace();
        }
        QCOMPARE(AnsweredTexts(),
                 std::vector<std::string>{
                     Text(StringId::IDS_CONFIG_LOAD_ERROR) + "\n\nThe damaged file " + ConfigPath() +
                     " could not be kept aside (Read-only file system). It is left as it "
                     "is: changes to the configuration are not saved."});
        // Both categories, which could be read, are still shown.
        QCOMPARE(window->List()->model()->rowCount(), 2);
        window->ClickRow(0);
        auto handled = test::HandleNextDialog([](QWidget* modal) {
            FillEditor(modal, QStringLiteral("Edited"), QStringLiteral("Sorted/Edited"));
        });
        window->Click(CSortivoDlg::IdEdit);
        QVERIFY(*handled);
        QCOMPARE(window->Cell(0, 0), QStringLiteral("Edited"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The edit saved nothing: the file still holds the damaged bytes.
        QCOMPARE(file.readAll(), damaged);
        file.close();
        window->CloseAndDestroy();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), damaged);
        // No .damaged copy was written later either.
        QVERIFY(!QFile::exists(ToQt(ConfigPath() + ".damaged")));
    }

    // Without a log file, Show log only reports it and opens nothing. Once an empty log exists,
    // its file URL is handed to the desktop.
    void showOpensTheLogOrSaysItIsMissing() {
        OpenedUrls opened;
        Window window;
        CMessageBox::SetNextAnswer(Answer::Ok);
        window.Click(CSortivoDlg::IdShowLog);
        QCOMPARE(AnsweredTexts(), std::vector<std::string>{Text(StringId::IDS_LOG_NOT_FOUND)});
        QVERIFY(opened.urls.isEmpty());
        QFile log(ToQt(GetUserDataFolder(true) + "sortivo.log"));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.close();
        window.Click(CSortivoDlg::IdShowLog);
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(log.fileName())});
    }

    // The readme is looked for in the program folder. While it is missing, a critical box says so;
    // once the file exists, a click opens its URL.
    void readmeLinkOpensTheReadmeNextToTheProgram() {
        OpenedUrls opened;
        QTemporaryDir program;
        Window window;
        window.dialog->Options().m_strProgramFolder = FromQt(program.path());
        auto* link = window.Control<CHyperLink>(CSortivoDlg::IdReadmeLink);
        QCOMPARE(link->text(), QStringLiteral("More features..."));
        auto missing = test::AnswerNextBox(QMessageBox::Ok);
        QTest::mouseClick(link, Qt::LeftButton);
        // QTRY_VERIFY waits until the polled box has been answered.
        QTRY_VERIFY(missing->seen);
        QCOMPARE(missing->text, QStringLiteral("Readme file not found"));
        QCOMPARE(missing->icon, QMessageBox::Critical);
        QFile readme(program.filePath(QStringLiteral("readme_Eng.txt")));
        QVERIFY(readme.open(QIODevice::WriteOnly));
        readme.close();
        QTest::mouseClick(link, Qt::LeftButton);
        QTRY_COMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(readme.fileName())});
    }

    // The web settings dialog opens from inside the About box, so the inner watch polls from the
    // About box's own loop. Ticking Schedule and pressing OK there changes the window's option.
    void aboutBoxShowsTheVersionAndEditsTheWebSettings() {
        Window window;
        auto handled = test::HandleNextDialog([](QWidget* modal) {
            auto* about = qobject_cast<CAboutDlg*>(modal);
            QVERIFY(about != nullptr);
            QCOMPARE(about->windowTitle(), QStringLiteral("About Sortivo..."));
            const QString version =
                QStringLiteral("ver. %1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionBuild);
            QCOMPARE(FindControl<QLabel>(about, CAboutDlg::IdVersion)->text(), version);
            QVERIFY(FindControl(about, CAboutDlg::IdCheckUpdates)->isEnabled());
            // The web settings edit copies that come back on OK.
            auto edited = test::HandleNextDialog([](QWidget* settings) {
                QVERIFY(qobject_cast<CCMNWebCheckUpdateOpt*>(settings) != nullptr);
                QTest::mouseClick(FindControl(settings, CCMNWebCheckUpdateOpt::IdScheduleUpdates),
                                  Qt::LeftButton);
                QTest::mouseClick(FindControl(settings, CCMNWebCheckUpdateOpt::IdOk), Qt::LeftButton);
            });
            QTest::mouseClick(FindControl(about, CAboutDlg::IdWebSettings), Qt::LeftButton);
            QVERIFY(*edited);
            QTest::mouseClick(FindControl(about, CAboutDlg::IdOk), Qt::LeftButton);
        });
        // Read first, so the check holds whatever the default is.
        const std::int32_t scheduled = window.dialog->Options().m_bScheduleUpdates;
        QTest::mouseClick(window.Control(CSortivoDlg::IdAboutLink), Qt::LeftButton);
        QTRY_VERIFY(*handled);
        QCOMPARE(window.dialog->Options().m_bScheduleUpdates, scheduled ? 0 : 1);
        // The window's context menu offers the same box.
        QCOMPARE(window.dialog->contextMenuPolicy(), Qt::ActionsContextMenu);
        // The context menu lists the window's actions, and the last one, About, opens the same
        // box.
        QStringList items;
        for (const QAction* action : window.dialog->actions()) {
            items << action->text();
        }
        QCOMPARE(items, (QStringList{"&Undo last run...", "E&xport categories...", "&Import categories...",
                                     "&About Sortivo..."}));
        auto again = test::HandleNextDialog([](QWidget* modal) {
            QVERIFY(qobject_cast<CAboutDlg*>(modal) != nullptr);
            qobject_cast<QDialog*>(modal)->accept();
        });
        window.dialog->actions().back()->trigger();
        QVERIFY(*again);
    }

    // The chosen folder reaches both the field and the options.
    void browsePutsTheChosenFolderIntoTheField() {
        QTemporaryDir chosen;
        Window window;
        auto handled = test::HandleNextDialog([&chosen](QWidget* modal) {
            auto* picker = qobject_cast<QFileDialog*>(modal);
            QVERIFY(picker != nullptr);
            QCOMPARE(picker->windowTitle(), QStringLiteral("Please select the folder"));
            picker->setDirectory(chosen.path());
            QMetaObject::invokeMethod(picker, "accept");
        });
        window.Click(CSortivoDlg::IdBrowse);
        QVERIFY(*handled);
        QCOMPARE(window.Control<CHistoryCombo>(CSortivoDlg::IdFolder)->currentText(), chosen.path());
        QCOMPARE(ToQt(window.dialog->Options().m_strSourceFolder), chosen.path());
    }

    // Chooses the file in the next file dialog and accepts it.
    static std::shared_ptr<bool> ChooseFile(const QString& path, const QString& title) {
        return test::HandleNextDialog([path, title](QWidget* modal) {
            auto* picker = qobject_cast<QFileDialog*>(modal);
            QVERIFY(picker != nullptr);
            QCOMPARE(picker->windowTitle(), title);
            // Typed as a user does: the dialog lists folders in the
            // background, and a selection made in code may be replaced.
            auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name != nullptr);
            // The path goes into the dialog's file name field, as if typed.
            name->setText(path);
            QMetaObject::invokeMethod(picker, "accept");
            // If the dialog is still visible, it did not take the path.
            if (picker->isVisible()) {
                picker->reject(); // never leave the test waiting on it
                QFAIL("the file dialog did not take the file");
            }
        });
    }

    // Finds a menu action by its object name, or gives null if there is none.
    static QAction* MenuItem(const Window& window, const char* name) {
        return window.dialog->findChild<QAction*>(QString::fromLatin1(name));
    }

    // Export writes the list as TOML; import checks a file like the editor
    // and only a sound one replaces the list, keeping the old file.
    void exportAndImportCategories() {
        // Every file is there before a file dialog lists the folder.
        QTemporaryDir files;
        // Writes a fixture file and returns its full path.
        const auto write = [&files](const char* name, const char* text) {
            QFile file(files.filePath(QString::fromLatin1(name)));
            if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0) {
                qWarning("fixture not written");
            }
            return file.fileName();
        };
        const QString bad =
            write("bad.toml", "[[category]]\nname = 'X'\naction = 'copy'\nwildcards = ['*']\n");
        const QString good =
            write("good.toml", "[[category]]\nname = 'Only'\naction = 'delete'\nwildcards = ['*.tmp']\n");
        const QString exported = files.filePath(QStringLiteral("mine.toml"));
        const COptions stored = FiveCategories();
        Window window(&stored);
        const auto configBytes = [] {
            QFile config(ToQt(ConfigPath()));
            return config.open(QIODevice::ReadOnly) ? config.readAll() : QByteArray();
        };
        // The configuration as it was, compared after the failed import and against the backup
        // after the good one.
        const QByteArray previous = configBytes();

        auto handled = ChooseFile(exported, QStringLiteral("Export categories"));
        MenuItem(window, "exportCategories")->trigger();
        QVERIFY(*handled);
        QFile exportedFile(exported);
        QVERIFY(exportedFile.open(QIODevice::ReadOnly));
        COptions readBack;
        // Reading the export back gives no error and the same five names.
        QCOMPARE(ImportConfigText(exportedFile.readAll().toStdString(), "mine.toml", readBack), std::nullopt);
        QCOMPARE(Names(readBack.m_aCategories), Names(stored.m_aCategories));

        handled = ChooseFile(bad, QStringLiteral("Import categories"));
        CMessageBox::SetNextAnswer(Answer::Ok);
        MenuItem(window, "importCategories")->trigger();
        QVERIFY(*handled);
        QCOMPARE(AnsweredTexts(),
                 std::vector<std::string>{FromQt(bad) + ":1: " + Text(StringId::IDS_CATEGORY_FOLDER_EMPTY)});
        QCOMPARE(window.List()->model()->rowCount(), 5);
        // A rejected import changes neither the list nor the file, and it makes no backup.
        QVERIFY(!QFile::exists(ToQt(ConfigPath() + kBackupSuffix)));
        QCOMPARE(configBytes(), previous);

        handled = ChooseFile(good, QStringLiteral("Import categories"));
        CMessageBox::SetNextAnswer(Answer::Ok);
        MenuItem(window, "importCategories")->trigger();
        QVERIFY(*handled);
        // The message counts the imported categories and names the backup, which holds the
        // previous file. The list and the file now hold only "Only".
        QCOMPARE(AnsweredTexts(),
                 std::vector<std::string>{"1 categories imported. The previous configuration is kept as " +
                                          ConfigPath() + kBackupSuffix + "."});
        QCOMPARE(window.List()->model()->rowCount(), 1);
        QCOMPARE(window.Cell(0, CCategoryListModel::ColName), QStringLiteral("Only"));
        QCOMPARE(Names(Stored().m_aCategories), std::vector<std::string>{"Only"});
        QFile backup(ToQt(ConfigPath() + kBackupSuffix));
        QVERIFY(backup.open(QIODevice::ReadOnly));
        QCOMPARE(backup.readAll(), previous);
    }

    // The typed folder ends with a separator, and even the declined start cleans it in the field.
    // After that, Yes starts the run and Ok takes the result, which counts two moves.
    void proceedRunsTheCategoriesOverTheFolder() {
        TidyTree tree;
        const COptions stored = TidyTree::Options();
        Window window(&stored);
        auto* combo = window.Control<CHistoryCombo>(CSortivoDlg::IdFolder);
        combo->lineEdit()->selectAll();
        // Typed with a trailing separator: the run shows the cleaned folder.
        QTest::keyClicks(combo->lineEdit(), tree.dir.path() + QStringLiteral("/"));
        auto declined = test::AnswerNextBox(QMessageBox::No);
        window.Click(CSortivoDlg::IdProceed);
        QVERIFY(declined->seen);
        QCOMPARE(declined->text, QStringLiteral("Start the process?"));
        QVERIFY(tree.Untouched());
        QCOMPARE(combo->currentText(), tree.dir.path());

        // Two queued answers: Yes to the start question and Ok to the result.
        CMessageBox::SetNextAnswer(Answer::Yes);
        CMessageBox::SetNextAnswer(Answer::Ok);
        window.Click(CSortivoDlg::IdProceed);
        QVERIFY(tree.Tidied());
        // The result as ever, and what happened to the files below it.
        QCOMPARE(AnsweredTexts(),
                 (std::vector<std::string>{Text(StringId::IDS_START_PROCESS),
                                           Text(StringId::IDS_TOTAL_SUCCESS) + "\n" + kTwoMoved}));
        // The window is usable again after the run.
        QVERIFY(window.dialog->isEnabled());
        QVERIFY(QFile::exists(ToQt(GetUserDataFolder(true) + "sortivo.log")));
    }

    // The empty limit field warns once, yet the run still asks, moves both texts and reports its
    // result.
    void proceedAfterABadSizeStillRuns() {
        TidyTree tree;
        COptions stored = TidyTree::Options();
        stored.m_strSourceFolder = tree.Folder();
        stored.m_nLogLimitKB = 0;
        Window window(&stored);
        window.Control<QLineEdit>(CSortivoDlg::IdLogLimit)->clear();
        CMessageBox::SetNextAnswer(Answer::Ok);
        CMessageBox::SetNextAnswer(Answer::Yes);
        CMessageBox::SetNextAnswer(Answer::Ok);
        window.Click(CSortivoDlg::IdProceed);
        QCOMPARE(AnsweredTexts(),
                 (std::vector<std::string>{"Enter an integer.", Text(StringId::IDS_START_PROCESS),
                                           Text(StringId::IDS_TOTAL_SUCCESS) + "\n" + kTwoMoved}));
        QVERIFY(tree.Tidied());
        // The run replaced the limit below 1 and the window shows it.
        QCOMPARE(window.Control<QLineEdit>(CSortivoDlg::IdLogLimit)->text(), QStringLiteral("500"));
    }

    // Mode -1 is a normal start, 0 runs without asking, 1 asks first and 2 only opens on the
    // folder. The switch is read without case and with either "/" or "-", and quotes around the
    // folder are removed. A missing folder or an unknown switch gives -1, and three tokens are not
    // parsed at all.
    void startModesFromTheCommandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<QString>("firstMessage");
        const QString usage = QStringLiteral("is not a valid switch");
        QTest::newRow("no arguments") << QStringList{} << -1 << false << QString();
        QTest::newRow("pdq runs without a question") << QStringList{"/pdq", "TREE"} << 0 << true << QString();
        QTest::newRow("pdq in quotes, other case, other prefix")
            << QStringList{"-PDQ", "\"TREE\""} << 0 << true << QString();
        QTest::newRow("pdm asks first") << QStringList{"/pdm", "TREE"} << 1 << false << "Start the process?";
        QTest::newRow("pd opens on the folder") << QStringList{"/pd", "TREE"} << 2 << false << QString();
        QTest::newRow("folder that does not exist")
            << QStringList{"/pd", "/no/such/folder"} << -1 << false << QString();
        QTest::newRow("unknown switch: usage, then a normal start")
            << QStringList{"/xyz", "TREE"} << -1 << false << usage;
        QTest::newRow("three tokens: nothing parsed")
            << QStringList{"/pdq", "TREE", "more"} << -1 << false << QString();
    }

    void startModesFromTheCommandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(int, mode);
        QFETCH(bool, runs);
        QFETCH(QString, firstMessage);
        TidyTree tree;
        COptions stored = TidyTree::Options();
        stored.m_strSourceFolder = "/configured/folder";
        CreateUserDataFolder();
        stored.m_strConfigPath = ConfigPath();
        QVERIFY(stored.Save() == SaveStatus::Saved);
        std::vector<std::string> args;
        // Taken by value because replace changes the string in place; TREE becomes the tidy tree's
        // folder.
        for (QString argument : arguments) {
            args.push_back(FromQt(argument.replace(QStringLiteral("TREE"), tree.dir.path())));
        }
        // The question of pdm is declined; windows that stay open are closed
        // as a user would.
        CMessageBox::SetNextAnswer(firstMessage.isEmpty() ? Answer::Ok : Answer::No);
        // Shared so that the closer can report whether it found a window.
        auto closed = std::make_shared<bool>(false);
        // Checks every 50 ms for the main window as the active modal widget and rejects it. It
        // captures itself by reference, so it is valid only while this slot runs.
        std::function<void()> closeWhenOpen = [&closeWhenOpen, closed] {
            if (auto* window = qobject_cast<CSortivoDlg*>(QApplication::activeModalWidget())) {
                *closed = true;
                window->reject();
                return;
            }
            QTimer::singleShot(50, closeWhenOpen);
        };
        // Rows that run without asking open no window to close.
        if (!runs) {
            QTimer::singleShot(200, closeWhenOpen);
        }
        CSortivoApp app;
        // InitInstance returns 0 in every row; any window it opens is found as the active modal
        // widget.
        QCOMPARE(app.InitInstance(args), 0);
        QCOMPARE(app.m_nStartMode, mode);
        QCOMPARE(*closed, !runs);
        const std::vector<Message> shown = CMessageBox::TakeAnsweredMessages();
        if (firstMessage.isEmpty()) {
            QVERIFY(shown.empty());
        } else {
            QVERIFY(!shown.empty());
            QVERIFY2(ToQt(shown[0].text).contains(firstMessage), shown[0].text.c_str());
        }
        // Clears answers left unused so they cannot reach the next row.
        CMessageBox::Reset();
        QCOMPARE(tree.Tidied(), runs);
        // The folder given on the command line is saved as the folder to proceed.
        QCOMPARE(ToQt(Stored().m_strSourceFolder),
                 mode >= 0 ? tree.dir.path() : QStringLiteral("/configured/folder"));
    }

    // The module decides the result. With none, only the option changes; the others make
    // registration or unregistration fail in different ways, and every failure shows its warning
    // and leaves the box unchecked.
    void shellIntegration_data() {
        QTest::addColumn<QString>("module");
        QTest::addColumn<bool>("startChecked");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("checkedAfter");
        const QString none;
        const QString addFailed = ToQt(Text(StringId::IDS_SHELL_ADD_FAILED));
        const QString removeFailed = ToQt(Text(StringId::IDS_SHELL_REMOVE_FAILED));
        QTest::newRow("no module: only the option changes") << QString() << false << none << true;
        QTest::newRow("access denied") << "denied" << false << ToQt(Text(StringId::IDS_NEED_ADMIN)) << false;
        QTest::newRow("registration fails") << "failing" << false << addFailed << false;
        QTest::newRow("unregistration fails") << "failing" << true << removeFailed << false;
        QTest::newRow("no register entry") << "noregister" << false << addFailed << false;
        QTest::newRow("no unregister entry") << "nounregister" << false << removeFailed << false;
    }

    void shellIntegration() {
        QFETCH(QString, module);
        QFETCH(bool, startChecked);
        QFETCH(QString, message);
        QFETCH(bool, checkedAfter);
        void* handle = nullptr;
        if (!module.isEmpty()) {
            // Each row loads the shared object named after it from the test build folder;
            // RTLD_LOCAL keeps its symbols out of the global namespace, so rows do not mix.
            const QString path = QStringLiteral(SORTIVO_TEST_BIN_DIR "/shell_standin_%1.so").arg(module);
            handle = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
            QVERIFY2(handle != nullptr, dlerror());
        }
        COptions stored;
        stored.m_bShellIntegration = startChecked ? 1 : 0;
        Window window(&stored);
        // A null handle means no module.
        window.dialog->SetShellExtension(handle);
        auto* box = window.Control<QCheckBox>(CSortivoDlg::IdShellIntegration);
        QVERIFY(box->isVisible());
        auto seen = test::AnswerNextBox(QMessageBox::Ok);
        window.Click(CSortivoDlg::IdShellIntegration);
        if (message.isEmpty()) {
            // With no box expected, a short wait gives any box time to appear before its absence
            // is checked.
            QTest::qWait(100);
            QVERIFY(!seen->seen);
        } else {
            QVERIFY(seen->seen);
            QCOMPARE(seen->text, message);
            QCOMPARE(seen->icon, QMessageBox::Warning);
        }
        QCOMPARE(box->isChecked(), checkedAfter);
        QCOMPARE(window.dialog->Options().m_bShellIntegration, checkedAfter ? 1 : 0);
        window.CloseAndDestroy();
        // Unloaded only after the window that used it is gone.
        if (handle != nullptr) {
            dlclose(handle);
        }
    }

    // The real module installs files in the service menu folder under the throwaway home on the
    // first click and removes them on the second, without showing any box.
    void shellIntegrationRegistersTheRealModule() {
        void* handle = dlopen(SORTIVO_BIN_DIR "/SVOExt.so", RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(handle != nullptr, dlerror());
        Window window;
        window.dialog->SetShellExtension(handle);
        const QDir home = QDir::home();
        const auto installed = [&home] {
            return QDir(home.filePath(QStringLiteral(".local/share/kio/servicemenus")))
                .entryList(QDir::Files)
                .size();
        };
        QCOMPARE(installed(), 0);
        window.Click(CSortivoDlg::IdShellIntegration);
        QCOMPARE(CMessageBox::TakeAnsweredMessages().size(), std::size_t{0});
        QCOMPARE(window.dialog->Options().m_bShellIntegration, 1);
        QVERIFY(installed() > 0);
        window.Click(CSortivoDlg::IdShellIntegration);
        QCOMPARE(window.dialog->Options().m_bShellIntegration, 0);
        QCOMPARE(installed(), 0);
        window.CloseAndDestroy();
        dlclose(handle);
    }

    // Every control is enabled, so Tab skips none and the order must match the layout exactly.
    void tabOrderFollowsTheLayout() {
        // Every control enabled: subfolders and logging on, a row selected.
        COptions stored = FiveCategories();
        stored.m_bSubfolders = 1;
        stored.m_bLogging = 1;
        Window window(&stored);
        window.ClickRow(0);
        using D = CSortivoDlg;
        QCOMPARE(test::TabStops(window.Control(D::IdFolder)),
                 (QList<int>{D::IdFolder,     D::IdBrowse,    D::IdSubfolders,       D::IdKeepStructure,
                             D::IdRecycleBin, D::IdOverwrite, D::IdShellIntegration, D::IdDateFormat,
                             D::IdLogging,    D::IdLogLimit,  D::IdShowLog,          D::IdList,
                             D::IdAdd,        D::IdEdit,      D::IdRemove,           D::IdReadmeLink,
                             D::IdAboutLink,  D::IdPreview,   D::IdProceed,          D::IdClose}));
    }

    // Space flips the selected row's flag in memory, as a click on its box does, and after Up it
    // flips row 0. Ctrl+Space deselects, and Space on an unselected row only selects it.
    void spaceTogglesTheSelectedRowAsAClickOnItsBoxDoes() {
        const COptions stored = WithCategories({MakeCategory("A"), MakeCategory("B", ActionCopy, false)});
        Window window(&stored);
        const auto& categories = window.dialog->Options().m_aCategories;
        const auto enabled = [&categories] {
            return QList<int>{categories[0].m_bEnabled, categories[1].m_bEnabled};
        };
        QTableView* list = window.List();
        window.ClickRow(1);
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(enabled(), (QList<int>{1, 1}));
        QCOMPARE(list->model()->index(1, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(enabled(), (QList<int>{1, 0}));
        // The row the arrow keys move to is the one toggled.
        QTest::keyClick(list, Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(enabled(), (QList<int>{0, 0}));
        // On a row that is not selected Space selects it, as in any list.
        QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(window.SelectedRows(), QList<int>{});
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(window.SelectedRows(), QList<int>{0});
        QCOMPARE(enabled(), (QList<int>{0, 0}));
        QCOMPARE(Stored().m_aCategories[0].m_bEnabled, 1); // not written at once
    }

    // A tool tip appears only where a column cuts the text: row 0 fits in every column, while row
    // 1's long name, action and folder do not.
    void tipsShowTheWholeTextOnlyWhereAColumnCutsIt() {
        const std::string longName = "Holiday pictures from the summer by the sea";
        const COptions stored =
            WithCategories({MakeCategory("R0", ActionDelete), MakeCategory(longName.c_str(), ActionCopy)});
        Window window(&stored);
        const auto tip = [&window](int row, int column) {
            QToolTip::hideText();
            QWidget* viewport = window.List()->viewport();
            const QPoint at = window.CellRect(row, column).center();
            // The tip is asked for with a help event sent straight to the viewport, not by
            // hovering.
            QHelpEvent event(QEvent::ToolTip, at, viewport->mapToGlobal(at));
            QApplication::sendEvent(viewport, &event);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        using M = CCategoryListModel;
        QCOMPARE(tip(0, M::ColName), QString());
        QCOMPARE(tip(0, M::ColAction), QString()); // "Delete files" fits
        QCOMPARE(tip(0, M::ColMasks), QString());
        QCOMPARE(tip(1, M::ColName), ToQt(longName));
        QCOMPARE(tip(1, M::ColAction), QStringLiteral("Copy files to category folder"));
        QCOMPARE(tip(1, M::ColFolder), ToQt("Sorted/" + longName));
        QToolTip::hideText();
    }

    // Every visible control with an id must report a non-empty accessible name; the object name in
    // the message points to any control that does not.
    void everyControlHasAnAccessibleName() {
        Window window;
        for (QWidget* control : window.dialog->findChildren<QWidget*>()) {
            if (ControlId(control) == 0 || !control->isVisible()) {
                continue;
            }
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
            QVERIFY2(accessible != nullptr, qPrintable(control->objectName()));
            QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), qPrintable(control->objectName()));
        }
    }
};

} // namespace svo

// main runs this class in the throwaway home.
SVO_GUI_TEST_MAIN(svo::MainWindowTest)
#include "MainWindowTest.moc"
