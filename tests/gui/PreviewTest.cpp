// The preview: Preview in the main window plans the run without touching the
// disk and lists it; the preview's Proceed starts the real run, which then
// does what the list said.
#include <map>

#include <QAccessible>
#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "GuiHelpers.h"
#include "engine/ActivityLog.h"
#include "platform/StringTable.h"
#include "support/MakeCategory.h"
#include "ui/DialogLayout.h"
#include "ui/HistoryCombo.h"
#include "ui/MessageBox.h"
#include "ui/PreviewDlg.h"
#include "ui/QtText.h"
#include "ui/SortivoDlg.h"

namespace svo {

namespace {

using test::MakeCategory;
using test::ReadAll;
using test::Snapshot;
using test::TakeSnapshot;
using test::WriteFile;

// A folder with a move that meets a name already taken, a copy, a deletion
// and a category whose folder cannot be made (a file stands in its way).
struct Tree {
    // QTemporaryDir removes the folder and its contents when the Tree is destroyed, so each test
    // function builds a fresh tree.
    QTemporaryDir dir;
    Tree() {
        WriteFile(Path("a.txt"), "new a");
        WriteFile(Path("b.txt"), "b");
        WriteFile(Path("photo.jpg"), "jpeg");
        WriteFile(Path("x.tmp"), "junk");
        WriteFile(Path("blocker"), "a file");
        // This holds different text from a.txt, so after the run the renamed copy and the old file
        // can be told apart.
        WriteFile(Path("Sorted/Texts/a.txt"), "old a");
    }
    // Joins a relative path onto the temporary folder; the relative part is read as Latin-1.
    [[nodiscard]] QString Path(const char* relative) const {
        return dir.filePath(QString::fromLatin1(relative));
    }
    [[nodiscard]] QString Root() const { return dir.path(); }
    // The plan lists the categories in this order: Texts moves *.txt, Pictures copies *.jpg, Junk
    // deletes *.tmp and has no target folder, and Blocked copies *.jpg under the file "blocker".
    // Logging is on so the real run writes the log that proceedInThePreviewStartsTheRealRun looks
    // for.
    static COptions Options() {
        COptions options;
        options.m_aCategories = {
            MakeCategory("Texts", ActionMove, "Sorted/Texts", "*.txt"),
            MakeCategory("Pictures", ActionCopy, "Sorted/Pictures", "*.jpg"),
            MakeCategory("Junk", ActionDelete, "", "*.tmp"),
            MakeCategory("Blocked", ActionCopy, "blocker/sub", "*.jpg"),
        };
        options.m_bLogging = 1;
        options.m_bRecycleBin = 0;
        return options;
    }
};

// Gives a string resource as std::string, for comparing with the texts CMessageBox records.
std::string Text(StringId id) {
    return std::string(LoadString(id));
}

std::string ConfigPath() {
    return GetUserDataFolder(true) + kConfigFileName;
}

} // namespace

class PreviewTest : public QObject {
    Q_OBJECT

private:
    // The main window over a configuration written beforehand, with the
    // folder typed into its field.
    struct Window {
        std::unique_ptr<CSortivoDlg> dialog;
        // The configuration is written before the dialog is constructed. Failures to save or to
        // show the window only warn and do not fail the test, so later checks are what reveal
        // them.
        Window(const COptions& stored, const QString& folder) {
            COptions options = stored;
            CreateUserDataFolder();
            options.m_strConfigPath = ConfigPath();
            if (options.Save() != SaveStatus::Saved) {
                qWarning("configuration not written");
            }
            dialog = std::make_unique<CSortivoDlg>();
            dialog->show();
            if (!QTest::qWaitForWindowExposed(dialog.get())) {
                qWarning("main window not exposed");
            }
            // Selecting all first lets the typed folder replace any text already in the field.
            QLineEdit* edit = FindControl<CHistoryCombo>(dialog.get(), CSortivoDlg::IdFolder)->lineEdit();
            edit->selectAll();
            QTest::keyClicks(edit, folder);
        }
        void Click(int id) const { QTest::mouseClick(FindControl(dialog.get(), id), Qt::LeftButton); }
        // Clicks Preview and hands the preview window to the action, which
        // closes it; fails when no preview came.
        bool Preview(const std::function<void(CPreviewDlg*)>& action) const {
            auto handled = test::HandleNextDialog([action](QWidget* modal) {
                auto* preview = qobject_cast<CPreviewDlg*>(modal);
                if (preview == nullptr) {
                    // A modal that is not the preview is closed after a warning, so the click can
                    // return.
                    qWarning("not the preview: %s", modal->metaObject()->className());
                    modal->close();
                    return;
                }
                action(preview);
                // A check that failed in the action returned before closing it.
                if (preview->isVisible()) {
                    preview->reject();
                }
            });
            // The click opens the modal preview, and the handler runs while it is up. *handled is
            // read only after the click returns.
            Click(CSortivoDlg::IdPreview);
            return *handled;
        }
    };

    static QTableView* Plan(CPreviewDlg* preview) {
        return FindControl<QTableView>(preview, CPreviewDlg::IdPlan);
    }

    // The rows as the table shows them now, cells joined by " | ".
    static QStringList Rows(CPreviewDlg* preview) {
        // Reads through the view's model, so rows come in the order and filtering the view applies
        // now.
        const QAbstractItemModel* model = Plan(preview)->model();
        QStringList rows;
        for (int row = 0; row < model->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < model->columnCount(); ++column) {
                cells << model->index(row, column).data().toString();
            }
            rows << cells.join(QStringLiteral(" | "));
        }
        return rows;
    }

    // The plan-order numbers of the rows as shown.
    static QList<int> Steps(CPreviewDlg* preview) {
        const QAbstractItemModel* model = Plan(preview)->model();
        QList<int> steps;
        for (int row = 0; row < model->rowCount(); ++row) {
            // The vertical header holds each row's plan step number, which stays with the row
            // through sorting and filtering.
            steps << model->headerData(row, Qt::Vertical).toInt();
        }
        return steps;
    }

    static void ClickHeader(CPreviewDlg* preview, int column) {
        QHeaderView* header = Plan(preview)->horizontalHeader();
        // x is the middle of the column's section in viewport coordinates. For example, a section
        // at 200 with width 100 gives x = 250; y is half the header height.
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }

    static void ClickButton(CPreviewDlg* preview, int id) {
        QTest::mouseClick(FindControl<QPushButton>(preview, id), Qt::LeftButton);
    }

    // The snapshot after the rows of the plan were carried out on it.
    static Snapshot Apply(Snapshot files, const QStringList& rows, const QString& root) {
        for (const QString& row : rows) {
            const QStringList cells = row.split(QStringLiteral(" | "));
            const QString source = cells[PlanColumnSource].mid(root.size() + 1);
            const QString target = cells[PlanColumnTarget].mid(root.size() + 1);
            const QByteArray bytes = files.contains(source) ? files[source] : QByteArray("<no source>");
            if (cells[PlanColumnAction] == QLatin1String("Copy")) {
                files[target] = bytes;
            } else if (cells[PlanColumnAction] == QLatin1String("Move")) {
                files[target] = bytes;
                files.erase(source);
            } else if (cells[PlanColumnAction] == QLatin1String("Delete")) {
                files.erase(source);
            }
        }
        return files;
    }

private slots:
    // Each test starts with an empty answer queue and no user data folder, so no configuration or
    // log carries over from an earlier test.
    void init() {
        CMessageBox::Reset();
        QDir(ToQt(GetUserDataFolder(false))).removeRecursively();
    }

    void previewListsThePlanAndChangesNothing() {
        Tree tree;
        Window window(Tree::Options(), tree.Root());
        // A log from an earlier run, which the preview must leave as it is.
        WriteFile(ToQt(GetLogPath()), "an earlier run\n");
        const Snapshot before = TakeSnapshot(tree.Root());
        // Kept so the test can show that the preview does not rewrite the configuration.
        const QByteArray config = ReadAll(ToQt(ConfigPath()));
        const QString root = tree.Root();

        QStringList rows;
        QString summary;
        QVERIFY(window.Preview([&](CPreviewDlg* preview) {
            rows = Rows(preview);
            summary = FindControl<QLabel>(preview, CPreviewDlg::IdSummary)->text();
            ClickButton(preview, CPreviewDlg::IdClose);
        }));
        // Category by category; within a folder in the order the disk lists it.
        QStringList actions;
        for (const QString& row : rows) {
            actions << row.section(QStringLiteral(" | "), 0, 0);
        }
        // Actions follow the category order of Tree::Options: two Texts moves, the Pictures copy,
        // the Junk delete, then the Blocked failure.
        QCOMPARE(actions, (QStringList{"Move", "Move", "Copy", "Delete", "Fails"}));
        // After sorting, whole rows can be compared without depending on order within a folder.
        // The cells are action, source, target and note; the failure row has only a note and the
        // delete has no target.
        rows.sort();
        QCOMPARE(rows, (QStringList{
                           "Copy | " + root + "/photo.jpg | " + root + "/Sorted/Pictures/photo.jpg | ",
                           "Delete | " + root + "/x.tmp |  | ",
                           "Fails |  |  | Failed to create " + root + "/blocker/sub",
                           "Move | " + root + "/a.txt | " + root + "/Sorted/Texts/a[1].txt | renamed",
                           "Move | " + root + "/b.txt | " + root + "/Sorted/Texts/b.txt | ",
                       }));
        QCOMPARE(summary, QStringLiteral("1 to copy, 2 to move, 1 to delete; 1 category would fail"));

        // No question, no message, nothing on the disk.
        QCOMPARE(CMessageBox::TakeAnsweredMessages().size(), std::size_t{0});
        // Equal snapshots mean the preview created, moved and removed nothing.
        QCOMPARE(TakeSnapshot(tree.Root()), before);
        QCOMPARE(ReadAll(ToQt(ConfigPath())), config);
        QCOMPARE(ReadAll(ToQt(GetLogPath())), QByteArray("an earlier run\n"));
        QVERIFY(window.dialog->isEnabled());
    }

    // Headers sort without regard to case, twice reverses, a third click
    // gives the plan order back; the filter keeps the rows that hold its
    // text in any cell, without regard to case.
    void headersSortAndTheFilterPicksRows() {
        Tree tree;
        // B.TXT joins b.txt, so Texts moves three files and the plan has six rows, steps 1 to 6.
        WriteFile(tree.Path("B.TXT"), "upper");
        Window window(Tree::Options(), tree.Root());
        const QString root = tree.Root();
        QVERIFY(window.Preview([&](CPreviewDlg* preview) {
            const QList<int> planOrder = {1, 2, 3, 4, 5, 6};
            QCOMPARE(Steps(preview), planOrder);
            const auto column = [preview](int c) {
                QStringList cells;
                for (const QString& row : Rows(preview)) {
                    cells << row.split(QStringLiteral(" | "))[c];
                }
                return cells;
            };
            // b.txt and B.TXT are equal to it; a sort by case would put B.TXT first.
            ClickHeader(preview, PlanColumnSource);
            const QString lower = root.toLower();
            // Compared in lower case because b.txt and B.TXT sort equal and their order between
            // themselves is not fixed. The Fails row's empty source sorts first.
            QCOMPARE(column(PlanColumnSource).join('|').toLower(),
                     (QStringList{"", lower + "/a.txt", lower + "/b.txt", lower + "/b.txt",
                                  lower + "/photo.jpg", lower + "/x.tmp"})
                         .join('|'));
            ClickHeader(preview, PlanColumnSource);
            QCOMPARE(column(PlanColumnSource).first(), root + "/x.tmp");
            QCOMPARE(column(PlanColumnSource).last(), QString());
            ClickHeader(preview, PlanColumnSource);
            // The third click brings back plan order 1 to 6.
            QCOMPARE(Steps(preview), planOrder);

            ClickHeader(preview, PlanColumnAction);
            QCOMPARE(column(PlanColumnAction),
                     (QStringList{"Copy", "Delete", "Fails", "Move", "Move", "Move"}));
            ClickHeader(preview, PlanColumnNote);
            // Ascending by note puts the only non-empty note, "renamed", last.
            QCOMPARE(column(PlanColumnNote).last(), QStringLiteral("renamed"));

            auto* filter = FindControl<QLineEdit>(preview, CPreviewDlg::IdFilter);
            // "TXT" keeps the three text moves and "move" the three Move rows. "sorted/pictures"
            // matches only the copy's target and "failed to" only the Fails note. An empty filter
            // brings back all six rows.
            const struct {
                const char* text;
                int rows;
            } filters[] = {{"TXT", 3},       {"move", 3},
                           {"Renamed", 1},   {"sorted/pictures", 1},
                           {"failed to", 1}, {"nothing like it", 0},
                           {"", 6}};
            for (const auto& f : filters) {
                filter->selectAll();
                // Typing nothing would leave the old text selected, so Backspace deletes it to
                // clear the filter.
                if (*f.text == '\0') {
                    QTest::keyClick(filter, Qt::Key_Backspace);
                } else {
                    QTest::keyClicks(filter, QString::fromUtf8(f.text));
                }
                QVERIFY2(Plan(preview)->model()->rowCount() == f.rows, f.text);
            }
            // Filtered rows keep their plan numbers.
            filter->selectAll();
            QTest::keyClicks(filter, QStringLiteral("x.tmp"));
            // After three moves and one copy, the delete of x.tmp is step 5.
            QCOMPARE(Steps(preview), QList<int>{5});
            // Escape closes the preview here, so the reject in Preview is not needed.
            QTest::keyClick(preview, Qt::Key_Escape);
        }));
        QCOMPARE(CMessageBox::TakeAnsweredMessages().size(), std::size_t{0});
    }

    // The preview's Proceed asks "Start the process?" as the main window's
    // Proceed does; Yes runs, and the tree then is what the plan said.
    void proceedInThePreviewStartsTheRealRun() {
        Tree tree;
        Window window(Tree::Options(), tree.Root());
        const Snapshot before = TakeSnapshot(tree.Root(), false);

        QStringList plan;
        // The first Proceed is answered No: nothing must change and no log may appear.
        CMessageBox::SetNextAnswer(Answer::No);
        QVERIFY(window.Preview([&](CPreviewDlg* preview) {
            plan = Rows(preview);
            ClickButton(preview, CPreviewDlg::IdProceed);
        }));
        QCOMPARE(CMessageBox::TakeAnsweredMessages().front().text, Text(StringId::IDS_START_PROCESS));
        QCOMPARE(TakeSnapshot(tree.Root(), false), before);
        QVERIFY(!QFile::exists(ToQt(GetLogPath())));

        // Four answers are queued: Yes for the start question and Ok for each of the three
        // messages that follow.
        for (int i = 0; i < 4; ++i) {
            CMessageBox::SetNextAnswer(i == 0 ? Answer::Yes : Answer::Ok);
        }
        QVERIFY(window.Preview([](CPreviewDlg* preview) { ClickButton(preview, CPreviewDlg::IdProceed); }));
        const std::vector<Message> shown = CMessageBox::TakeAnsweredMessages();
        QCOMPARE(shown.size(), std::size_t{4});
        QCOMPARE(shown[0].text, Text(StringId::IDS_START_PROCESS));
        // The third message names the category that failed.
        QCOMPARE(shown[2].text, Text(StringId::IDS_CATEGORY_FAILED) + "Blocked");
        // The totals match the preview summary: one copy, two moves and one delete, with one
        // failed category passed to IDS_TOTAL_FAILED.
        QCOMPARE(shown[3].text, FormatString(StringId::IDS_TOTAL_FAILED, "1") +
                                    "\n1 copied, 2 moved, 1 deleted, 0 skipped, 0 failed");
        // The real tree must equal the earlier snapshot with the plan's rows applied to it.
        QCOMPARE(TakeSnapshot(tree.Root(), false), Apply(before, plan, tree.Root()));
        QVERIFY(QFile::exists(ToQt(GetLogPath())));
    }

    // The folder is checked as for Proceed, with the same messages, and no
    // preview opens.
    void unusableFolderIsReportedAsByProceed_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QString() << ToQt(Text(StringId::IDS_FOLDER_EMPTY));
        QTest::newRow("missing") << QStringLiteral("/no/such/folder")
                                 << ToQt(Text(StringId::IDS_FOLDER_MISSING));
    }

    void unusableFolderIsReportedAsByProceed() {
        QFETCH(QString, folder);
        QFETCH(QString, message);
        // This Window has no Tree; the folder string is typed as is, including an empty one.
        Window window(Tree::Options(), folder);
        auto box = test::AnswerNextBox(QMessageBox::Ok);
        window.Click(CSortivoDlg::IdPreview);
        QVERIFY(box->seen);
        QCOMPARE(box->text, message);
        QCOMPARE(box->icon, QMessageBox::Warning);
        // Waits 100 ms so that any preview that wrongly opened would be up; none may be modal.
        QTest::qWait(100);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    // Preview sits just before Proceed in the tab order; in the preview Tab
    // goes filter, table, Proceed, Close, and every control has a name.
    void keyboardAndAccessibleNames() {
        Tree tree;
        Window window(Tree::Options(), tree.Root());
        auto* previewButton = FindControl<QPushButton>(window.dialog.get(), CSortivoDlg::IdPreview);
        // The & makes V the button's mnemonic.
        QCOMPARE(previewButton->text(), QStringLiteral("Pre&view..."));
        QVERIFY(QTest::qWaitForWindowActive(window.dialog.get()));
        // Focus starts on the about link, so one Tab must land on Preview.
        FindControl(window.dialog.get(), CSortivoDlg::IdAboutLink)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), previewButton);
        QTest::keyClick(previewButton, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), FindControl(window.dialog.get(), CSortivoDlg::IdProceed));
        QVERIFY(window.Preview([](CPreviewDlg* preview) {
            QVERIFY(QTest::qWaitForWindowActive(preview));
            QStringList order;
            for (int i = 0; i < 4; ++i) {
                // Controls are named by their numeric ids, so the tab order is compared as id
                // strings.
                order << QApplication::focusWidget()->objectName();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            QCOMPARE(order, (QStringList{QString::number(CPreviewDlg::IdFilter),
                                         QString::number(CPreviewDlg::IdPlan),
                                         QString::number(CPreviewDlg::IdProceed),
                                         QString::number(CPreviewDlg::IdClose)}));
            for (QWidget* control : preview->findChildren<QWidget*>()) {
                // Only controls with a control id are checked for an accessible name.
                if (ControlId(control) == 0) {
                    continue;
                }
                QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
                QVERIFY2(accessible != nullptr, qPrintable(control->objectName()));
                QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), qPrintable(control->objectName()));
            }
            ClickButton(preview, CPreviewDlg::IdClose);
        }));
    }
};

} // namespace svo

SVO_GUI_TEST_MAIN(svo::PreviewTest)
#include "PreviewTest.moc"
