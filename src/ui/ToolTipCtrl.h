#pragma once

// Multi-line tips for registered controls of one window. The tip of a
// control shows 500 ms after the mouse came onto it, 20 pixels below the
// cursor and kept on the screen, wrapped at a maximum width; it goes away
// when the mouse leaves the control (or after 5 s), on a key press and on
// clicks other than a left click on the tip itself.

#include <vector>

#include <QColor>
#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include "platform/StringTable.h"

namespace svo {

struct COXToolTipInfo {
    QPointer<QWidget> window;
    int toolId = 0;
    QString text;
    QRect rect; // the control's rectangle in the parent when registered
    int maxWidth = 0;
    QColor textColour;
    QColor backgroundColour;
};

class COXToolTipCtrl : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShowDelayMs = 500;
    static constexpr int kCheckMs = 500;
    static constexpr int kShowForMs = 5000;
    static constexpr int kCursorGap = 20;

    // Watches the input events of the parent's window (it filters the
    // application's events for them, so the parent need not relay them).
    explicit COXToolTipCtrl(QWidget* parent);
    ~COXToolTipCtrl() override;

    // The default maximum width; tools that still had the old default take it.
    void SetWrapWidth(int pixels);
    // Registers a control with a string-table text (empty when missing).
    bool AttachTip(QWidget* control, StringId text);
    bool AttachTip(QWidget* control, const QString& text);
    // One input event on its way to a widget of the parent window.
    void RelayMouse(QObject* receiver, QEvent* event);

    // The control the cursor is over, null when none.
    [[nodiscard]] QWidget* CurrentTool() const;
    [[nodiscard]] QString CurrentText() const;

    // Where a tip of that size goes for a cursor position: below the cursor,
    // moved left, then right, to stay on its screen (the one holding most of
    // it, else the nearest), and above the tool when it would leave the
    // bottom.
    [[nodiscard]] static QRect PlaceTip(QSize size, QPoint cursor, const QRect& toolOnScreen,
                                        const std::vector<QRect>& screens);

protected:
    // The tip's screen rectangle for the tool at a cursor position.
    virtual QRect CalculateBoundsRect(const COXToolTipInfo& info, QPoint cursor) const;
    // The text's rectangle: lines split at "\n", wrapped at the tool's width.
    virtual QRect CalculateInfoBoxRect(const COXToolTipInfo& info) const;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] int ToolAt(QPoint global) const;
    void TrackTool(QPoint global);
    void ShowTip();
    void CheckTip();
    void HideTip();
    [[nodiscard]] bool CursorOverTip() const;

    std::vector<COXToolTipInfo> m_tools;
    QPointer<QWidget> m_pParent;
    int m_nWrapWidth = 0;
    int m_nCurrent = -1;
    QTimer m_showTimer;
    QTimer m_checkTimer;
    QElapsedTimer m_shownFor;
};

} // namespace svo
