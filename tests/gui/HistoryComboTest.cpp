/*
 * Checks the history combo box: how pushes order, trim and de-duplicate entries under a size
 * limit, how a history text is split on load and joined on save, and how the edit field and its
 * remembered selection react to real keys and clicks. Each slot builds its own combo, so no state
 * passes between tests. The data-driven slots pair a _data table with QFETCH. Most histories are
 * Numbered lists joined with kHistorySeparator.
 */
#include "ui/HistoryCombo.h"

#include <QLineEdit>
#include <QTest>

#include "GuiHelpers.h"

namespace svo {

class HistoryComboTest : public QObject {
    Q_OBJECT

private:
    // Gives "/folder0" to "/folder<count-1>" in that order.
    static QStringList Numbered(int count) {
        QStringList entries;
        for (int i = 0; i < count; ++i) {
            entries << QStringLiteral("/folder%1").arg(i);
        }
        return entries;
    }

private slots:
    // With no limit set, 20 loaded entries plus a push keep 20. "/new" goes to index 0, the others
    // shift down and "/folder19" falls off, leaving "/folder18" last. PushEntry returns the new
    // entry's index.
    void pushKeepsTheNewestUpToTheLimit() {
        CHistoryCombo combo;
        combo.LoadHistoryText(Numbered(20).join(kHistorySeparator));
        QCOMPARE(combo.PushEntry(QStringLiteral("/new")), 0);
        QCOMPARE(combo.count(), 20);
        QCOMPARE(combo.itemText(0), QStringLiteral("/new"));
        QCOMPARE(combo.itemText(19), QStringLiteral("/folder18"));
        QCOMPARE(combo.currentText(), QStringLiteral("/new"));
    }

    // The pushed text is trimmed, and the older entry at index 5 that differs only in case is
    // dropped, so the count stays 8. "/folder0" to "/folder4" move to indexes 1 to 5, and
    // "/folder6" keeps index 6.
    void pushTrimsAndDropsOneOlderDuplicateIgnoringCase() {
        CHistoryCombo combo;
        QStringList entries = Numbered(8);
        entries[5] = QStringLiteral("/home/ann/music");
        combo.LoadHistoryText(entries.join(kHistorySeparator));
        combo.PushEntry(QStringLiteral(" /home/ann/Music "));
        QCOMPARE(combo.count(), 8);
        QCOMPARE(combo.itemText(0), QStringLiteral("/home/ann/Music"));
        QVERIFY(!combo.Entries().contains(QStringLiteral("/home/ann/music")));
        QCOMPARE(combo.itemText(6), QStringLiteral("/folder6"));
    }

    // Only the first older match, "/a", is dropped; "/A" stays even though it also matches when
    // case is ignored.
    void onlyOneOlderDuplicateGoes() {
        CHistoryCombo combo;
        combo.LoadHistoryText(QStringLiteral("/a\r\n/b\r\n/A"));
        combo.PushEntry(QStringLiteral("/a"));
        QCOMPARE(combo.Entries(), (QStringList{"/a", "/b", "/A"}));
    }

    // Loading keeps all 25 entries beyond the limit of 20; only the push cuts, leaving "/new" plus
    // "/folder0" to "/folder18".
    void loadTakesEverythingAndTheNextPushCuts() {
        CHistoryCombo combo;
        combo.SetHistoryLimit(20);
        combo.LoadHistoryText(Numbered(25).join(kHistorySeparator));
        QCOMPARE(combo.count(), 25);
        combo.PushEntry(QStringLiteral("/new"));
        QCOMPARE(combo.count(), 20);
        QCOMPARE(combo.itemText(19), QStringLiteral("/folder18"));
    }

    // Lowering the limit drops the oldest entries from the end at once, keeping the first four.
    void setLimitCutsAtOnce() {
        CHistoryCombo combo;
        combo.LoadHistoryText(Numbered(10).join(kHistorySeparator));
        combo.SetHistoryLimit(4);
        QCOMPARE(combo.Entries(), Numbered(4));
    }

    // Each character of the separator splits on its own, empty pieces are dropped, pieces are not
    // trimmed, and an empty separator falls back to line breaks.
    void loadSplitsAtEverySeparatorCharacter_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("empty lines give no entries") << "A\r\n\r\nB"
                                                     << "\r\n"
                                                     << QStringList{"A", "B"};
        QTest::newRow("a lone line feed splits") << "A\nB\rC"
                                                 << "\r\n"
                                                 << QStringList{"A", "B", "C"};
        QTest::newRow("leading and trailing separators") << "\r\nA\r\n"
                                                         << "\r\n"
                                                         << QStringList{"A"};
        QTest::newRow("pieces keep their spaces") << " A \r\nA"
                                                  << "\r\n"
                                                  << QStringList{" A ", "A"};
        QTest::newRow("empty separator means line breaks") << "A\r\nB"
                                                           << "" << QStringList{"A", "B"};
        QTest::newRow("own separator") << "A;B|C"
                                       << ";|" << QStringList{"A", "B", "C"};
    }
    void loadSplitsAtEverySeparatorCharacter() {
        QFETCH(QString, text);
        QFETCH(QString, separator);
        QFETCH(QStringList, entries);
        CHistoryCombo combo;
        // No current entry is passed, so only the list is checked.
        combo.LoadHistoryText(text, nullptr, separator);
        QCOMPARE(combo.Entries(), entries);
    }

    // An empty text leaves the loaded entries in place instead of clearing them.
    void loadingNothingKeepsTheList() {
        CHistoryCombo combo;
        combo.LoadHistoryText(QStringLiteral("/a\r\n/b"));
        combo.LoadHistoryText(QString());
        QCOMPARE(combo.Entries(), (QStringList{"/a", "/b"}));
    }

    // The current text is matched without case, so "/B" selects "/b" at index 1. A current text
    // that is not in the list goes into the field with no item selected, and it is not added.
    void loadSelectsCurrentOrPutsItIntoTheField() {
        CHistoryCombo combo;
        const QString known = QStringLiteral("/B");
        combo.LoadHistoryText(QStringLiteral("/a\r\n/b"), &known);
        QCOMPARE(combo.currentIndex(), 1);
        QCOMPARE(combo.currentText(), QStringLiteral("/b"));
        const QString unknown = QStringLiteral("/c");
        combo.LoadHistoryText(QStringLiteral("/a\r\n/b"), &unknown);
        QCOMPARE(combo.currentIndex(), -1);
        QCOMPARE(combo.currentText(), QStringLiteral("/c"));
        QCOMPARE(combo.count(), 2);
    }

    // Each push puts its entry first, so pushes "/b" then "/a" save as "/a\r\n/b". A pushed empty
    // entry adds nothing to the text, not even a separator.
    void saveJoinsWithoutStraySeparators_data() {
        QTest::addColumn<QStringList>("pushes");
        QTest::addColumn<QString>("history");
        QTest::newRow("empty list") << QStringList{} << "";
        QTest::newRow("first entry empty") << QStringList{"/b", "/a", ""} << "/a\r\n/b";
        QTest::newRow("two entries") << QStringList{"/b", "/a"} << "/a\r\n/b";
    }
    void saveJoinsWithoutStraySeparators() {
        QFETCH(QStringList, pushes);
        QFETCH(QString, history);
        CHistoryCombo combo;
        for (const QString& entry : pushes) {
            combo.PushEntry(entry);
        }
        // Starts non-empty, to prove that the text is replaced rather than appended to.
        QString saved = QStringLiteral("old");
        // With false, the field is not pushed before saving.
        combo.SaveHistoryText(saved, false);
        QCOMPARE(saved, history);
    }

    // With true, the field is pushed trimmed before the join, here with ";" as separator, while
    // the return value keeps the field's text untrimmed.
    void saveAddsTheFieldAndReturnsItAsItWas() {
        CHistoryCombo combo;
        combo.PushEntry(QStringLiteral("/a"));
        combo.setEditText(QStringLiteral(" /typed "));
        QString saved;
        QCOMPARE(combo.SaveHistoryText(saved, true, QStringLiteral(";")), QStringLiteral(" /typed "));
        QCOMPARE(saved, QStringLiteral("/typed;/a"));
    }

    // Spaces trim to an empty entry, which is pushed into the list but left out of the saved text.
    void fieldOfSpacesIsPushedAsEmptyEntry() {
        CHistoryCombo combo;
        combo.PushEntry(QStringLiteral("/a"));
        combo.setEditText(QStringLiteral("   "));
        QString saved;
        combo.SaveHistoryText(saved, true);
        QCOMPARE(combo.Entries(), (QStringList{"", "/a"}));
        QCOMPARE(saved, QStringLiteral("/a"));
    }

    // A field that is empty from the start is not pushed at all.
    void emptyFieldIsNotPushed() {
        CHistoryCombo combo;
        combo.PushEntry(QStringLiteral("/a"));
        combo.setEditText(QString());
        QString saved;
        combo.SaveHistoryText(saved, true);
        QCOMPARE(combo.Entries(), (QStringList{"/a"}));
    }

    // Return in the field must not insert the typed text, as an editable QComboBox's default
    // insert policy would; the text stays only in the field.
    void enterInTheFieldAddsNoEntry() {
        CHistoryCombo combo;
        combo.show();
        QTest::keyClicks(combo.lineEdit(), QStringLiteral("/typed"));
        QTest::keyClick(combo.lineEdit(), Qt::Key_Return);
        QCOMPARE(combo.count(), 0);
        QCOMPARE(combo.currentText(), QStringLiteral("/typed"));
    }

    // SavedEditSelection holds the start and end of the field's selection as the user left it, and
    // it is {0, 0} before any input.
    void selectionIsRememberedFromKeysAndMouse() {
        CHistoryCombo combo;
        combo.resize(300, combo.sizeHint().height());
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));
        QCOMPARE(combo.SavedEditSelection(), (EditSelection{0, 0}));
        QLineEdit* edit = combo.lineEdit();
        QTest::keyClicks(edit, QStringLiteral("/photos/"));
        // Eight typed characters leave the cursor at 8. Left moves it to 7, and Shift+Home then
        // selects from 0 to 7.
        QCOMPARE(combo.SavedEditSelection(), (EditSelection{8, 8}));
        QTest::keyClick(edit, Qt::Key_Left);
        QCOMPARE(combo.SavedEditSelection(), (EditSelection{7, 7}));
        QTest::keyClick(edit, Qt::Key_Home, Qt::ShiftModifier);
        QCOMPARE(combo.SavedEditSelection(), (EditSelection{0, 7}));
        // A click puts the cursor at the clicked place; remembered on release.
        edit->setCursorPosition(3);
        // The screen place of position 3 is measured first; moving the cursor to 8 afterwards
        // means only the click can bring it back to 3.
        const QRect cursor = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        edit->setCursorPosition(8);
        QTest::mouseClick(edit, Qt::LeftButton, {}, cursor.center());
        QCOMPARE(combo.SavedEditSelection(), (EditSelection{3, 3}));
        // Changes made by the program are not input: the memory stays.
        combo.setEditText(QStringLiteral("/elsewhere/entirely"));
        QCOMPARE(combo.SavedEditSelection(), (EditSelection{3, 3}));
    }
};

} // namespace svo

// Runs the slots in the throwaway home set up by GuiHelpers.
SVO_GUI_TEST_MAIN(svo::HistoryComboTest)
#include "HistoryComboTest.moc"
