/*
 * Drives the internet-connection options dialog through real mouse clicks and key presses, then
 * checks what the dialog shows, enables and stores. Each test builds a Settings fixture that loads
 * a CWebSettings record with SetValues, shows the dialog and waits for it to be exposed, then
 * works the controls by id. Results are read back through Values(), result(), control enablement
 * and any warning box. Warnings are captured by test::AnswerNextBox, which is armed before the
 * click that may raise one. ManualProxy is the baseline record that most tests start from and
 * compare against.
 */
#include "ui/WebCheckUpdateOpt.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "GuiHelpers.h"
#include "ui/DialogLayout.h"

namespace svo {

using Dlg = CCMNWebCheckUpdateOpt;

// Qt's test runner calls each private slot as a test, and a slot ending in _data supplies the rows
// for the slot of the same name.
class WebCheckUpdateOptTest : public QObject {
    Q_OBJECT

private:
    // The dialog opened on values, as the about box opens it.
    struct Settings {
        // Each test builds its own fixture, so every test starts with a fresh dialog that no
        // earlier test has touched.
        Dlg dialog;
        // Values are set before show, so the first exposed frame already reflects them. The
        // exposure wait makes geometry and click positions meaningful. A failed wait only warns,
        // so the test goes on and fails at its own checks.
        explicit Settings(const CWebSettings& values) {
            dialog.SetValues(values);
            dialog.show();
            if (!QTest::qWaitForWindowExposed(&dialog)) {
                qWarning("dialog not exposed");
            }
        }
        // The default type QWidget lets geometry and enablement checks omit the template argument,
        // while text checks name the concrete control type.
        template <class T = QWidget>
        [[nodiscard]] T* Control(int id) const {
            return FindControl<T>(&dialog, id);
        }
        // The control is dereferenced without a null check, so an id that FindControl cannot
        // resolve ends the test run rather than failing one check.
        [[nodiscard]] bool Enabled(int id) const { return Control(id)->isEnabled(); }
        // On the box or the circle: a check box is wider than its text, and
        // only the text and the box take clicks.
        void Click(int id) const {
            // The click lands 6 px from the left edge at half the height, for example (6, 10) on a
            // 20 px control, which stays on the box or circle whatever the control's width.
            QWidget* control = Control(id);
            QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(6, control->height() / 2));
        }
        // Selecting everything and then pressing Delete clears the old text, so the typed text
        // replaces it. An empty QString leaves the field empty, which the "empty" row relies on.
        void Type(int id, const QString& text) const {
            auto* edit = Control<QLineEdit>(id);
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, text);
        }
        // Clicks the control; the warning that comes (if any) is answered and returned.
        [[nodiscard]] std::shared_ptr<test::SeenBox> ClickAndAnswer(int id) const {
            // The answer is armed before the click because the warning may open during the click
            // itself. The returned record is checked afterwards, often inside QTRY, to see whether
            // a box came and what it said.
            auto box = test::AnswerNextBox(QMessageBox::Ok);
            Click(id);
            return box;
        }
    };

    // Manual proxy with authentication and a 90-day schedule turns every control on. Tests compare
    // Values() against this record and against the 90u interval, so a change here changes their
    // expectations.
    static CWebSettings ManualProxy() {
        CWebSettings values;
        values.m_nConnectionType = ConnectionManualProxy;
        values.m_strProxyAddress = "proxy.lan";
        values.m_strProxyPort = "3128";
        values.m_bUseAuthentication = 1;
        values.m_strLogin = "ann";
        values.m_strPassword = "secret";
        values.m_bScheduleUpdates = 1;
        values.m_nUpdateIntervalDays = 90;
        return values;
    }

    // These controls are enabled only in manual-proxy mode, and the authentication check box is
    // among them.
    static constexpr int kProxyControls[] = {Dlg::IdProxyAddress, Dlg::IdProxyPort, Dlg::IdUseAuthentication};
    // The login fields need both manual-proxy mode and authentication ticked.
    static constexpr int kLoginControls[] = {Dlg::IdLogin, Dlg::IdPassword};

private slots:
    // Checks that each field of the record reaches its control, along with the labels, the masked
    // password, the default OK button, the accessible names and the relative placement of
    // controls.
    void valuesShowInTheLayout() {
        Settings settings(ManualProxy());
        QCOMPARE(settings.dialog.windowTitle(), QStringLiteral("Internet Connection Properties"));
        QVERIFY(settings.Control<QRadioButton>(Dlg::IdManualProxy)->isChecked());
        QCOMPARE(settings.Control<QRadioButton>(Dlg::IdSystemProxy)->text(),
                 QStringLiteral("&Use the system proxy settings"));
        QCOMPARE(settings.Control<QCheckBox>(Dlg::IdScheduleUpdates)->text(),
                 QStringLiteral("Schedule updates check"));
        QCOMPARE(settings.Control<QLineEdit>(Dlg::IdProxyAddress)->text(), QStringLiteral("proxy.lan"));
        QCOMPARE(settings.Control<QLineEdit>(Dlg::IdProxyPort)->text(), QStringLiteral("3128"));
        QVERIFY(settings.Control<QCheckBox>(Dlg::IdUseAuthentication)->isChecked());
        QCOMPARE(settings.Control<QLineEdit>(Dlg::IdLogin)->text(), QStringLiteral("ann"));
        auto* password = settings.Control<QLineEdit>(Dlg::IdPassword);
        QCOMPARE(password->text(), QStringLiteral("secret"));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QVERIFY(settings.Control<QCheckBox>(Dlg::IdScheduleUpdates)->isChecked());
        QCOMPARE(settings.Control<QLineEdit>(Dlg::IdInterval)->text(), QStringLiteral("90"));
        QVERIFY(settings.Control<QPushButton>(Dlg::IdOk)->isDefault());
        QCOMPARE(settings.Control(Dlg::IdProxyAddress)->accessibleName(), QStringLiteral("Address"));
        QCOMPARE(settings.Control(Dlg::IdPassword)->accessibleName(), QStringLiteral("Password"));
        QCOMPARE(settings.Control(Dlg::IdInterval)->accessibleName(), QStringLiteral("Check updates every "));
        // The fields lie in the order of the table, each below or beside the last.
        QVERIFY(settings.Control(Dlg::IdDirect)->y() < settings.Control(Dlg::IdSystemProxy)->y());
        QVERIFY(settings.Control(Dlg::IdProxyAddress)->x() < settings.Control(Dlg::IdProxyPort)->x());
        QVERIFY(settings.Control(Dlg::IdPassword)->y() < settings.Control(Dlg::IdScheduleUpdates)->y());
        // The interval field's bottom edge must lie above the OK button's top edge.
        QVERIFY(settings.Control(Dlg::IdInterval)->geometry().bottom() < settings.Control(Dlg::IdOk)->y());
    }

    // The mode column feeds m_nConnectionType, where 0, 1 and 2 select direct, system and manual.
    // The proxy and login columns give the expected enablement.
    void enableRulesAtOpening_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("authentication");
        QTest::addColumn<int>("schedule");
        QTest::addColumn<bool>("proxy");
        QTest::addColumn<bool>("login");
        QTest::addColumn<int>("checkedRadio");
        // Authentication is on here, yet the login fields stay disabled, because they also need
        // manual mode.
        QTest::newRow("direct") << 0 << 1 << 0 << false << false << int(Dlg::IdDirect);
        QTest::newRow("system settings") << 1 << 1 << 1 << false << false << int(Dlg::IdSystemProxy);
        QTest::newRow("manual, no login") << 2 << 0 << 1 << true << false << int(Dlg::IdManualProxy);
        QTest::newRow("manual with login") << 2 << 1 << 0 << true << true << int(Dlg::IdManualProxy);
        // An out-of-range mode such as 9 is shown as system settings, with the proxy fields
        // disabled.
        QTest::newRow("damaged mode: system settings")
            << 9 << 1 << 0 << false << false << int(Dlg::IdSystemProxy);
    }
    void enableRulesAtOpening() {
        QFETCH(int, mode);
        QFETCH(int, authentication);
        QFETCH(int, schedule);
        QFETCH(bool, proxy);
        QFETCH(bool, login);
        QFETCH(int, checkedRadio);
        // Fields that a row does not vary keep the ManualProxy values.
        CWebSettings values = ManualProxy();
        values.m_nConnectionType = mode;
        values.m_bUseAuthentication = authentication;
        values.m_bScheduleUpdates = schedule;
        Settings settings(values);
        for (const int id : kProxyControls) {
            QCOMPARE(settings.Enabled(id), proxy);
        }
        for (const int id : kLoginControls) {
            QCOMPARE(settings.Enabled(id), login);
        }
        // Interval enablement follows only the schedule flag, whatever the connection mode.
        QCOMPARE(settings.Enabled(Dlg::IdInterval), schedule != 0);
        QVERIFY(settings.Control<QRadioButton>(checkedRadio)->isChecked());
    }

    // Each click applies the enable rules at once, with no OK needed.
    void clicksApplyTheRulesAtOnce() {
        Settings settings(ManualProxy());
        settings.Click(Dlg::IdUseAuthentication);
        for (const int id : kLoginControls) {
            QVERIFY(!settings.Enabled(id));
        }
        // Unticking authentication leaves the address field enabled, since it follows only the
        // mode.
        QVERIFY(settings.Enabled(Dlg::IdProxyAddress));
        settings.Click(Dlg::IdUseAuthentication);
        QVERIFY(settings.Enabled(Dlg::IdLogin));

        settings.Click(Dlg::IdScheduleUpdates);
        QVERIFY(!settings.Enabled(Dlg::IdInterval));
        settings.Click(Dlg::IdScheduleUpdates);
        QVERIFY(settings.Enabled(Dlg::IdInterval));

        settings.Click(Dlg::IdSystemProxy);
        for (const int id : {Dlg::IdProxyAddress, Dlg::IdProxyPort, Dlg::IdUseAuthentication, Dlg::IdLogin,
                             Dlg::IdPassword}) {
            QVERIFY(!settings.Enabled(id));
        }
        // Going back to manual re-enables the password field, because the authentication box is
        // still ticked from the clicks above.
        settings.Click(Dlg::IdManualProxy);
        QVERIFY(settings.Enabled(Dlg::IdPassword));
    }

    // Switching to a direct connection only disables the proxy fields; OK
    // stores them as they are, a port that is no number included.
    void disabledValuesAreKeptAndStored() {
        Settings settings(ManualProxy());
        // "80a" is not a number, yet OK below accepts it with no warning.
        settings.Type(Dlg::IdProxyPort, QStringLiteral("80a"));
        settings.Click(Dlg::IdDirect);
        const auto box = settings.ClickAndAnswer(Dlg::IdOk);
        // QTRY polls until the condition holds or the timeout ends, because the dialog may close
        // after the click returns.
        QTRY_VERIFY(!settings.dialog.isVisible());
        QVERIFY(!box->seen);
        QCOMPARE(settings.dialog.result(), int(QDialog::Accepted));
        CWebSettings expected = ManualProxy();
        expected.m_nConnectionType = ConnectionDirect;
        expected.m_strProxyPort = "80a";
        // Only the mode and the typed port differ from the baseline, so the disabled proxy and
        // login fields keep and store their values.
        QVERIFY(settings.dialog.Values() == expected);
    }

    // Integers outside 1..365 get the range message. Letters, a minus sign or an empty field get
    // the positive-integer message instead, so "-3" is not reported as out of range.
    void okRefusesABadInterval_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        const QString range = QStringLiteral("Enter an integer between 1 and 365.");
        const QString positive = QStringLiteral("Enter a positive integer.");
        QTest::newRow("366") << QStringLiteral("366") << range;
        QTest::newRow("0") << QStringLiteral("0") << range;
        QTest::newRow("letters") << QStringLiteral("ten") << positive;
        QTest::newRow("negative") << QStringLiteral("-3") << positive;
        QTest::newRow("empty") << QString() << positive;
    }
    // After a refused OK, the dialog stays open, focus moves to the interval field and the stored
    // interval stays at its old 90. Typing 365 then shows that the upper bound itself is accepted.
    void okRefusesABadInterval() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        Settings settings(ManualProxy());
        settings.Type(Dlg::IdInterval, typed);
        const auto box = settings.ClickAndAnswer(Dlg::IdOk);
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->text, message);
        QCOMPARE(box->icon, QMessageBox::Warning);
        QVERIFY(settings.dialog.isVisible());
        QCOMPARE(settings.dialog.focusWidget(), settings.Control(Dlg::IdInterval));
        QCOMPARE(settings.dialog.Values().m_nUpdateIntervalDays, 90u);

        settings.Type(Dlg::IdInterval, QStringLiteral("365"));
        const auto none = settings.ClickAndAnswer(Dlg::IdOk);
        QTRY_VERIFY(!settings.dialog.isVisible());
        QVERIFY(!none->seen);
        QCOMPARE(settings.dialog.Values().m_nUpdateIntervalDays, 365u);
    }

    // The interval is checked even when the schedule is off.
    void okRefusesABadIntervalWithTheScheduleOff() {
        Settings settings(ManualProxy());
        // With "0" typed, unticking the schedule already raises the range warning, because a click
        // reads the controls. The interval field is still disabled afterwards.
        settings.Type(Dlg::IdInterval, QStringLiteral("0"));
        const auto onUntick = settings.ClickAndAnswer(Dlg::IdScheduleUpdates);
        QTRY_VERIFY(onUntick->seen);
        QVERIFY(!settings.Enabled(Dlg::IdInterval));
        const auto onOk = settings.ClickAndAnswer(Dlg::IdOk);
        QTRY_VERIFY(onOk->seen);
        QCOMPARE(onOk->text, QStringLiteral("Enter an integer between 1 and 365."));
        QVERIFY(settings.dialog.isVisible());
    }

    // A click reads the controls too: the bad interval is reported, keeps its
    // old value, and the rules follow the other values just read.
    void clickReportsABadIntervalAndAppliesTheRules() {
        // The test starts in direct mode, so the proxy fields begin disabled and the click on
        // manual must turn them on.
        CWebSettings values = ManualProxy();
        values.m_nConnectionType = ConnectionDirect;
        Settings settings(values);
        settings.Type(Dlg::IdInterval, QStringLiteral("x"));
        const auto box = settings.ClickAndAnswer(Dlg::IdManualProxy);
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->text, QStringLiteral("Enter a positive integer."));
        QVERIFY(settings.Enabled(Dlg::IdProxyAddress));
        QVERIFY(settings.Enabled(Dlg::IdLogin));
        // The mode read by the click is stored at once, while the bad interval keeps its old 90
        // and the typed "x" stays in the field.
        QCOMPARE(settings.dialog.Values().m_nConnectionType, int(ConnectionManualProxy));
        QCOMPARE(settings.dialog.Values().m_nUpdateIntervalDays, 90u);
        QCOMPARE(settings.Control<QLineEdit>(Dlg::IdInterval)->text(), QStringLiteral("x"));
    }

    // Values read by clicks are not committed: Cancel rejects the dialog and Values() still equals
    // the record that came in.
    void cancelKeepsTheValuesThatCameIn() {
        Settings settings(ManualProxy());
        settings.Type(Dlg::IdLogin, QStringLiteral("bob"));
        settings.Click(Dlg::IdDirect); // reads the controls
        settings.Click(Dlg::IdCancel);
        QTRY_VERIFY(!settings.dialog.isVisible());
        QCOMPARE(settings.dialog.result(), int(QDialog::Rejected));
        QVERIFY(settings.dialog.Values() == ManualProxy());
    }
};

} // namespace svo

// The test class is declared in this source file, so its moc output is included below for the
// Q_OBJECT slots to build.
SVO_GUI_TEST_MAIN(svo::WebCheckUpdateOptTest)
#include "WebCheckUpdateOptTest.moc"
