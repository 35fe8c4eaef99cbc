#pragma once

// Modal message boxes of the GUI, titled with the program's name unless the
// message names a title of its own. The engine reaches them through
// IPrompter; the windows' own boxes use Show directly, so one seam serves
// both: a test queues answers with SetNextAnswer, and each queued answer
// takes the place of the next box, which is then not shown.

#include <vector>

#include "engine/Prompt.h"

class QWidget;

namespace svo {

class CMessageBox {
public:
    // Shows the box over the owner (the active window when null) and
    // waits for the answer. Closing a Yes/No box counts as No.
    static Answer Show(QWidget* owner, const Message& message);

    // Test seam: the next Show returns this answer without opening a box.
    static void SetNextAnswer(Answer answer);
    // The messages that queued answers stood in for, oldest first; clears
    // the record.
    [[nodiscard]] static std::vector<Message> TakeAnsweredMessages();
    // Drops unused queued answers and the record.
    static void Reset();
};

class CMessageBoxPrompter : public IPrompter {
public:
    explicit CMessageBoxPrompter(QWidget* owner = nullptr) : m_pOwner(owner) {}
    Answer Ask(const Message& message) override { return CMessageBox::Show(m_pOwner, message); }

private:
    QWidget* m_pOwner;
};

} // namespace svo
