/*
 * Drives the category editor dialog with simulated mouse and key input. It checks what the dialog
 * shows, what OK and Cancel leave in Category() and FolderHistory(), and which message boxes it
 * raises. Each test builds an Editor, which loads a category and a CR LF separated folder history
 * through SetValues and shows the dialog. Controls are looked up by their CEditCatDlg ids. Message
 * boxes and file pickers are answered by helpers set up before the click that opens them, so the
 * modal loop returns and the test goes on.
 */
#include "ui/EditCatDlg.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include "GuiHelpers.h"
#include "ui/DialogLayout.h"
#include "ui/HistoryCombo.h"
#include "ui/HyperLink.h"

namespace svo {

// A Qt Test class: each private slot runs as one test case and builds its own Editor.
class EditCatDlgTest : public QObject {
    Q_OBJECT

private:
    // An editor opened on a category, as the main window opens it.
    struct Editor {
        CEditCatDlg dialog;
        // SetValues runs before show, so the controls already hold the category when the window
        // first appears. A window that is never exposed only gives a warning, and the test goes
        // on.
        explicit Editor(const CCategory& category, const std::string& history = {}) {
            dialog.SetValues(category, history);
            dialog.show();
            if (!QTest::qWaitForWindowExposed(&dialog)) {
                qWarning("editor not exposed");
            }
        }
        template <class T = QWidget>
        [[nodiscard]] T* Control(int id) const {
            // FindControl looks up a child of the dialog by its id, and T sets the widget type
            // returned.
            return FindControl<T>(&dialog, id);
        }
        [[nodiscard]] CHistoryCombo* Folder() const { return Control<CHistoryCombo>(CEditCatDlg::IdFolder); }
        [[nodiscard]] QString FolderText() const { return Folder()->currentText(); }
        void Type(int id, const QString& text) const {
            auto* edit = Control<QLineEdit>(id);
            // Selecting everything first makes the typed keys replace the whole text instead of
            // adding to it.
            edit->selectAll();
            QTest::keyClicks(edit, text);
        }
        void TypeFolder(const QString& text) const {
            QLineEdit* edit = Folder()->lineEdit();
            QTest::mouseClick(edit, Qt::LeftButton);
            // Ctrl+A selects the whole folder text so typing replaces it. For empty text, Delete
            // clears the selection, because typing nothing would leave the old folder in place.
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            if (text.isEmpty()) {
                QTest::keyClick(edit, Qt::Key_Delete);
            }
            QTest::keyClicks(edit, text);
        }
        // Clicks into the folder field and puts the cursor at its end.
        [[nodiscard]] QLineEdit* ClickFolderEnd() const {
            QLineEdit* edit = Folder()->lineEdit();
            QTest::mouseClick(edit, Qt::LeftButton);
            QTest::keyClick(edit, Qt::Key_End);
            return edit;
        }
        void ChooseTag(const QString& tag) const {
            auto* tags = Control<QComboBox>(CEditCatDlg::IdTags);
            // The tag is looked up by its shown text, then picked the way a user picks it from the
            // list.
            test::ChooseComboItem(tags, tags->findText(tag));
        }
        // Clicks OK; the warning that comes (if any) is answered and returned.
        [[nodiscard]] std::shared_ptr<test::SeenBox> ClickOk() const {
            // The answer is set up before the click because OK may open a modal warning that would
            // otherwise block the test.
            auto box = test::AnswerNextBox(QMessageBox::Ok);
            QTest::mouseClick(Control<QPushButton>(CEditCatDlg::IdOk), Qt::LeftButton);
            return box;
        }
    };

    static CCategory MusicIn(const char* folder) {
        CCategory category = Music();
        category.m_strTargetFolder = folder;
        return category;
    }

    // The base category for most tests: a named move category with an mp3 mask and icon 1. Tests
    // change single fields of it.
    static CCategory Music() {
        CCategory category;
        category.m_strName = "Music";
        category.m_strTargetFolder = "/home/ann/Music";
        category.m_strMasks = "*.mp3";
        category.m_nIcon = 1;
        category.m_nAction = ActionMove;
        return category;
    }

private slots:
    void valuesShowInTheControls() {
        CCategory category = Music();
        category.m_nFilterType = FilterRegExp;
        category.m_strRegExpMasks = "\\.mp3$";
        Editor editor(category);
        QCOMPARE(editor.Control<QLineEdit>(CEditCatDlg::IdName)->text(), QStringLiteral("Music"));
        QCOMPARE(editor.FolderText(), QStringLiteral("/home/ann/Music"));
        QCOMPARE(editor.Control<QLineEdit>(CEditCatDlg::IdMasks)->text(), QStringLiteral("*.mp3"));
        QCOMPARE(editor.Control<QComboBox>(CEditCatDlg::IdIcon)->currentIndex(), 1);
        // The icon list holds 16 entries.
        QCOMPARE(editor.Control<QComboBox>(CEditCatDlg::IdIcon)->count(), 16);
        QCOMPARE(editor.Control<QComboBox>(CEditCatDlg::IdAction)->currentText(),
                 QStringLiteral("Move to category folder"));
        QVERIFY(editor.Control<QRadioButton>(CEditCatDlg::IdRegExp)->isChecked());
        QCOMPARE(editor.Control<QLineEdit>(CEditCatDlg::IdRegExpMasks)->text(), QStringLiteral("\\.mp3$"));
        QCOMPARE(editor.dialog.windowTitle(), QStringLiteral("Edit category..."));
        auto* tags = editor.Control<QComboBox>(CEditCatDlg::IdTags);
        // The tag list holds 33 entries, with header lines between the groups of tags.
        QCOMPARE(tags->count(), 33);
        // The index and text pairs sample each group: its header line and some of its tags.
        const std::pair<int, const char*> groups[] = {
            {0, "---MP3Tags---"},     {1, "%mp3title%"},   {7, "---JPEGTags---"}, {12, "%jpgheight%"},
            {13, "---File tags---"},  {21, "%dd%"},        {22, "---Other---"},   {27, "%cdd%"},
            {28, "---Photo date---"}, {29, "%photodate%"}, {32, "%photodd%"}};
        for (const auto& [index, text] : groups) {
            QCOMPARE(tags->itemText(index), QString::fromLatin1(text));
        }
    }

    // Each check in turn, with the user mending one thing after another.
    void okChecksInOrder() {
        CCategory category;
        // kNoAction leaves the action unset, so the action check can be reached and fail.
        category.m_nAction = CEditCatDlg::kNoAction;
        Editor editor(category);
        const auto expectWarning = [&editor](const QString& text) {
            const auto box = editor.ClickOk();
            QTRY_VERIFY(box->seen);
            QCOMPARE(box->text, text);
            QCOMPARE(box->title, QStringLiteral("Sortivo"));
            QCOMPARE(box->icon, QMessageBox::Warning);
            QVERIFY(editor.dialog.isVisible());
        };
        // The checks run in order: folder, masks, action, then the regular expression. Each is
        // reached only after the one before it passes.
        expectWarning(QStringLiteral("Category folder cannot be empty"));
        editor.TypeFolder(QStringLiteral("/sorted"));
        expectWarning(QStringLiteral("Category masks cannot be empty"));
        editor.Type(CEditCatDlg::IdMasks, QStringLiteral("*.txt"));
        expectWarning(QStringLiteral("Please select the action for the category"));
        test::ChooseComboItem(editor.Control<QComboBox>(CEditCatDlg::IdAction), ActionCopy);
        QTest::mouseClick(editor.Control<QRadioButton>(CEditCatDlg::IdRegExp), Qt::LeftButton);
        expectWarning(QStringLiteral("Regular expression string is empty"));
        // The text is split at whitespace into separate expressions. a+ is valid and [b is not, so
        // the warning names only [b.
        editor.Type(CEditCatDlg::IdRegExpMasks, QStringLiteral("a+  [b"));
        expectWarning(QStringLiteral("Regular expression [b is incorrect"));
        editor.Type(CEditCatDlg::IdRegExpMasks, QStringLiteral("\\.txt$"));
        const auto box = editor.ClickOk();
        // Accepting closes the dialog without any box, and Category() reports the values last
        // entered.
        QTRY_VERIFY(!editor.dialog.isVisible());
        QVERIFY(!box->seen);
        QCOMPARE(editor.dialog.result(), int(QDialog::Accepted));
        const CCategory& result = editor.dialog.Category();
        QCOMPARE(result.m_strTargetFolder, std::string("/sorted"));
        QCOMPARE(result.m_nFilterType, FilterRegExp);
        QCOMPARE(result.m_strRegExpMasks, std::string("\\.txt$"));
        QCOMPARE(result.m_nAction, ActionCopy);
    }

    void masksOfOnlySpacesAreRefused() {
        CCategory category = Music();
        // Masks made only of spaces count as empty.
        category.m_strMasks = "   ";
        Editor editor(category);
        const auto box = editor.ClickOk();
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->text, QStringLiteral("Category masks cannot be empty"));
        // The field keeps what the user typed.
        QCOMPARE(editor.Control<QLineEdit>(CEditCatDlg::IdMasks)->text(), QStringLiteral("   "));
    }

    void deleteNeedsNoFolderAndDisablesItsControls() {
        CCategory category = Music();
        category.m_strTargetFolder.clear();
        category.m_nAction = ActionDelete;
        Editor editor(category);
        // These four controls belong to the target folder. Choosing the delete action disables
        // them, and choosing copy enables them again.
        const int folderControls[] = {CEditCatDlg::IdFolder, CEditCatDlg::IdBrowse, CEditCatDlg::IdTags,
                                      CEditCatDlg::IdTagHelp};
        for (const int id : folderControls) {
            QVERIFY2(!editor.Control(id)->isEnabled(), qPrintable(QString::number(id)));
        }
        test::ChooseComboItem(editor.Control<QComboBox>(CEditCatDlg::IdAction), ActionCopy);
        for (const int id : folderControls) {
            QVERIFY2(editor.Control(id)->isEnabled(), qPrintable(QString::number(id)));
        }
        test::ChooseComboItem(editor.Control<QComboBox>(CEditCatDlg::IdAction), ActionDelete);
        // With delete chosen, the empty folder passes the checks.
        const auto box = editor.ClickOk();
        QTRY_VERIFY(!editor.dialog.isVisible());
        QVERIFY(!box->seen);
        QCOMPARE(editor.dialog.Category().m_nAction, ActionDelete);
    }

    void noActionLeavesFolderControlsAsTheyWere() {
        CCategory category = Music();
        category.m_nAction = 7; // from a damaged file: no entry of the list
        Editor editor(category);
        // An action value outside the list leaves no selection (-1), and the folder controls stay
        // enabled.
        QCOMPARE(editor.Control<QComboBox>(CEditCatDlg::IdAction)->currentIndex(), -1);
        QVERIFY(editor.Control(CEditCatDlg::IdFolder)->isEnabled());
        QVERIFY(editor.Control(CEditCatDlg::IdBrowse)->isEnabled());
    }

    void filterTypeSwitchesTheMaskFields() {
        Editor editor(Music());
        auto* wildcards = editor.Control(CEditCatDlg::IdMasks);
        auto* regExps = editor.Control(CEditCatDlg::IdRegExpMasks);
        QVERIFY(wildcards->isEnabled());
        QVERIFY(!regExps->isEnabled());
        // The radio buttons decide which mask field is enabled; only the field of the chosen
        // filter type can be edited.
        QTest::mouseClick(editor.Control<QRadioButton>(CEditCatDlg::IdRegExp), Qt::LeftButton);
        QVERIFY(!wildcards->isEnabled());
        QVERIFY(regExps->isEnabled());
        QTest::mouseClick(editor.Control<QRadioButton>(CEditCatDlg::IdWildcards), Qt::LeftButton);
        QVERIFY(wildcards->isEnabled());
        QVERIFY(!regExps->isEnabled());
    }

    // The tag goes where the cursor was left in the folder field, even after
    // the focus moved to the tag list; a second tag lands at the same place,
    // before the first.
    void tagsGoWhereTheCursorWas() {
        Editor editor(MusicIn("/photos/"));
        // Left moves the cursor to just before the trailing slash, so the first tag goes between
        // the name and the slash.
        QTest::keyClick(editor.ClickFolderEnd(), Qt::Key_Left);
        editor.ChooseTag(QStringLiteral("%yyyy%"));
        QCOMPARE(editor.FolderText(), QStringLiteral("/photos%yyyy%/"));
        editor.ChooseTag(QStringLiteral("%mm%"));
        QCOMPARE(editor.FolderText(), QStringLiteral("/photos%mm%%yyyy%/"));
        // A group header line inserts nothing.
        editor.ChooseTag(QStringLiteral("---JPEGTags---"));
        QCOMPARE(editor.FolderText(), QStringLiteral("/photos%mm%%yyyy%/"));
    }

    void tagReplacesTheSelection() {
        Editor editor(MusicIn("/photos/2024"));
        QLineEdit* edit = editor.ClickFolderEnd();
        for (int i = 0; i < 4; ++i) {
            // Four Shift+Left presses select the last four characters, which the chosen tag then
            // replaces.
            QTest::keyClick(edit, Qt::Key_Left, Qt::ShiftModifier);
        }
        editor.ChooseTag(QStringLiteral("%jpgcameramodel%"));
        QCOMPARE(editor.FolderText(), QStringLiteral("/photos/%jpgcameramodel%"));
    }

    void untouchedFieldTakesTagsAtItsStart() {
        Editor editor(Music());
        // Without a click, the cursor sits at the start of the field, so the tag is put before the
        // folder.
        editor.ChooseTag(QStringLiteral("%ext%"));
        QCOMPARE(editor.FolderText(), QStringLiteral("%ext%/home/ann/Music"));
    }

    void openingPicksTheFirstHistoryEntryThatBeginsWithTheFolder() {
        // The category folder differs from the history entries only in letter case, yet the entry
        // that begins with it is chosen, so the match ignores case. The first matching entry wins
        // over a later exact one, and nothing is added, so the count stays 3.
        Editor editor(MusicIn("/home/ann/music"), "/srv/x\r\n/home/ann/Music/Rock\r\n/home/ann/Music");
        QCOMPARE(editor.FolderText(), QStringLiteral("/home/ann/Music/Rock"));
        QCOMPARE(editor.Folder()->count(), 3);
    }

    void newCategoryOpensOnTheMostRecentFolder() {
        // A new category has no folder, so the field shows the first history entry.
        Editor editor(CCategory{}, "/recent\r\n/older");
        QCOMPARE(editor.FolderText(), QStringLiteral("/recent"));
    }

    void folderMissingFromHistoryIsPutOnTop() {
        Editor editor(Music(), "/recent\r\n/older");
        // A folder that is not in the history is added at the front and shown.
        QCOMPARE(editor.Folder()->Entries(), (QStringList{"/home/ann/Music", "/recent", "/older"}));
        QCOMPARE(editor.FolderText(), QStringLiteral("/home/ann/Music"));
    }

    void okStoresFolderWithoutTrailingSeparatorAndHistoryAsTyped() {
        Editor editor(Music(), "/older");
        editor.TypeFolder(QStringLiteral("/sorted/"));
        const auto box = editor.ClickOk();
        QTRY_VERIFY(!editor.dialog.isVisible());
        QVERIFY(!box->seen);
        // The category gets the folder without its trailing slash.
        QCOMPARE(editor.dialog.Category().m_strTargetFolder, std::string("/sorted"));
        // The history keeps the folder as typed, ahead of the folder added when the editor opened
        // and the older entry.
        QCOMPARE(editor.dialog.FolderHistory(), std::string("/sorted/\r\n/home/ann/Music\r\n/older"));
    }

    void rootFolderKeepsItsSeparator() {
        Editor editor(Music());
        editor.TypeFolder(QStringLiteral("/"));
        const auto box = editor.ClickOk();
        QTRY_VERIFY(!editor.dialog.isVisible());
        QVERIFY(!box->seen);
        // A lone slash is the root folder and keeps its separator, unlike /sorted/, which loses
        // its trailing one.
        QCOMPARE(editor.dialog.Category().m_strTargetFolder, std::string("/"));
    }

    void okKeepsFieldsWithoutAControl() {
        CCategory category = Music();
        category.m_strExtra = "kept";
        category.m_bEnabled = 0;
        Editor editor(category);
        editor.Type(CEditCatDlg::IdName, QStringLiteral("Songs"));
        test::ChooseComboItem(editor.Control<QComboBox>(CEditCatDlg::IdIcon), 5);
        const auto box = editor.ClickOk();
        QTRY_VERIFY(!editor.dialog.isVisible());
        QVERIFY(!box->seen);
        // Fields without a control, such as m_strExtra and m_bEnabled, must come back unchanged;
        // only the name and icon differ.
        CCategory expected = category;
        expected.m_strName = "Songs";
        expected.m_nIcon = 5;
        QCOMPARE(editor.dialog.Category(), expected);
    }

    void cancelKeepsValuesAndHistory() {
        Editor editor(Music(), "/older");
        editor.TypeFolder(QStringLiteral("/changed"));
        editor.ChooseTag(QStringLiteral("%ext%"));
        editor.Type(CEditCatDlg::IdName, QStringLiteral("Changed"));
        QTest::mouseClick(editor.Control<QPushButton>(CEditCatDlg::IdCancel), Qt::LeftButton);
        QVERIFY(!editor.dialog.isVisible());
        QCOMPARE(editor.dialog.result(), int(QDialog::Rejected));
        // Cancel discards the typed folder, the inserted tag and the new name, and the history
        // stays as it was given.
        QCOMPARE(editor.dialog.Category(), Music());
        QCOMPARE(editor.dialog.FolderHistory(), std::string("/older"));
    }

    void tagHelpShowsTheTagsInAnInformationBox() {
        Editor editor(Music());
        // The answer is set before the click because the help box is modal.
        const auto box = test::AnswerNextBox(QMessageBox::Ok);
        QTest::mouseClick(editor.Control<QPushButton>(CEditCatDlg::IdTagHelp), Qt::LeftButton);
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->icon, QMessageBox::Information);
        QVERIFY(box->text.startsWith(
            QStringLiteral("\nMP3 tag variables:\n%mp3title% - song title (tag Title) \n")));
        QVERIFY(box->text.contains(QStringLiteral("{empty_mp3_title}")));
        QVERIFY(box->text.endsWith(QStringLiteral("%photodd% - day the photo was taken\n\n")));
    }

    void browseTakesTheChosenFolder() {
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("Chosen")));
        const QString chosen = root.path() + QStringLiteral("/Chosen");
        CCategory category = Music();
        category.m_strTargetFolder = root.path().toStdString();
        Editor editor(category);
        // The lambda runs on the next modal dialog, and the returned flag shows whether it ran.
        const auto handled = test::HandleNextDialog([&chosen](QWidget* modal) {
            auto* picker = qobject_cast<QFileDialog*>(modal);
            QVERIFY(picker != nullptr);
            QCOMPARE(picker->windowTitle(), QStringLiteral("Please select the folder"));
            // Into the folder, then "Choose", as a user would.
            picker->setDirectory(chosen);
            // invokeMethod calls the picker's accept slot by name, the same slot the Choose button
            // triggers.
            QMetaObject::invokeMethod(picker, "accept");
        });
        QTest::mouseClick(editor.Control<QPushButton>(CEditCatDlg::IdBrowse), Qt::LeftButton);
        QVERIFY(*handled);
        QCOMPARE(editor.FolderText(), chosen);
    }

    void browseCancelledOnMissingFolderChangesNothing() {
        Editor editor(MusicIn("/no/such/folder/%yyyy%"));
        const auto handled = test::HandleNextDialog([](QWidget* modal) {
            QVERIFY(qobject_cast<QFileDialog*>(modal) != nullptr);
            qobject_cast<QDialog*>(modal)->reject();
        });
        QTest::mouseClick(editor.Control<QPushButton>(CEditCatDlg::IdBrowse), Qt::LeftButton);
        QVERIFY(*handled);
        // Cancelling the picker keeps the field text, including the tag, exactly as it was.
        QCOMPARE(editor.FolderText(), QStringLiteral("/no/such/folder/%yyyy%"));
    }

    void syntaxLinkOpensThePageShippedWithTheProgram() {
        Editor editor(Music());
        auto* link = editor.Control<CHyperLink>(CEditCatDlg::IdSyntaxLink);
        QCOMPARE(link->text(), QStringLiteral("(learn more about syntax)"));
        QVERIFY(link->LinkTarget().endsWith(QStringLiteral("/regexp_syntax.html")));
        // The page must also exist in the binary folder given at build time, so the link does not
        // point to a missing file.
        QVERIFY(QFileInfo::exists(QStringLiteral(SORTIVO_BIN_DIR "/regexp_syntax.html")));
    }

    void tabOrderFollowsTheLayout() {
        using D = CEditCatDlg;
        // Each filter type enables its own field; the two buttons are one stop, at the chosen one.
        CCategory wildcards = Music();
        Editor first(wildcards);
        // In wildcard mode, the Wildcards button is a tab stop and the disabled regexp field is
        // skipped.
        QCOMPARE(
            test::TabStops(first.Control(D::IdName)),
            (QList<int>{D::IdName, D::IdIcon, D::IdAction, D::IdFolder, D::IdBrowse, D::IdTags, D::IdTagHelp,
                        D::IdWildcards, D::IdMasks, D::IdSyntaxLink, D::IdOk, D::IdCancel}));
        first.dialog.close();
        CCategory regexp = Music();
        regexp.m_nFilterType = FilterRegExp;
        Editor second(regexp);
        // In regexp mode, the RegExp button takes the stop, and the syntax link comes before the
        // enabled regexp field.
        QCOMPARE(
            test::TabStops(second.Control(D::IdName)),
            (QList<int>{D::IdName, D::IdIcon, D::IdAction, D::IdFolder, D::IdBrowse, D::IdTags, D::IdTagHelp,
                        D::IdRegExp, D::IdSyntaxLink, D::IdRegExpMasks, D::IdOk, D::IdCancel}));
    }

    void everyControlHasAnAccessibleName() {
        Editor editor(Music());
        const int ids[] = {CEditCatDlg::IdName,      CEditCatDlg::IdIcon,   CEditCatDlg::IdAction,
                           CEditCatDlg::IdFolder,    CEditCatDlg::IdBrowse, CEditCatDlg::IdTags,
                           CEditCatDlg::IdTagHelp,   CEditCatDlg::IdMasks,  CEditCatDlg::IdRegExpMasks,
                           CEditCatDlg::IdSyntaxLink};
        // Every listed id must find a widget with a non-empty accessible name; two of the names
        // are then checked word for word.
        for (const int id : ids) {
            QWidget* control = editor.Control(id);
            QVERIFY2(control != nullptr, qPrintable(QString::number(id)));
            QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(QString::number(id)));
        }
        QCOMPARE(editor.Control(CEditCatDlg::IdName)->accessibleName(), QStringLiteral("Category name"));
        QCOMPARE(editor.Control(CEditCatDlg::IdFolder)->accessibleName(), QStringLiteral("Category folder"));
    }
};

} // namespace svo

SVO_GUI_TEST_MAIN(svo::EditCatDlgTest)
#include "EditCatDlgTest.moc"
