#pragma once

// Dialogs are laid out in dialog units, as their tables give them: an x unit
// is a quarter of the font's average character width, a y unit an eighth of
// its height. Converting with the dialog's own font keeps the proportions at
// any font size. Controls carry their numeric id as object name, so code and
// tests find them by id.

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

class QDialog;
class QFrame;
class QLabel;

namespace svo {

void SetControlId(QWidget* control, int id);
// The id of a control, or 0 when it has none.
[[nodiscard]] int ControlId(const QWidget* control);

template <class T = QWidget>
[[nodiscard]] T* FindControl(const QWidget* parent, int id) {
    return parent->findChild<T*>(QString::number(id));
}

class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& font);

    [[nodiscard]] int X(int units) const;
    [[nodiscard]] int Y(int units) const;
    [[nodiscard]] QRect Rect(int x, int y, int width, int height) const;

private:
    int m_nBaseX;
    int m_nBaseY;
};

// Places the controls of one fixed-size dialog.
class CDialogLayout {
public:
    explicit CDialogLayout(QDialog* dialog);

    [[nodiscard]] const CDialogUnits& Units() const { return m_units; }

    // Makes the dialog a fixed size of that many dialog units.
    void FixSize(int width, int height);

    // Places a control; ids of 0 are not set. A control is never made
    // narrower than its text needs, so nothing is clipped at larger fonts.
    // Tab visits the controls in the order they are placed, whatever the
    // order they were made in: place them in the order the layout reads.
    template <class T>
    T* Place(T* control, int id, int x, int y, int width, int height) {
        PlaceWidget(control, id, x, y, width, height);
        return control;
    }

    // A label; with a buddy, the buddy takes the label's text (without the
    // mnemonic mark) as its accessible name.
    QLabel* Label(const QString& text, int x, int y, int width, int height, QWidget* buddy = nullptr);
    // An etched line (horizontal when wider than high).
    QFrame* EtchedLine(int x, int y, int width, int height);

private:
    void PlaceWidget(QWidget* control, int id, int x, int y, int width, int height);

    QDialog* m_pDialog;
    CDialogUnits m_units;
    QWidget* m_pLastTabStop = nullptr;
};

} // namespace svo
