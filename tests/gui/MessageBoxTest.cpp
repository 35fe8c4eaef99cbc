/*
 * Tests the message box layer with Qt Test, both real boxes and queued answers. For a real box, a
 * handler gets the next modal QMessageBox, records what it shows and then presses a key or clicks
 * a button to close it. Queued answers let Ask and Show return without any box appearing, and the
 * messages they answered are kept for later checks. The queue and that record are static state of
 * CMessageBox, which is shared across the test functions.
 */
#include "ui/MessageBox.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "GuiHelpers.h"

namespace svo {

class MessageBoxTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test function, so an answer left in the queue cannot stand in for a real box
    // in a later test.
    void cleanup() { CMessageBox::Reset(); }

    // What the box looks like, and which answer Enter and Escape give.
    void boxes_data() {
        // The columns are plain ints so that values from Buttons, Icon, Answer, Qt::Key and
        // QMessageBox::Icon can sit in one row; boxes() casts them back.
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("defaultAnswer");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expectedIcon");
        QTest::addColumn<int>("expectedAnswer");
        QTest::newRow("start question, Enter takes the default No")
            << int(Buttons::YesNo) << int(Icon::Question) << int(Answer::No) << int(Qt::Key_Return)
            << int(QMessageBox::Question) << int(Answer::No);
        // Icon::FromButtons with YesNo is expected to show the Question icon. In the "plain
        // message" row, FromButtons with Ok is expected to show Warning.
        QTest::newRow("read-only question, Enter takes Yes")
            << int(Buttons::YesNo) << int(Icon::FromButtons) << int(Answer::Yes) << int(Qt::Key_Return)
            << int(QMessageBox::Question) << int(Answer::Yes);
        // Escape must give No even though Yes is the default answer, so Escape does not follow the
        // default.
        QTest::newRow("copy error, Escape is No")
            << int(Buttons::YesNo) << int(Icon::Warning) << int(Answer::Yes) << int(Qt::Key_Escape)
            << int(QMessageBox::Warning) << int(Answer::No);
        QTest::newRow("plain message warns")
            << int(Buttons::Ok) << int(Icon::FromButtons) << int(Answer::Ok) << int(Qt::Key_Return)
            << int(QMessageBox::Warning) << int(Answer::Ok);
        QTest::newRow("category failure")
            << int(Buttons::Ok) << int(Icon::Error) << int(Answer::Ok) << int(Qt::Key_Return)
            << int(QMessageBox::Critical) << int(Answer::Ok);
        QTest::newRow("total result")
            << int(Buttons::Ok) << int(Icon::Information) << int(Answer::Ok) << int(Qt::Key_Return)
            << int(QMessageBox::Information) << int(Answer::Ok);
    }
    void boxes() {
        QFETCH(int, buttons);
        QFETCH(int, icon);
        QFETCH(int, defaultAnswer);
        QFETCH(int, key);
        QFETCH(int, expectedIcon);
        QFETCH(int, expectedAnswer);
        // The handler copies its captures, so it writes the icon and title through shared
        // pointers; boxes() reads them after Ask returns.
        auto shown = std::make_shared<QMessageBox::Icon>(QMessageBox::NoIcon);
        auto title = std::make_shared<QString>();
        const auto handled = test::HandleNextDialog([=](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            // A failing QVERIFY here returns from the lambda only, so no key is pressed.
            QVERIFY(box != nullptr);
            *shown = box->icon();
            *title = box->windowTitle();
            QTest::keyClick(box, static_cast<Qt::Key>(key));
        });
        CMessageBoxPrompter prompter;
        const Answer answer =
            prompter.Ask({"File\n /tmp/a\nis read-only.\nOverwrite?", static_cast<Buttons>(buttons),
                          static_cast<Icon>(icon), static_cast<Answer>(defaultAnswer)});
        // Read after Ask returns: true means the handler ran, so a real box was shown.
        QVERIFY(*handled);
        QCOMPARE(int(answer), expectedAnswer);
        QCOMPARE(int(*shown), expectedIcon);
        // The box must carry the fixed application title whatever the message is.
        QCOMPARE(*title, QStringLiteral("Sortivo"));
    }

    // The result of a run may offer Undo beside OK; Enter and Escape stay OK.
    void resultOffersUndo() {
        // Runs twice: once clicking Undo, which must give Undo, and once pressing Escape, which
        // must still give Ok.
        for (const bool clickUndo : {true, false}) {
            const auto handled = test::HandleNextDialog([=](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                QVERIFY(box != nullptr);
                QStringList texts;
                QAbstractButton* undo = nullptr;
                for (QAbstractButton* button : box->buttons()) {
                    texts << button->text();
                    // The button is matched by its text, including the & mnemonic marker.
                    if (button->text() == QStringLiteral("&Undo")) {
                        undo = button;
                    }
                }
                // On failure the message lists the button texts that were found, joined by '|'.
                QVERIFY2(undo != nullptr, qPrintable(texts.join('|')));
                // Exactly two buttons: Undo and the one giving Ok.
                QCOMPARE(texts.size(), 2);
                if (clickUndo) {
                    QTest::mouseClick(undo, Qt::LeftButton);
                } else {
                    QTest::keyClick(box, Qt::Key_Escape);
                }
            });
            const Answer answer =
                CMessageBox::Show(nullptr, {"Total result", Buttons::OkUndo, Icon::Information});
            QVERIFY(*handled);
            QCOMPARE(answer, clickUndo ? Answer::Undo : Answer::Ok);
        }
    }

    // Queued answers are used first in, first out, whether the call comes through the prompter or
    // the static Show. Here "first" gets No and "second" gets Yes, and each answered message is
    // recorded in order.
    void queuedAnswersStandInForBoxes() {
        CMessageBox::SetNextAnswer(Answer::No);
        CMessageBox::SetNextAnswer(Answer::Yes);
        CMessageBoxPrompter prompter;
        QCOMPARE(prompter.Ask({"first", Buttons::YesNo}), Answer::No);
        QCOMPARE(CMessageBox::Show(nullptr, {"second", Buttons::YesNo}), Answer::Yes);
        const std::vector<Message> answered = CMessageBox::TakeAnsweredMessages();
        QCOMPARE(answered.size(), std::size_t(2));
        QCOMPARE(answered[0].text, std::string("first"));
        QCOMPARE(answered[1].text, std::string("second"));
        // Taking the record also empties it, so a second take finds nothing.
        QVERIFY(CMessageBox::TakeAnsweredMessages().empty());
        // The queue is used up: the next box is a real one.
        const auto box = test::AnswerNextBox(QMessageBox::Ok);
        QCOMPARE(CMessageBox::Show(nullptr, {"third"}), Answer::Ok);
        QVERIFY(box->seen);
        QCOMPARE(box->text, QStringLiteral("third"));
    }

    // The system's reason for a failed connection comes in a box of its own title.
    void messageMayNameItsTitle() {
        const auto box = test::AnswerNextBox(QMessageBox::Ok);
        // The icon stays Information while the title set on the message replaces the usual one.
        Message message{"Network is unreachable", Buttons::Ok, Icon::Information};
        message.title = "Error";
        QCOMPARE(CMessageBox::Show(nullptr, message), Answer::Ok);
        QVERIFY(box->seen);
        QCOMPARE(box->title, QStringLiteral("Error"));
        QCOMPARE(box->icon, QMessageBox::Information);
    }
};

} // namespace svo

SVO_GUI_TEST_MAIN(svo::MessageBoxTest)
#include "MessageBoxTest.moc"
