/*
 * Shows modal Qt message boxes, with a process-wide test seam in front of them. Show first takes
 * the oldest queued answer, if any, and records the message it replaced; only when the queue is
 * empty does it build a QMessageBox. The test calls fill, read and clear that same static seam.
 */
#include "ui/MessageBox.h"

#include <deque>
#include <utility>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "platform/StringTable.h"
#include "ui/QtText.h"

namespace svo {

namespace {

// Answers queued by tests, first in first out, and the messages they answered.
struct Seam {
    std::deque<Answer> answers;
    std::vector<Message> answered;
};

Seam& TheSeam() {
    static Seam seam;
    return seam;
}

QMessageBox::Icon QtIcon(Icon icon) {
    switch (icon) {
    case Icon::Error:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Warning:
    // FromButtons reaching this point is shown as a warning.
    case Icon::FromButtons:
        break;
    }
    return QMessageBox::Warning;
}

} // namespace

Answer CMessageBox::Show(QWidget* owner, const Message& message) {
    Seam& seam = TheSeam();
    // The seam is checked before the owner or any text is looked at, so a queued answer stands in
    // even when no window exists.
    if (!seam.answers.empty()) {
        const Answer answer = seam.answers.front();
        seam.answers.pop_front();
        seam.answered.push_back(message);
        return answer;
    }
    if (owner == nullptr) {
        owner = QApplication::activeWindow();
    }
    const QString title =
        message.title.empty() ? ToQt(LoadString(StringId::IDS_APP_TITLE)) : ToQt(message.title);
    QMessageBox box(QtIcon(EffectiveIcon(message)), title, ToQt(message.text), QMessageBox::NoButton, owner);
    box.setTextFormat(Qt::PlainText);
    if (message.buttons == Buttons::YesNo) {
        QPushButton* yes = box.addButton(QMessageBox::Yes);
        QPushButton* no = box.addButton(QMessageBox::No);
        // Yes is the default unless the message asks for No; Escape picks No, and any result other
        // than Yes counts as No.
        box.setDefaultButton(message.defaultAnswer == Answer::No ? no : yes);
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes ? Answer::Yes : Answer::No;
    }
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    QPushButton* undo = nullptr;
    if (message.buttons == Buttons::OkUndo) {
        undo = box.addButton(QObject::tr("&Undo"), QMessageBox::ActionRole);
    }
    box.exec();
    // Undo only when its button was clicked; every other ending, closing included, gives Ok.
    return undo != nullptr && box.clickedButton() == undo ? Answer::Undo : Answer::Ok;
}

void CMessageBox::SetNextAnswer(Answer answer) {
    TheSeam().answers.push_back(answer);
}

std::vector<Message> CMessageBox::TakeAnsweredMessages() {
    return std::exchange(TheSeam().answered, {});
}

void CMessageBox::Reset() {
    // Replaces the whole seam, dropping queued answers and the record together.
    TheSeam() = Seam{};
}

} // namespace svo
