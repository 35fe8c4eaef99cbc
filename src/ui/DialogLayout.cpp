/*
 * Converts dialog-template coordinates into pixels and applies them to a dialog's child widgets.
 * CDialogUnits derives per-font base sizes once and scales every coordinate with rounding.
 * CDialogLayout builds one such converter from the dialog's font at construction, so that font
 * must be set before the layout is made. Each placement reparents the widget if needed, tags it
 * with its id, enlarges it according to its kind, and appends it to a tab chain kept across calls
 * on the same layout object.
 */
#include "ui/DialogLayout.h"

#include <algorithm>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace svo {

namespace {

// Room around a push button's text for its bevel.
constexpr int kButtonPadding = 12;

// Example: "Save && &Exit" becomes "Save & Exit". Pairs are parked as a placeholder character,
// single marks are removed, then each pair comes back as one ampersand.
QString WithoutMnemonic(QString text) {
    // "&&" stays a literal ampersand; a single '&' only marks the mnemonic.
    text.replace(QLatin1String("&&"), QChar(0x1));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(0x1), QLatin1Char('&'));
    return text;
}

} // namespace

void SetControlId(QWidget* control, int id) {
    control->setObjectName(QString::number(id));
}

// A name that is empty or not a whole number gives 0.
int ControlId(const QWidget* control) {
    bool ok = false;
    const int id = control->objectName().toInt(&ok);
    return ok ? id : 0;
}

CDialogUnits::CDialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // The average width of the 52 letters, rounded, as dialog templates
    // define their horizontal unit.
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Example: 52 letters measuring 312 px give 312 / 26 = 12, then (12 + 1) / 2 = 6, which is 312
    // / 52 rounded. The max keeps each base at least 1.
    m_nBaseX = std::max(1, (metrics.horizontalAdvance(letters) / 26 + 1) / 2);
    m_nBaseY = std::max(1, metrics.height());
}

int CDialogUnits::X(int units) const {
    // Quarter units rounded to nearest: with a base of 6, X(262) = (1572 + 2) / 4 = 393 px.
    return (units * m_nBaseX + 2) / 4;
}

int CDialogUnits::Y(int units) const {
    // Eighth units rounded to nearest: with a base height of 16, Y(151) = (2416 + 4) / 8 = 302 px.
    return (units * m_nBaseY + 4) / 8;
}

QRect CDialogUnits::Rect(int x, int y, int width, int height) const {
    return {X(x), Y(y), X(width), Y(height)};
}

CDialogLayout::CDialogLayout(QDialog* dialog) : m_pDialog(dialog), m_units(dialog->font()) {}

void CDialogLayout::FixSize(int width, int height) {
    m_pDialog->setFixedSize(m_units.X(width), m_units.Y(height));
}

void CDialogLayout::PlaceWidget(QWidget* control, int id, int x, int y, int width, int height) {
    // Reparented only when needed; an id of 0 keeps whatever name the control already has.
    if (control->parentWidget() != m_pDialog) {
        control->setParent(m_pDialog);
    }
    if (id != 0) {
        SetControlId(control, id);
    }
    QRect rect = m_units.Rect(x, y, width, height);
    const QFontMetrics metrics(control->font());
    if (qobject_cast<QComboBox*>(control) != nullptr) {
        // A template gives a combo the height of its open list; the closed
        // box is as high as its style wants.
        rect.setHeight(control->sizeHint().height());
    } else if (qobject_cast<QLineEdit*>(control) != nullptr) {
        // Line edits keep the template height unless their style needs more.
        rect.setHeight(std::max(rect.height(), control->sizeHint().height()));
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
        if (!button->text().isEmpty()) {
            // Push buttons grow only in width, to their visible text plus kButtonPadding; the
            // template height is kept.
            const int needed = metrics.horizontalAdvance(WithoutMnemonic(button->text())) + kButtonPadding;
            rect.setWidth(std::max(rect.width(), needed));
        }
    } else if (qobject_cast<QAbstractButton*>(control) != nullptr) {
        // Other buttons, such as check and radio boxes, grow in both directions to their size
        // hint.
        rect.setWidth(std::max(rect.width(), control->sizeHint().width()));
        rect.setHeight(std::max(rect.height(), control->sizeHint().height()));
    } else if (auto* label = qobject_cast<QLabel*>(control); label != nullptr && !label->wordWrap()) {
        rect.setWidth(std::max(rect.width(), control->sizeHint().width()));
        rect.setHeight(std::max(rect.height(), metrics.height()));
    }
    control->setGeometry(rect);
    // Only widgets that accept Tab focus join the chain, so plain labels are skipped.
    if ((control->focusPolicy() & Qt::TabFocus) != 0) {
        if (m_pLastTabStop != nullptr) {
            QWidget::setTabOrder(m_pLastTabStop, control);
        }
        m_pLastTabStop = control;
    }
}

QLabel* CDialogLayout::Label(const QString& text, int x, int y, int width, int height, QWidget* buddy) {
    auto* label = new QLabel(text, m_pDialog);
    // Plain text format keeps the given text from being read as markup.
    label->setTextFormat(Qt::PlainText);
    if (buddy != nullptr) {
        label->setBuddy(buddy);
        buddy->setAccessibleName(WithoutMnemonic(text));
    }
    PlaceWidget(label, 0, x, y, width, height);
    return label;
}

QFrame* CDialogLayout::EtchedLine(int x, int y, int width, int height) {
    auto* line = new QFrame(m_pDialog);
    // Equal width and height counts as horizontal.
    line->setFrameShape(width >= height ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    QRect rect = m_units.Rect(x, y, width, height);
    // One dialog unit is thinner than the two pixels an etched line needs.
    if (width >= height) {
        rect.setHeight(2);
    } else {
        rect.setWidth(2);
    }
    line->setGeometry(rect);
    return line;
}

} // namespace svo
