#pragma once

// Helpers for the widget tests: a throwaway home for each test program, and
// real input for modal boxes, dialogs and combo lists.

#include <functional>
#include <map>
#include <memory>

#include <QByteArray>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>

class QComboBox;

namespace svo::test {

// Runs the Qt Test object with HOME and the XDG folders in a temporary
// folder (XDG_RUNTIME_DIR private to the user, as Qt wants) and the
// offscreen platform unless another is asked for.
int RunGuiTest(int argc, char** argv, const std::function<std::unique_ptr<QObject>()>& makeTest);

#define SVO_GUI_TEST_MAIN(TestClass)                                                                         \
    int main(int argc, char** argv) {                                                                        \
        return svo::test::RunGuiTest(argc, argv, [] { return std::make_unique<TestClass>(); });              \
    }

// What a message box showed.
struct SeenBox {
    bool seen = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Waits (a bounded number of polls) for the next modal message box, notes
// what it shows and presses the button. Call before the action that opens
// the box; the result fills in when the box was answered.
std::shared_ptr<SeenBox> AnswerNextBox(QMessageBox::StandardButton button = QMessageBox::Ok);

// Waits for the next modal dialog and hands it to the action (which should
// close it). The flag tells whether a dialog came.
std::shared_ptr<bool> HandleNextDialog(const std::function<void(QWidget*)>& action);

// Opens the combo's list with a click and clicks the entry, as a user does.
void ChooseComboItem(QComboBox* combo, int index);

// A folder's files, by path relative to it, with their content; folders end
// with '/' and are left out unless asked for.
using Snapshot = std::map<QString, QByteArray>;
[[nodiscard]] Snapshot TakeSnapshot(const QString& root, bool withFolders = true);

// The file's bytes, or "<missing>".
[[nodiscard]] QByteArray ReadAll(const QString& path);
// Writes the file, making its folder first.
void WriteFile(const QString& path, const QByteArray& bytes);
// The ids of the controls that Tab visits, starting at the first one and
// pressing Tab until the focus comes back to it (a part of a control, such
// as a combo's text field, counts as the control).
QList<int> TabStops(QWidget* first);

} // namespace svo::test
