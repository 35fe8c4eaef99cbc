// Undo last run in the main window: a real run through Proceed, then the
// window's command lists what the journal would take back, asks, and on Yes
// puts the tree back as it was; No and Close change nothing.
#include <map>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "GuiHelpers.h"
#include "engine/Journal.h"
#include "platform/StringTable.h"
#include "support/MakeCategory.h"
#include "ui/DialogLayout.h"
#include "ui/HistoryCombo.h"
#include "ui/MessageBox.h"
#include "ui/ProgressDlg.h"
#include "ui/QtText.h"
#include "ui/SortivoDlg.h"
#include "ui/UndoDlg.h"

namespace svo {

namespace {

using test::MakeCategory;
using test::Snapshot;
using test::TakeSnapshot;
using test::WriteFile;

// Two files to move (one onto a name already taken), one to copy.
struct Tree {
    // Removed with its contents when the Tree goes out of scope, so each test gets a fresh tree.
    QTemporaryDir dir;
    // Sorted/Texts/a.txt already exists, so moving a.txt needs a new name; the steps list later
    // shows it as a[1].txt.
    Tree() {
        WriteFile(Path("a.txt"), "new a");
        WriteFile(Path("b.txt"), "b");
        WriteFile(Path("photo.jpg"), "jpeg");
        WriteFile(Path("Sorted/Texts/a.txt"), "old a");
    }
    [[nodiscard]] QString Path(const char* relative) const {
        return dir.filePath(QString::fromLatin1(relative));
    }
    [[nodiscard]] QString Root() const { return dir.path(); }
    // Texts are moved and pictures copied, so one run produces both kinds of journal entry.
    static COptions Options() {
        COptions options;
        options.m_aCategories = {
            MakeCategory("Texts", ActionMove, "Sorted/Texts", "*.txt"),
            MakeCategory("Pictures", ActionCopy, "Sorted/Pictures", "*.jpg"),
        };
        options.m_bRecycleBin = 0;
        return options;
    }
};

// Each take drains the answered messages, so this returns only the texts answered since the last
// take; the message counts in the tests rely on that.
std::vector<std::string> AnsweredTexts() {
    std::vector<std::string> texts;
    for (const Message& message : CMessageBox::TakeAnsweredMessages()) {
        texts.push_back(message.text);
    }
    return texts;
}

// Calls the check at every turn of the event loop, a bounded number of
// times, until it returns true.
void PollEachTurn(std::shared_ptr<bool> done, std::function<bool()> check, int triesLeft = 20000) {
    // Each call queues one zero timer that checks once and then queues the next, so the check runs
    // between other events, even inside a modal window's loop. The shared flag outlives the
    // caller's frame, and the try limit stops a check that never succeeds.
    QTimer::singleShot(0, [done, check, triesLeft] {
        if (*done || triesLeft == 0) {
            return;
        }
        *done = check();
        PollEachTurn(done, check, triesLeft - 1);
    });
}

} // namespace

class UndoTest : public QObject {
    Q_OBJECT

private:
    // The main window over a stored configuration, with the folder typed in.
    struct Window {
        std::unique_ptr<CSortivoDlg> dialog;
        // The configuration is saved to the user data folder before the window is built, so it is
        // in place when the window starts.
        Window(const COptions& stored, const QString& folder) {
            COptions options = stored;
            CreateUserDataFolder();
            options.m_strConfigPath = GetUserDataFolder(true) + kConfigFileName;
            if (options.Save() != SaveStatus::Saved) {
                qWarning("configuration not written");
            }
            dialog = std::make_unique<CSortivoDlg>();
            dialog->show();
            if (!QTest::qWaitForWindowExposed(dialog.get())) {
                qWarning("main window not exposed");
            }
            // selectAll first, so the typed folder replaces whatever text the combo already held.
            QLineEdit* edit = FindControl<CHistoryCombo>(dialog.get(), CSortivoDlg::IdFolder)->lineEdit();
            edit->selectAll();
            QTest::keyClicks(edit, folder);
        }
        // A real run, confirmed, its result acknowledged.
        void Proceed() const {
            // Answers are used in order: Yes to the confirmation, then Ok to the result. The
            // messages are discarded afterwards, so later checks count only what follows the run.
            CMessageBox::SetNextAnswer(Answer::Yes);
            CMessageBox::SetNextAnswer(Answer::Ok);
            QTest::mouseClick(FindControl(dialog.get(), CSortivoDlg::IdProceed), Qt::LeftButton);
            (void)CMessageBox::TakeAnsweredMessages();
        }
        [[nodiscard]] QAction* UndoAction() const {
            return dialog->findChild<QAction*>(QStringLiteral("undoLastRun"));
        }
        // Undo last run from the keyboard; the steps window goes to the
        // action, which closes it. False when no window came.
        bool Undo(const std::function<void(CUndoDlg*)>& action) const {
            // The handler must be registered before the key press opens the window. If the action
            // leaves the window open, it is rejected here so the key press can return.
            auto handled = test::HandleNextDialog([action](QWidget* modal) {
                auto* steps = qobject_cast<CUndoDlg*>(modal);
                if (steps == nullptr) {
                    qWarning("not the undo window: %s", modal->metaObject()->className());
                    modal->close();
                    return;
                }
                action(steps);
                if (steps->isVisible()) {
                    steps->reject();
                }
            });
            // The shortcut is the active window's; offscreen, the progress
            // window that closed leaves none active.
            dialog->activateWindow();
            if (!QTest::qWaitForWindowActive(dialog.get())) {
                qWarning("main window not active");
            }
            // Ctrl+Alt+Z is sent to the main window to trigger Undo last run.
            QTest::keyClick(dialog.get(), Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
            return *handled;
        }
    };

    // Row texts of the steps list, top to bottom as shown.
    static QStringList Steps(CUndoDlg* steps) {
        auto* list = FindControl<QListWidget>(steps, CUndoDlg::IdSteps);
        QStringList lines;
        for (int row = 0; row < list->count(); ++row) {
            lines << list->item(row)->text();
        }
        return lines;
    }

    static void Click(CUndoDlg* steps, int id) {
        QTest::mouseClick(FindControl<QPushButton>(steps, id), Qt::LeftButton);
    }

private slots:
    // Each test starts with no stored configuration and an empty journal, so the run it makes is
    // run 1, and no answers are left over from an earlier test.
    void init() {
        CMessageBox::Reset();
        QDir(ToQt(GetUserDataFolder(false))).removeRecursively();
        QFileInfo(ToQt(CJournal::DefaultPath())).dir().removeRecursively();
    }

    // In the window's context menu, with a shortcut, so the keyboard reaches it.
    void theCommandIsInTheContextMenu() {
        Tree tree;
        Window window(Tree::Options(), tree.Root());
        QAction* undo = window.UndoAction();
        QVERIFY(undo != nullptr);
        // Qt::ActionsContextMenu shows the widget's own actions as its context menu, so the undo
        // action must be among them.
        QCOMPARE(window.dialog->contextMenuPolicy(), Qt::ActionsContextMenu);
        QVERIFY(window.dialog->actions().contains(undo));
        QCOMPARE(undo->text(), QStringLiteral("&Undo last run..."));
        QVERIFY(!undo->shortcut().isEmpty());
    }

    // A right click on the category list opens the window's menu.
    void theCategoryListOpensTheMenu() {
        Tree tree;
        Window window(Tree::Options(), tree.Root());
        auto* list = FindControl<QWidget>(window.dialog.get(), CSortivoDlg::IdList);
        // In a scroll area the viewport receives the mouse events, so the context event is sent
        // there.
        auto* viewport = list->findChild<QWidget*>(QStringLiteral("qt_scrollarea_viewport"));
        QVERIFY(viewport != nullptr);
        auto seen = std::make_shared<bool>(false);
        QStringList items;
        // Armed before the event is sent, so it can read and close the popup while it is open;
        // closing the popup lets sendEvent return.
        PollEachTurn(seen, [&items] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) {
                return false;
            }
            for (const QAction* action : menu->actions()) {
                items << action->text();
            }
            menu->close();
            return true;
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), viewport->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(viewport, &event);
        QTRY_VERIFY(*seen);
        QVERIFY2(items.contains(QStringLiteral("&Undo last run...")), qPrintable(items.join('|')));
    }

    // Cancel in the progress window stops the undo; the next one finishes it.
    void aCancelledUndoFinishesLater() {
        Tree tree;
        Window window(Tree::Options(), tree.Root());
        const Snapshot before = TakeSnapshot(tree.Root());
        window.Proceed();
        auto cancelled = std::make_shared<bool>(false);
        CMessageBox::SetNextAnswer(Answer::Yes);
        CMessageBox::SetNextAnswer(Answer::Ok);
        // Inside the steps window, the poll is armed before Undo is clicked; it finds the progress
        // window once the undo shows it and clicks Cancel there.
        QVERIFY(window.Undo([cancelled](CUndoDlg* steps) {
            PollEachTurn(cancelled, [] {
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    auto* progress = qobject_cast<CProgressDlg*>(top);
                    if (progress != nullptr && progress->isVisible()) {
                        QTest::mouseClick(FindControl<QPushButton>(progress, CProgressDlg::IdCancel),
                                          Qt::LeftButton);
                        return true;
                    }
                }
                return false;
            });
            Click(steps, CUndoDlg::IdUndo);
        }));
        QVERIFY(*cancelled);
        // Two answers: the undo question and the cancelled result. The tree must still differ from
        // before, because the undo stopped early.
        std::vector<std::string> texts = AnsweredTexts();
        QCOMPARE(texts.size(), std::size_t{2});
        QVERIFY2(texts.back().starts_with("The undo of run 1 was cancelled after "), texts.back().c_str());
        QVERIFY(TakeSnapshot(tree.Root()) != before);

        // A second undo of the same run takes back what is left and restores the tree.
        CMessageBox::SetNextAnswer(Answer::Yes);
        CMessageBox::SetNextAnswer(Answer::Ok);
        QVERIFY(window.Undo([](CUndoDlg* steps) { Click(steps, CUndoDlg::IdUndo); }));
        texts = AnsweredTexts();
        QCOMPARE(texts.size(), std::size_t{2});
        QVERIFY2(texts.back().starts_with("Everything of run 1 was taken back"), texts.back().c_str());
        QCOMPARE(TakeSnapshot(tree.Root()), before);
    }

    // Undo in the run's result message leads through the same steps window
    // and question, for the run just done.
    void theResultOfARunOffersUndo() {
        Tree tree;
        Window window(Tree::Options(), tree.Root());
        const Snapshot before = TakeSnapshot(tree.Root());
        // Registered before the click, so the steps window opened from the result message gets
        // handled.
        auto handled = test::HandleNextDialog([](QWidget* modal) {
            auto* steps = qobject_cast<CUndoDlg*>(modal);
            if (steps == nullptr) {
                qWarning("not the undo window: %s", modal->metaObject()->className());
                modal->close();
                return;
            }
            Click(steps, CUndoDlg::IdUndo);
        });
        // Answers in order: Yes confirms the run, Undo on the result message opens the steps
        // window, Yes confirms the undo and Ok acknowledges its result.
        CMessageBox::SetNextAnswer(Answer::Yes);
        CMessageBox::SetNextAnswer(Answer::Undo);
        CMessageBox::SetNextAnswer(Answer::Yes);
        CMessageBox::SetNextAnswer(Answer::Ok);
        QTest::mouseClick(FindControl(window.dialog.get(), CSortivoDlg::IdProceed), Qt::LeftButton);
        QVERIFY(*handled);
        const std::vector<Message> messages = CMessageBox::TakeAnsweredMessages();
        QCOMPARE(messages.size(), std::size_t{4});
        QCOMPARE(messages[1].buttons, Buttons::OkUndo);
        QCOMPARE(messages[2].text, std::string("Undo run 1? Its files go back where they were before it."));
        // 4 operations: two moves, one copy and the Sorted/Pictures folder the copy created.
        QCOMPARE(messages[3].text, std::string("Everything of run 1 was taken back (4 operations)."));
        QCOMPARE(TakeSnapshot(tree.Root()), before);
    }

    // With no run in the journal, only a message comes: the handler must not run, and Undo returns
    // false.
    void nothingToUndoIsSaid() {
        Tree tree;
        Window window(Tree::Options(), tree.Root());
        const Snapshot before = TakeSnapshot(tree.Root());
        CMessageBox::SetNextAnswer(Answer::Ok);
        QVERIFY(!window.Undo([](CUndoDlg*) { QFAIL("a window with nothing to undo"); }));
        QCOMPARE(
            AnsweredTexts(),
            std::vector<std::string>{"There is no run to undo: every run in the journal is undone already."});
        QCOMPARE(TakeSnapshot(tree.Root()), before);
    }

    // The window lists the steps newest first with the run; Close and then
    // No leave the tree as the run left it, Yes puts it back as before.
    void theListedRunComesBackOnYesOnly() {
        Tree tree;
        Window window(Tree::Options(), tree.Root());
        const Snapshot before = TakeSnapshot(tree.Root());
        window.Proceed();
        const Snapshot after = TakeSnapshot(tree.Root());
        QVERIFY(after != before);
        const QString root = tree.Root();

        QStringList lines;
        QString run;
        QVERIFY(window.Undo([&](CUndoDlg* steps) {
            lines = Steps(steps);
            run = FindControl<QLabel>(steps, CUndoDlg::IdRun)->text();
            Click(steps, CUndoDlg::IdClose);
        }));
        // Newest first, the folders last; the moves in the order the disk
        // listed the files.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.first(), "UNDO COPY, WOULD " + root + "/Sorted/Pictures/photo.jpg (removed)");
        QCOMPARE(lines.last(), "UNDO FOLDER, WOULD " + root + "/Sorted/Pictures (removed)");
        // The two moves may come in either order, so they are sorted before comparing; a.txt went
        // to a[1].txt because the old a.txt held its name.
        QStringList moves = lines.mid(1, 2);
        moves.sort();
        QCOMPARE(moves, (QStringList{
                            "UNDO MOVE, WOULD " + root + "/Sorted/Texts/a[1].txt => " + root + "/a.txt",
                            "UNDO MOVE, WOULD " + root + "/Sorted/Texts/b.txt => " + root + "/b.txt",
                        }));
        QVERIFY2(run.startsWith(QStringLiteral("Run 1, started ")), qPrintable(run));
        QVERIFY2(run.endsWith(QStringLiteral(", in ") + root), qPrintable(run));
        // Close asks nothing and changes nothing.
        QCOMPARE(AnsweredTexts(), std::vector<std::string>{});
        QCOMPARE(TakeSnapshot(tree.Root()), after);

        // No to the question leaves the tree as the run left it, and only the question was
        // answered.
        CMessageBox::SetNextAnswer(Answer::No);
        QVERIFY(window.Undo([](CUndoDlg* steps) { Click(steps, CUndoDlg::IdUndo); }));
        const std::vector<std::string> question{"Undo run 1? Its files go back where they were before it."};
        QCOMPARE(AnsweredTexts(), question);
        QCOMPARE(TakeSnapshot(tree.Root()), after);

        // Yes and then Ok restore the tree and leave the main window enabled again.
        CMessageBox::SetNextAnswer(Answer::Yes);
        CMessageBox::SetNextAnswer(Answer::Ok);
        QVERIFY(window.Undo([](CUndoDlg* steps) { Click(steps, CUndoDlg::IdUndo); }));
        QCOMPARE(AnsweredTexts(),
                 (std::vector<std::string>{question.front(),
                                           "Everything of run 1 was taken back (4 operations)."}));
        QCOMPARE(TakeSnapshot(tree.Root()), before);
        QVERIFY(window.dialog->isEnabled());

        // Taken back once only.
        CMessageBox::SetNextAnswer(Answer::Ok);
        QVERIFY(!window.Undo([](CUndoDlg*) { QFAIL("the run again"); }));
        QCOMPARE(AnsweredTexts().size(), std::size_t{1});
    }

    // What changed since the run stays, and the result says what and why.
    void whatWasLeftIsReported() {
        Tree tree;
        Window window(Tree::Options(), tree.Root());
        window.Proceed();
        const QString root = tree.Root();
        // A new b.txt now takes the path the moved file would return to, so that one step must be
        // left.
        WriteFile(tree.Path("b.txt"), "a new b");
        QStringList lines;
        CMessageBox::SetNextAnswer(Answer::Yes);
        CMessageBox::SetNextAnswer(Answer::Ok);
        QVERIFY(window.Undo([&](CUndoDlg* steps) {
            lines = Steps(steps);
            Click(steps, CUndoDlg::IdUndo);
        }));
        // The listed line and the result both name the step that was left and the path in its way;
        // 3 of the 4 operations are taken back.
        const QString left = "UNDO MOVE, LEFT " + root + "/Sorted/Texts/b.txt => " + root +
                             "/b.txt (the path is taken: " + root + "/b.txt)";
        QVERIFY2(lines.contains(left), qPrintable(lines.join('\n')));
        const std::vector<std::string> texts = AnsweredTexts();
        QCOMPARE(texts.size(), std::size_t{2});
        QCOMPARE(ToQt(texts.back()), "3 operations of run 1 were taken back, 1 left:\n" + left);
        // The new b.txt is kept, and the moved file stays in Sorted/Texts.
        QCOMPARE(TakeSnapshot(tree.Root()).at(QStringLiteral("b.txt")), QByteArray("a new b"));
        QVERIFY(QFile::exists(tree.Path("Sorted/Texts/b.txt")));
    }
};

} // namespace svo

SVO_GUI_TEST_MAIN(svo::UndoTest)
#include "UndoTest.moc"
