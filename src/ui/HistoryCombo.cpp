/*
 * An editable folder combo whose entries form a most-recent-first history and that records its
 * field's last cursor or selection. PushEntry is the one place entries are added: it trims, puts
 * the text on top, drops a case-insensitive duplicate and cuts to the limit; RememberCurrentText
 * and SaveHistoryText go through it. LoadHistoryText and SaveHistoryText turn the list into and
 * out of one separated text. An event filter on the combo and its line edit updates the saved
 * selection before each key or mouse event.
 */
#include "ui/HistoryCombo.h"

#include <algorithm>

#include <QEvent>
#include <QLineEdit>

#include "ui/QtText.h"

namespace svo {

namespace {

// Key, mouse and input-method events, the ones through which the user can move the cursor or
// change the selection in the field.
bool IsInputEvent(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return true;
    default:
        return false;
    }
}

// Strips only plain spaces at both ends, so tabs or line breaks stay; "  a b  " gives "a b", and
// an all-space text gives "".
QString TrimmedSpaces(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' ')) {
        ++first;
    }
    while (last > first && text.at(last - 1) == QLatin1Char(' ')) {
        --last;
    }
    return text.mid(first, last - first);
}

} // namespace

CHistoryCombo::CHistoryCombo(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // Entries come from PushEntry only; Enter in the field adds nothing.
    setInsertPolicy(QComboBox::NoInsert);
    // Qt's own duplicate check stays off; PushEntry removes equal entries itself, ignoring case.
    setDuplicatesEnabled(true);
    // A plain field: no completion that would add text the user did not type.
    setCompleter(nullptr);
    // Folders are long: the field scrolls instead of growing the combo.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    // Both filters are needed, because key and mouse events go to the line edit rather than to the
    // combo.
    installEventFilter(this);
    lineEdit()->installEventFilter(this);
}

void CHistoryCombo::SetHistoryLimit(int n) {
    m_nHistoryLimit = n;
    // A negative limit trims like 0 and empties the list, but the value is stored as given.
    while (count() > std::max(n, 0)) {
        removeItem(count() - 1);
    }
}

void CHistoryCombo::LoadHistoryText(const QString& text, const QString* current, const QString& separator) {
    if (text.isEmpty()) {
        return;
    }
    clear();
    // Each character of the separator splits on its own, so with the default "a\r\n\r\nb" gives
    // the two entries "a" and "b".
    const QString delimiters = separator.isEmpty() ? kHistorySeparator : separator;
    QString piece;
    for (const QChar ch : text) {
        if (delimiters.contains(ch)) {
            if (!piece.isEmpty()) {
                addItem(piece);
                piece.clear();
            }
        } else {
            piece += ch;
        }
    }
    if (!piece.isEmpty()) {
        addItem(piece);
    }
    if (current == nullptr) {
        return;
    }
    for (int i = 0; i < count(); ++i) {
        if (EqualsNoCase(itemText(i), *current)) {
            setCurrentIndex(i);
            return;
        }
    }
    // No matching entry: nothing is selected and the text stands in the field.
    setCurrentIndex(-1);
    setEditText(*current);
}

QString CHistoryCombo::SaveHistoryText(QString& history, bool addCurrent, const QString& separator) {
    // Read before the push, because PushEntry replaces the field's text with its trimmed form.
    const QString current = currentText();
    if (addCurrent) {
        RememberCurrentText(true);
    }
    const QString joint = separator.isEmpty() ? kHistorySeparator : separator;
    history.clear();
    for (int i = 0; i < count(); ++i) {
        if (!history.isEmpty()) {
            history += joint;
        }
        history += itemText(i);
    }
    return current;
}

int CHistoryCombo::PushEntry(const QString& text) {
    const QString entry = TrimmedSpaces(text);
    insertItem(0, entry);
    // Starts at 1 to skip the entry just inserted, and stops after the first match.
    for (int i = 1; i < count(); ++i) {
        if (EqualsNoCase(itemText(i), entry)) {
            removeItem(i);
            break;
        }
    }
    // At least one entry always stays; with limit 20 and 21 entries, index 20 goes, and with limit
    // 0 everything after index 0 goes.
    while (count() > std::max(m_nHistoryLimit, 1)) {
        removeItem(m_nHistoryLimit > 0 ? m_nHistoryLimit : 1);
    }
    setCurrentIndex(0);
    setEditText(entry);
    return 0;
}

void CHistoryCombo::RememberCurrentText(bool onlyIfNotEmpty) {
    const QString text = currentText();
    if (onlyIfNotEmpty && text.isEmpty()) {
        return;
    }
    PushEntry(text);
}

QStringList CHistoryCombo::Entries() const {
    QStringList entries;
    for (int i = 0; i < count(); ++i) {
        entries << itemText(i);
    }
    return entries;
}

// The base result is returned, so the event is recorded but never swallowed; the saved selection
// is the one left by the previous input.
bool CHistoryCombo::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == this || watched == lineEdit()) && IsInputEvent(event->type())) {
        RememberSelection();
    }
    return QComboBox::eventFilter(watched, event);
}

void CHistoryCombo::RememberSelection() {
    const QLineEdit* edit = lineEdit();
    if (edit == nullptr) {
        return;
    }
    if (edit->hasSelectedText()) {
        m_savedSelection = {edit->selectionStart(), edit->selectionEnd()};
    } else {
        m_savedSelection = {edit->cursorPosition(), edit->cursorPosition()};
    }
}

} // namespace svo
