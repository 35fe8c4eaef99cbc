#pragma once

// An editable combo that remembers the folders typed or chosen in it, most
// recent first (entry 0). The list travels as one text with the entries
// joined by a separator. It also remembers where the user last put the
// cursor or selection in its field, so a tag can be inserted there later
// even after the focus moved elsewhere.

#include <QComboBox>

namespace svo {

struct EditSelection {
    int start = 0;
    int end = 0;
    bool operator==(const EditSelection&) const = default;
};

inline const QString kHistorySeparator = QStringLiteral("\r\n");

class CHistoryCombo : public QComboBox {
    Q_OBJECT
public:
    // The list keeps the order of use; it is never sorted.
    explicit CHistoryCombo(QWidget* parent = nullptr);

    // Keeps at most n entries; cuts the list at once when it is longer.
    void SetHistoryLimit(int n);
    [[nodiscard]] int HistoryLimit() const { return m_nHistoryLimit; }

    // Replaces the list by the pieces of the text (unless the text is empty):
    // every character of the separator delimits, runs of delimiters give no
    // empty entries; pieces are taken as they are, limit not applied. With a
    // current text, selects its entry (equal without regard to case) or
    // puts it into the field when the list has none.
    void LoadHistoryText(const QString& text, const QString* current = nullptr,
                         const QString& separator = kHistorySeparator);
    // Writes the entries, joined by the separator, into history; with
    // addCurrent the field's text is pushed first (unless empty). Returns
    // the field's text as it was.
    QString SaveHistoryText(QString& history, bool addCurrent, const QString& separator = kHistorySeparator);
    // Puts the trimmed text on top, drops one older entry equal to it and
    // the entries past the limit, and selects it. Returns its index, 0.
    int PushEntry(const QString& text);
    // Pushes the field's text; with onlyIfNotEmpty an empty field is not.
    void RememberCurrentText(bool onlyIfNotEmpty);

    // The field's selection (start, end) as last seen while the user typed
    // or clicked in it; (0, 0) before that.
    [[nodiscard]] EditSelection SavedEditSelection() const { return m_savedSelection; }

    [[nodiscard]] QStringList Entries() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RememberSelection();

    int m_nHistoryLimit = 20;
    EditSelection m_savedSelection;
};

} // namespace svo
