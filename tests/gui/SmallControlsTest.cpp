/*
 * Tests a hyperlink label and a tooltip window. Link clicks go through QDesktopServices, whose
 * https and file handlers point at a UrlRecorder for the whole run, so addresses are recorded
 * instead of launched. The recorder is shared between tests and cleared wherever a test counts it.
 * Tip placement is checked as a pure function over screen rectangles, and its timing and mouse
 * tracking on a live window, with MoveMouse moving the pointer.
 */
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "GuiHelpers.h"
#include "ui/DialogLayout.h"
#include "ui/HyperLink.h"
#include "ui/ToolTipCtrl.h"

namespace svo {

// Stands in for the desktop's browser: records what it was asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Every URL the handler received, in order; the recorder itself never clears it.
    QList<QUrl> opened;
public slots:
    // QDesktopServices invokes this by name, so it must stay a slot taking a QUrl.
    void Open(const QUrl& url) { opened << url; }
};

class SmallControlsTest : public QObject {
    Q_OBJECT

private:
    UrlRecorder m_browser;

    // Moves the real cursor and also sends a synthetic move event, so code that reads the cursor
    // position and code that reacts to move events see the same spot.
    static void MoveMouse(QWidget* widget, QPoint pos) {
        QCursor::setPos(widget->mapToGlobal(pos));
        QTest::mouseMove(widget, pos);
    }

private slots:
    // Registered before any test clicks a link, and unregistered in cleanupTestCase so the
    // handlers do not outlive the recorder.
    void initTestCase() {
        for (const char* scheme : {"https", "file"}) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_browser, "Open");
        }
    }
    void cleanupTestCase() {
        for (const char* scheme : {"https", "file"}) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }

    // With an empty target, a click opens nothing and leaves the link unvisited. Instead,
    // ParentNotify carries the id set by SetControlId (1010 here). QTRY_COMPARE allows the signal
    // to come through the event loop.
    void linkWithoutAddressTellsItsParent() {
        QWidget window;
        auto* link = new CHyperLink(QStringLiteral("About Sortivo..."), &window);
        SetControlId(link, 1010);
        link->SetLinkTarget(QString());
        window.show();
        QSignalSpy spy(link, &CHyperLink::ParentNotify);
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 1010);
        QVERIFY(m_browser.opened.isEmpty());
        QVERIFY(!link->IsVisited());
    }

    void linkWithoutTextOrAddressStaysEmpty() {
        CHyperLink link{QString()};
        QVERIFY(link.text().isEmpty());
        QVERIFY(link.LinkTarget().isEmpty());
    }

    // Built with text alone, the link uses that text as its target and its tooltip.
    void textBecomesTheAddress() {
        CHyperLink link(QStringLiteral("https://example.org/"));
        QCOMPARE(link.LinkTarget(), QStringLiteral("https://example.org/"));
        QCOMPARE(link.toolTip(), QStringLiteral("https://example.org/"));
    }

    // Cleared because earlier tests may have added to it. A click opens the target exactly once
    // and switches the text from the unvisited to the visited colour.
    void clickOpensTheAddressAndMarksTheLinkVisited() {
        m_browser.opened.clear();
        QWidget window;
        auto* link = new CHyperLink(QStringLiteral("web page"), &window);
        link->SetLinkTarget(QStringLiteral("https://example.org/sortivo"));
        window.show();
        QCOMPARE(link->TextColour(), QColor(0, 0, 238));
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(m_browser.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/sortivo"))});
        QVERIFY(link->IsVisited());
        QCOMPARE(link->TextColour(), QColor(85, 26, 139));
    }

    // The target names a file never created in a fresh temporary directory. The test answers the
    // warning box, expects its text to end with the file-not-found reason, and expects the link to
    // stay unvisited.
    void failedOpenExplainsWhy() {
        QTemporaryDir dir;
        QWidget window;
        auto* link = new CHyperLink(QStringLiteral("page"), &window);
        link->SetLinkTarget(dir.path() + QStringLiteral("/missing.html"));
        window.show();
        const auto box = test::AnswerNextBox(QMessageBox::Ok);
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->text, QStringLiteral("Unable to open hyperlink:\n\nThe specified file was not found."));
        QCOMPARE(box->icon, QMessageBox::Warning);
        QVERIFY(!link->IsVisited());
    }

    // Each row pairs a code with the text ErrorText gives it; a code without its own text is
    // reported by number, as 99 is.
    void errorTexts_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("out of memory") << 0 << "The operating system is out\nof memory or resources.";
        QTest::newRow("path") << 3 << "The specified path was not found.";
        QTest::newRow("sharing") << 26 << "A sharing violation occurred. ";
        QTest::newRow("no association")
            << 31 << "There is no application associated\nwith the given filename extension.";
        QTest::newRow("library") << 32 << "The specified dynamic-link library was not found.";
        QTest::newRow("unknown") << 99 << "Unknown Error (99) occurred.";
    }
    void errorTexts() {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(CHyperLink::ErrorText(code), text);
    }

    // Hover underlines the link and turns it red. Moving the cursor away with setPos alone,
    // sending no move event, must still end the hover, so QTRY_VERIFY waits for it.
    // Underline::Always keeps the underline once the hover is over.
    void hoverUnderlinesUntilTheMouseLeaves() {
        QWidget window;
        window.resize(300, 100);
        auto* link = new CHyperLink(QStringLiteral("hover me"), &window);
        link->move(10, 10);
        link->FitToText();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        MoveMouse(link, QPoint(3, 3));
        QVERIFY(link->IsHovering());
        QVERIFY(link->font().underline());
        QCOMPARE(link->TextColour(), QColor(255, 0, 0));
        QCursor::setPos(window.mapToGlobal(QPoint(250, 80)));
        QTRY_VERIFY(!link->IsHovering());
        QVERIFY(!link->font().underline());
        link->SetUnderline(CHyperLink::Underline::Always);
        QVERIFY(link->font().underline());
    }

    // FitToText measures with the underlined font, so the width holds when hover adds the
    // underline. It keeps the aligned edge: left alignment keeps x at 100, and right alignment
    // keeps the right edge at 499, the last pixel of 100 + 400.
    void fitsItsTextKeepingTheAlignedEdge() {
        QWidget window;
        auto* link = new CHyperLink(QStringLiteral("(learn more about syntax)"), &window);
        link->setGeometry(100, 20, 400, 40);
        link->FitToText();
        QFont underlined = link->font();
        underlined.setUnderline(true);
        QCOMPARE(link->width(), QFontMetrics(underlined).horizontalAdvance(link->text()));
        QCOMPARE(link->x(), 100);
        link->setAlignment(Qt::AlignRight | Qt::AlignTop);
        link->setGeometry(100, 20, 400, 40);
        link->FitToText();
        QCOMPARE(link->geometry().right(), 499);
    }

    // Worked rows on a 1000x800 screen: a tip goes 20 below the cursor (100 to 120). At x 950 a
    // 200-wide tip would end at 1150, so it moves to 800. A 1200-wide tip cannot fit and starts at
    // 0. At y 770 there is no room below, so the tip sits above the tool at 760 - 40 = 720. With a
    // second screen, the tip stays on the screen holding most of it, or the nearest.
    void tipPlacement_data() {
        QTest::addColumn<QRect>("tip");
        const QRect screen(0, 0, 1000, 800);
        const QRect tool(0, 0, 10, 10);
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QRect>("toolRect");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("below the cursor") << QRect(0, 0, 200, 40) << QPoint(100, 100) << tool
                                          << QList<QRect>{screen} << QRect(100, 120, 200, 40);
        QTest::newRow("kept off the right edge") << QRect(0, 0, 200, 40) << QPoint(950, 100) << tool
                                                 << QList<QRect>{screen} << QRect(800, 120, 200, 40);
        QTest::newRow("wider than the screen keeps the left edge")
            << QRect(0, 0, 1200, 40) << QPoint(300, 100) << tool << QList<QRect>{screen}
            << QRect(0, 120, 1200, 40);
        QTest::newRow("above the tool at the bottom")
            << QRect(0, 0, 200, 40) << QPoint(100, 770) << QRect(90, 760, 50, 30) << QList<QRect>{screen}
            << QRect(100, 720, 200, 40);
        QTest::newRow("second screen holds most of it")
            << QRect(0, 0, 200, 40) << QPoint(1900, 100) << tool
            << QList<QRect>{screen, QRect(1000, 0, 1000, 800)} << QRect(1800, 120, 200, 40);
        QTest::newRow("off every screen takes the nearest")
            << QRect(0, 0, 200, 40) << QPoint(2500, 100) << tool
            << QList<QRect>{screen, QRect(1000, 0, 1000, 800)} << QRect(1800, 120, 200, 40);
    }
    void tipPlacement() {
        QFETCH(QRect, tip);
        QFETCH(QPoint, cursor);
        QFETCH(QRect, toolRect);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, expected);
        // PlaceTip takes a std::vector, so the QList column is copied into one.
        const std::vector<QRect> list(screens.begin(), screens.end());
        QCOMPARE(COXToolTipCtrl::PlaceTip(tip.size(), cursor, toolRect, list), expected);
    }

    // The tip waits half a second, follows the mouse from one control to
    // the next and goes on a key press.
    void tipShowsLateFollowsTheMouseAndHidesOnKeys() {
        QWidget window;
        window.resize(400, 200);
        auto* first = new QPushButton(QStringLiteral("Recycle"), &window);
        first->setGeometry(10, 10, 120, 30);
        auto* second = new QPushButton(QStringLiteral("Shell"), &window);
        second->setGeometry(200, 10, 120, 30);
        COXToolTipCtrl tip(&window);
        tip.SetWrapWidth(300);
        tip.AttachTip(first, QStringLiteral("Allows to restore files later"));
        tip.AttachTip(second, StringId::IDS_SHELL_TOOLTIP);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The timer starts before the mouse moves, so the elapsed time covers the whole show
        // delay. The tool is picked at once, but the tip appears only after kShowDelayMs, at the
        // cursor point shifted down by kCursorGap.
        QElapsedTimer waited;
        waited.start();
        MoveMouse(first, QPoint(5, 5));
        QCOMPARE(tip.CurrentTool(), first);
        QVERIFY(!tip.isVisible());
        QTRY_VERIFY(tip.isVisible());
        QVERIFY(waited.elapsed() >= COXToolTipCtrl::kShowDelayMs);
        QCOMPARE(tip.geometry().topLeft(), first->mapToGlobal(QPoint(5, 5 + COXToolTipCtrl::kCursorGap)));

        // Moving onto another tool hides the tip at once and restarts the delay; that tool's text
        // comes from the string table by id.
        MoveMouse(second, QPoint(5, 5));
        QVERIFY(!tip.isVisible());
        QCOMPARE(
            tip.CurrentText(),
            QStringLiteral("Add/Remove Sortivo to the folder menu of the file managers (Dolphin, Nautilus, "
                           "Nemo, Thunar and others)"));
        QTRY_VERIFY(tip.isVisible());
        // Wrapped at the width, not one long line.
        QVERIFY(tip.width() <= 300 + 5);
        // Taller than two lines, so the text really wrapped.
        QVERIFY(tip.height() > 2 * QFontMetrics(tip.font()).height());

        // A key press on the tool hides the tip, and moving to a spot with no tool clears the
        // current tool.
        QTest::keyClick(second, Qt::Key_Space);
        QVERIFY(!tip.isVisible());

        MoveMouse(&window, QPoint(380, 180));
        QCOMPARE(tip.CurrentTool(), nullptr);
    }

    // A wrap width set after AttachTip still reaches a tool attached with the default, so this tip
    // must stay within 60 pixels plus the same slack.
    void wrapWidthReachesToolsThatKeptTheDefault() {
        QWidget window;
        auto* control = new QWidget(&window);
        COXToolTipCtrl tip(&window);
        tip.AttachTip(control, QStringLiteral("one two three four five six seven eight nine ten"));
        tip.SetWrapWidth(60);
        window.show();
        MoveMouse(control, QPoint(1, 1));
        QTRY_VERIFY(tip.isVisible());
        QVERIFY(tip.width() <= 60 + 5);
    }
};

} // namespace svo

SVO_GUI_TEST_MAIN(svo::SmallControlsTest)
#include "SmallControlsTest.moc"
