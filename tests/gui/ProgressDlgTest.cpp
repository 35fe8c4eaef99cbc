/*
 * Tests the progress window a run drives. PercentText, the pure percentage formatter, is checked
 * against a table of rows. The live tests each build an Opened fixture, call the bar, caption,
 * status and file-bar setters in the order a run would, and read the results back through controls
 * found by their ids. Other checks cover the cancel flag that clicks, Escape and the close box set
 * and TakeCancelRequest clears, the owner being disabled while the window is open, and which
 * operations process pending events.
 */
#include "ui/ProgressDlg.h"

#include <functional>

#include <QAccessible>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "GuiHelpers.h"
#include "ui/DialogLayout.h"

namespace svo {

class ProgressDlgTest : public QObject {
    Q_OBJECT

private:
    // A progress window opened on an owner window, as the run driver does.
    struct Opened {
        // Declared before dialog so it is destroyed after it: the dialog's teardown re-enables the
        // owner, as destroyingTheDialogEnablesTheOwner checks, so the owner must still be alive
        // then.
        QWidget owner;
        CProgressDlg dialog;
        // The owner is sized and shown before OpenModeless, which disables it while the window is
        // open; show() then makes the progress window itself visible.
        Opened() {
            owner.resize(200, 100);
            owner.show();
            dialog.OpenModeless(&owner);
            dialog.show();
        }
        [[nodiscard]] QString Percent() const {
            return FindControl<QLabel>(&dialog, CProgressDlg::IdPercent)->text();
        }
        [[nodiscard]] QPushButton* Cancel() const {
            return FindControl<QPushButton>(&dialog, CProgressDlg::IdCancel);
        }
    };

private slots:
    // Rows expect truncation, never rounding: 1 of 0..3 is 33.3, so 33%, and 65534 of 0..65535 is
    // 99.998, so 99%. Positions past the upper end wrap by the range width (3 in 0..2 reads as 1,
    // 50%; 4 reads as 0, 0%). Positions below the lower end read 0%, and an empty range reads 100%
    // wherever the position is.
    void percentText_data() {
        QTest::addColumn<int>("lower");
        QTest::addColumn<int>("upper");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0 << 4 << 0 << "0%";
        QTest::newRow("end") << 0 << 4 << 4 << "100%";
        QTest::newRow("a third, truncated") << 0 << 3 << 1 << "33%";
        QTest::newRow("two thirds, truncated") << 0 << 3 << 2 << "66%";
        QTest::newRow("offset range") << 10 << 20 << 15 << "50%";
        QTest::newRow("past the end starts over") << 0 << 2 << 3 << "50%";
        QTest::newRow("twice the range") << 0 << 2 << 4 << "0%";
        QTest::newRow("below the range") << 10 << 20 << 5 << "0%";
        QTest::newRow("empty range at its start") << 0 << 0 << 0 << "100%";
        QTest::newRow("empty range elsewhere") << 5 << 5 << 9 << "100%";
        QTest::newRow("widest range") << 0 << 65535 << 65534 << "99%";
    }
    void percentText() {
        QFETCH(int, lower);
        QFETCH(int, upper);
        QFETCH(int, position);
        QFETCH(QString, text);
        QCOMPARE(CProgressDlg::PercentText(position, lower, upper), text);
    }

    // With range 0..3 and step 1, each AdvanceBar moves one step, so 1, 2 and 3 out of 3 give 33%,
    // 66% and 100%, and the bar ends at its maximum.
    void advancingShowsEachStep() {
        Opened run;
        run.dialog.SetBarRange(0, 3);
        run.dialog.SetBarStep(1);
        run.dialog.SetBarPosition(0);
        QCOMPARE(run.Percent(), QStringLiteral("0%"));
        const QStringList expected = {"33%", "66%", "100%"};
        for (const QString& text : expected) {
            run.dialog.AdvanceBar();
            QCOMPARE(run.Percent(), text);
        }
        auto* bar = FindControl<QProgressBar>(&run.dialog, CProgressDlg::IdOverallBar);
        QCOMPARE(bar->value(), 3);
        QCOMPARE(bar->maximum(), 3);
    }

    // A QProgressBar whose minimum equals its maximum draws a busy indicator, so an empty range
    // must reach the bar widened and shown full, reading 100% like PercentText.
    void emptyRangeIsNotABusyBar() {
        Opened run;
        run.dialog.SetBarRange(0, 0);
        run.dialog.SetBarPosition(0);
        auto* bar = FindControl<QProgressBar>(&run.dialog, CProgressDlg::IdOverallBar);
        QVERIFY(bar->maximum() > bar->minimum());
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(run.Percent(), QStringLiteral("100%"));
    }

    // Clicks only set a flag: two clicks still give one request, taking it clears it, and the
    // window stays open so the run can wind down.
    void cancelClickIsReportedOnce() {
        Opened run;
        QTest::mouseClick(run.Cancel(), Qt::LeftButton);
        QTest::mouseClick(run.Cancel(), Qt::LeftButton);
        QVERIFY(run.dialog.TakeCancelRequest());
        QVERIFY(!run.dialog.TakeCancelRequest());
        QVERIFY(run.dialog.isVisible());
    }

    // Return must not cancel, but Escape must. A close() is refused (it returns false), leaves the
    // window visible and counts as a cancel request, taken once like a click.
    void escapeAndCloseBoxRequestCancelEnterDoesNot() {
        Opened run;
        QTest::keyClick(&run.dialog, Qt::Key_Return);
        QVERIFY(!run.dialog.TakeCancelRequest());
        QTest::keyClick(&run.dialog, Qt::Key_Escape);
        QVERIFY(run.dialog.TakeCancelRequest());
        QVERIFY(run.dialog.close() == false);
        QVERIFY(run.dialog.isVisible());
        QVERIFY(run.dialog.TakeCancelRequest());
        QVERIFY(!run.dialog.TakeCancelRequest());
    }

    // A click that is still queued when the run polls arrives in the poll.
    void pollDeliversPendingClick() {
        // The zero timer only queues the click, so it can arrive only if TakeCancelRequest
        // processes pending events before it reads the flag.
        Opened run;
        QTimer::singleShot(0, run.Cancel(), [&run] { QTest::mouseClick(run.Cancel(), Qt::LeftButton); });
        QVERIFY(run.dialog.TakeCancelRequest());
    }

    // OpenModeless disables the owner but keeps the dialog and its Cancel button usable; Close
    // re-enables the owner and hides the window.
    void ownerIsDisabledWhileOpenAndEnabledAfterClose() {
        Opened run;
        QVERIFY(!run.owner.isEnabled());
        QVERIFY(run.dialog.isEnabled());
        QVERIFY(run.Cancel()->isEnabled());
        run.dialog.Close();
        QVERIFY(run.owner.isEnabled());
        QVERIFY(!run.dialog.isVisible());
    }

    // The owner's earlier state is restored rather than enabled unconditionally: an owner that was
    // disabled before opening stays disabled after Close and destruction.
    void ownerDisabledBeforeStaysDisabled() {
        QWidget owner;
        owner.setEnabled(false);
        {
            CProgressDlg dialog;
            dialog.OpenModeless(&owner);
            dialog.Close();
        }
        QVERIFY(!owner.isEnabled());
    }

    void destroyingTheDialogEnablesTheOwner() {
        QWidget owner;
        auto dialog = std::make_unique<CProgressDlg>();
        dialog->OpenModeless(&owner);
        QVERIFY(!owner.isEnabled());
        dialog.reset();
        QVERIFY(owner.isEnabled());
    }

    // Before any SetCaption the title is the string-table default; SetCaption replaces it with the
    // given text, such as a category name.
    void captionFromStringTableThenCategoryName() {
        Opened run;
        QCOMPARE(run.dialog.windowTitle(), QStringLiteral("Progress"));
        run.dialog.SetCaption("Pictures");
        QCOMPARE(run.dialog.windowTitle(), QStringLiteral("Pictures"));
    }

    // Every operation lets pending events through, except a file-bar
    // position while that bar is hidden, which does nothing at all.
    void operationsHandlePendingEvents() {
        // A zero timer is queued before each operation, so it fires only if the operation lets the
        // event loop run. The order matters: the file bar is shown before its position is set and
        // hidden again near the end, so the final check runs against a hidden bar.
        Opened run;
        const std::vector<std::pair<const char*, std::function<void()>>> operations = {
            {"SetBarRange", [&] { run.dialog.SetBarRange(0, 5); }},
            {"SetBarStep", [&] { run.dialog.SetBarStep(1); }},
            {"SetBarPosition", [&] { run.dialog.SetBarPosition(1); }},
            {"AdvanceBar", [&] { run.dialog.AdvanceBar(); }},
            {"SetCaption", [&] { run.dialog.SetCaption("c"); }},
            {"SetStatusText", [&] { run.dialog.SetStatusText("s"); }},
            {"ShowFileBar", [&] { run.dialog.ShowFileBar(0, 100); }},
            {"SetFileBarPosition", [&] { run.dialog.SetFileBarPosition(10); }},
            {"hide file bar", [&] { run.dialog.ShowFileBar(0, 0); }},
            {"TakeCancelRequest", [&] { (void)run.dialog.TakeCancelRequest(); }},
        };
        for (const auto& [name, operation] : operations) {
            bool delivered = false;
            QTimer::singleShot(0, &run.dialog, [&delivered] { delivered = true; });
            operation();
            QVERIFY2(delivered, name);
        }
        bool delivered = false;
        QTimer::singleShot(0, &run.dialog, [&delivered] { delivered = true; });
        // With the file bar hidden, this call returns without touching events, so the timer is
        // still pending; QTRY_VERIFY then spins the loop and the timer fires.
        run.dialog.SetFileBarPosition(50);
        QVERIFY(!delivered);
        QTRY_VERIFY(delivered);
    }

    // While the file bar is hidden, a position does not reach it. Once shown, positions land on
    // the file bar only and leave the overall percentage label alone, and ShowFileBar with an
    // empty range hides the bar again.
    void fileBarShowsCopyProgressOnlyWhileShown() {
        Opened run;
        auto* bar = FindControl<QProgressBar>(&run.dialog, CProgressDlg::IdFileBar);
        QVERIFY(!bar->isVisible());
        run.dialog.SetFileBarPosition(30);
        QVERIFY(bar->value() != 30);
        run.dialog.ShowFileBar(0, 100);
        QVERIFY(bar->isVisible());
        run.dialog.SetFileBarPosition(30);
        QCOMPARE(bar->value(), 30);
        const QString percent = run.Percent();
        run.dialog.SetFileBarPosition(70);
        QCOMPARE(run.Percent(), percent);
        run.dialog.ShowFileBar(0, 0);
        QVERIFY(!bar->isVisible());
    }

    // A short path is shown unchanged. A long one is split onto two lines: the first keeps the
    // path's start, the second its file name, and each fits the label's contents width. The
    // accessible name keeps the whole path.
    void statusLineShowsPath() {
        Opened run;
        auto* status = FindControl<QLabel>(&run.dialog, CProgressDlg::IdStatus);
        run.dialog.SetStatusText("/home/ann/Downloads/song.mp3");
        QCOMPARE(status->text(), QStringLiteral("/home/ann/Downloads/song.mp3"));
        // A long path takes two lines and keeps its start and its file name.
        const QString path = QStringLiteral("/home/ann/Downloads/") + QString(200, QLatin1Char('x')) +
                             QStringLiteral("/IMG_20240517.jpg");
        run.dialog.SetStatusText(path.toStdString());
        const QStringList lines = status->text().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith(QStringLiteral("/home/ann/Downloads/")));
        QVERIFY(lines[1].endsWith(QStringLiteral("IMG_20240517.jpg")));
        for (const QString& line : lines) {
            QVERIFY(status->fontMetrics().horizontalAdvance(line) <= status->contentsRect().width());
        }
        QCOMPARE(status->accessibleName(), path);
    }

    // Descriptions are fixed, while names follow the content: a blank status reads as Status, a
    // long status reads as the whole unwrapped path, and the percent label's name tracks its text
    // (0%, then 25% after one step of 0..4).
    void screenReadersHearTheFileAndThePercentage() {
        Opened run;
        auto* status = FindControl<QLabel>(&run.dialog, CProgressDlg::IdStatus);
        auto* percent = FindControl<QLabel>(&run.dialog, CProgressDlg::IdPercent);
        auto* fileBar = FindControl<QProgressBar>(&run.dialog, CProgressDlg::IdFileBar);
        const auto name = [](QWidget* control) {
            return QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name);
        };
        run.dialog.SetBarRange(0, 4);
        run.dialog.SetBarStep(1);
        run.dialog.SetBarPosition(0);
        run.dialog.SetStatusText(" ");
        QCOMPARE(name(status), QStringLiteral("Status"));
        QCOMPARE(name(percent), QStringLiteral("0%"));
        const QString path = QStringLiteral("/home/ann/Downloads/") + QString(200, QLatin1Char('x')) +
                             QStringLiteral("/IMG_20240517.jpg");
        run.dialog.SetStatusText(path.toStdString());
        QCOMPARE(name(status), path); // whole, on one line
        run.dialog.AdvanceBar();
        QCOMPARE(name(percent), QStringLiteral("25%"));
        auto* overall = FindControl<QProgressBar>(&run.dialog, CProgressDlg::IdOverallBar);
        // The overall bar reports its raw position, 1, not the percentage.
        QCOMPARE(QAccessible::queryAccessibleInterface(overall)->valueInterface()->currentValue().toInt(), 1);
        QCOMPARE(QAccessible::queryAccessibleInterface(status)->text(QAccessible::Description),
                 QStringLiteral("The file being looked at"));
        QCOMPARE(QAccessible::queryAccessibleInterface(percent)->text(QAccessible::Description),
                 QStringLiteral("Overall progress"));

        // Once shown, the file bar has a fixed name and reports its position.
        run.dialog.ShowFileBar(0, 100);
        run.dialog.SetFileBarPosition(30);
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(fileBar);
        QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("Current file"));
        QCOMPARE(bar->valueInterface()->currentValue().toInt(), 30);
    }
};

} // namespace svo

SVO_GUI_TEST_MAIN(svo::ProgressDlgTest)
#include "ProgressDlgTest.moc"
