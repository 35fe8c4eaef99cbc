#pragma once

#include <string>

namespace svo {

// OkUndo: an OK message that also offers to take back what it reports; a
// front end without that command treats it as OK.
enum class Buttons { Ok, YesNo, OkUndo };
enum class Icon { FromButtons, Error, Warning, Question, Information };
enum class Answer { Ok, Yes, No, Undo };

// One modal message: text, buttons, icon and default button. A box is titled
// with the program's name unless it names a title of its own.
struct Message {
    std::string text;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::FromButtons;
    Answer defaultAnswer = Answer::Ok; // for Yes/No: Yes unless stated otherwise
    std::string title{};               // empty: the program's name
};

// The icon a box shows: the named one, or by its buttons when none is named
// (OK: warning, Yes/No: question).
[[nodiscard]] inline Icon EffectiveIcon(const Message& message) {
    if (message.icon != Icon::FromButtons) {
        return message.icon;
    }
    return message.buttons == Buttons::YesNo ? Icon::Question : Icon::Warning;
}

// How the engine asks the user: message boxes in the GUI, the terminal in the
// console, a script in tests. The engine relies only on the answer.
class IPrompter {
public:
    virtual ~IPrompter() = default;
    virtual Answer Ask(const Message& message) = 0;
};

} // namespace svo
