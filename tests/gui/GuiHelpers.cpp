/*
 * Gives the widget tests a private home and real input. RunGuiTest points HOME and the XDG folders
 * at a fresh temporary tree, runs the Qt Test object inside its own QApplication and deletes the
 * tree afterwards. AnswerNextBox and HandleNextDialog must be called before the action that opens
 * a modal window. They arm a chain of timers that looks for the active modal widget from whatever
 * event loop is running, the modal's own included, and they report through a shared result that
 * the caller keeps alive. The remaining helpers click, tab and read or write files the way the
 * tests need.
 */
#include "GuiHelpers.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include "ui/DialogLayout.h"

namespace svo::test {

namespace {

// With kMaxPolls, polls 20 ms apart give a watch about five seconds before it gives up.
constexpr int kPollMs = 20;
constexpr int kMaxPolls = 250; // five seconds

// Polls until the handler takes a modal widget, the tries run out or the
// caller dropped its result (so a watch left over from one test never
// answers a box of the next).
template <class Result>
void PollForModal(std::weak_ptr<Result> result, const std::function<bool(Result&, QWidget*)>& handle,
                  int triesLeft) {
    // Each try is a fresh single-shot timer, not a loop, so it runs inside whatever event loop is
    // current. While a box is open, that is the box's own exec loop, which a blocking wait here
    // would never let run.
    QTimer::singleShot(kPollMs, [result, handle, triesLeft] {
        const std::shared_ptr<Result> alive = result.lock();
        // The caller released the result, so the watch stops quietly instead of answering some
        // later window.
        if (alive == nullptr) {
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        // A false return means the modal is not the wanted one, so watching goes on.
        if (modal != nullptr && handle(*alive, modal)) {
            return;
        }
        // Tries count down from the given number to 0, so kMaxPolls = 250 allows 251 checks.
        if (triesLeft > 0) {
            PollForModal(result, handle, triesLeft - 1);
        }
    });
}

} // namespace

int RunGuiTest(int argc, char** argv, const std::function<std::unique_ptr<QObject>()>& makeTest) {
    // mkdtemp replaces the trailing XXXXXX inside the buffer itself, which is why the string's own
    // storage is passed.
    std::string pattern = (std::filesystem::temp_directory_path() / "sortivo-gui-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        // 2 reports that no test could run at all.
        return 2;
    }
    const std::filesystem::path home(pattern);
    const std::filesystem::path runtime = home / "runtime";
    std::filesystem::create_directories(runtime);
    // Mode 0700 makes the runtime folder private to the user.
    chmod(runtime.c_str(), 0700);
    // The variables are set before the QApplication is built, so Qt and the code under test read
    // the temporary folders.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // The last argument 0 keeps a platform already set in the environment, for example to watch
    // the tests on screen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int rc = 0;
    {
        QApplication app(argc, argv);
        const std::unique_ptr<QObject> test = makeTest();
        rc = QTest::qExec(test.get(), argc, argv);
    }
    // Removal errors are ignored; the result of the tests is returned either way.
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return rc;
}

std::shared_ptr<SeenBox> AnswerNextBox(QMessageBox::StandardButton button) {
    auto seen = std::make_shared<SeenBox>();
    PollForModal<SeenBox>(
        seen,
        [button](SeenBox& result, QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            // A box without the wanted button, or another kind of modal, is left alone and polling
            // continues.
            if (box == nullptr || box->button(button) == nullptr) {
                return false;
            }
            result.seen = true;
            result.title = box->windowTitle();
            result.text = box->text();
            result.icon = box->icon();
            // A real click, so the box closes along its normal path and its exec returns that
            // button.
            QTest::mouseClick(box->button(button), Qt::LeftButton);
            return true;
        },
        kMaxPolls);
    return seen;
}

std::shared_ptr<bool> HandleNextDialog(const std::function<void(QWidget*)>& action) {
    auto seen = std::make_shared<bool>(false);
    PollForModal<bool>(
        seen,
        [action](bool& result, QWidget* modal) {
            // Set before the action runs, so the flag holds even when a QVERIFY inside the action
            // returns early.
            result = true;
            action(modal);
            return true;
        },
        kMaxPolls);
    return seen;
}

// Fails the current test if the list does not open, or does not close again after the clicks.
void ChooseComboItem(QComboBox* combo, int index) {
    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView* view = combo->view();
    QTRY_VERIFY(view->isVisible());
    // The index is built in the combo's model column and under its root, as the list view shows
    // it.
    const QModelIndex item = combo->model()->index(index, combo->modelColumn(), combo->rootModelIndex());
    view->scrollTo(item);
    // Entries may be wider than a narrow list shows: aim at the visible middle.
    const QPoint target(view->viewport()->width() / 2, view->visualRect(item).center().y());
    // The list ignores a release that comes too soon after it opened (it
    // could be the end of the click that opened it); on a busy machine the
    // wait may not suffice, and like a user the test clicks again.
    for (int attempt = 0; attempt < 5 && view->isVisible(); ++attempt) {
        QTest::mouseMove(view->viewport(), target);
        QTest::qWait(QApplication::doubleClickInterval() + 20);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, target);
        QTest::qWait(20);
    }
    QTRY_VERIFY(!view->isVisible());
}

Snapshot TakeSnapshot(const QString& root, bool withFolders) {
    Snapshot files;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Drops the root and its separator: root "/t" and path "/t/a/b.txt" give "a/b.txt".
        const QString relative = path.mid(root.size() + 1);
        if (it.fileInfo().isDir()) {
            if (withFolders) {
                // Folders get an empty value, so empty folders still appear in the snapshot.
                files[relative + QLatin1Char('/')] = {};
            }
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning("not readable: %s", qPrintable(path));
        }
        files[relative] = file.readAll();
    }
    return files;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    // The marker text makes a missing file compare unequal to an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A short write is reported as well as a failed open.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qWarning("not written: %s", qPrintable(path));
    }
}

QList<int> TabStops(QWidget* first) {
    QWidget* window = first->window();
    // Tab moves focus only in the active window, so the window is activated and awaited first.
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) {
        qWarning("window not active");
    }
    first->setFocus(Qt::TabFocusReason);
    const auto focusedControl = [] {
        QWidget* widget = QApplication::focusWidget();
        // Climbs from the focused part to the nearest widget with a control id, and gives 0 when
        // none has one.
        while (widget != nullptr && ControlId(widget) == 0) {
            widget = widget->parentWidget();
        }
        return widget != nullptr ? ControlId(widget) : 0;
    };
    QList<int> ids{focusedControl()};
    // The 100 presses bound the walk when the focus never returns to where it began.
    for (int presses = 0; presses < 100; ++presses) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const int id = focusedControl();
        // Stops when the start comes round again: focus on A, B, C, then A gives {A, B, C}.
        if (id == ids.front()) {
            break;
        }
        ids.append(id);
    }
    return ids;
}

} // namespace svo::test
