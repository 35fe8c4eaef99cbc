/*
 * Shows a delayed, word-wrapped tip for attached widgets, using an application-wide event filter
 * instead of the platform tooltip. Mouse moves and Enter or Leave in the parent's window go to
 * TrackTool, which finds the attached widget under the cursor and arms a one-shot delay. ShowTip
 * then sizes the box, places it on a screen and starts a periodic check that hides it again. Keys,
 * double clicks and most presses hide it. The index m_nCurrent and the two timers are the state
 * these steps share.
 */
#include "ui/ToolTipCtrl.h"

#include <limits>

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>

#include "ui/QtText.h"

namespace svo {

namespace {

// Room around the text: left and top, right and bottom.
constexpr int kMarginNear = 2;
constexpr int kMarginFar = 3;

long long DistanceSquared(const QRect& rect, QPoint point) {
    const long long dx = point.x() < rect.left()    ? rect.left() - point.x()
                         : point.x() > rect.right() ? point.x() - rect.right()
                                                    : 0;
    const long long dy = point.y() < rect.top()      ? rect.top() - point.y()
                         : point.y() > rect.bottom() ? point.y() - rect.bottom()
                                                     : 0;
    return dx * dx + dy * dy;
}

// Walks up the parent chain from inner, so a widget also counts as containing itself.
bool Contains(const QWidget* outer, const QWidget* inner) {
    for (const QWidget* w = inner; w != nullptr; w = w->parentWidget()) {
        if (w == outer) {
            return true;
        }
    }
    return false;
}

} // namespace

COXToolTipCtrl::COXToolTipCtrl(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_pParent(parent) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    hide();
    m_showTimer.setSingleShot(true);
    m_showTimer.setInterval(kShowDelayMs);
    connect(&m_showTimer, &QTimer::timeout, this, &COXToolTipCtrl::ShowTip);
    m_checkTimer.setInterval(kCheckMs);
    connect(&m_checkTimer, &QTimer::timeout, this, &COXToolTipCtrl::CheckTip);
    qApp->installEventFilter(this);
}

COXToolTipCtrl::~COXToolTipCtrl() {
    qApp->removeEventFilter(this);
}

// Only tools still on the old default width follow the change; a tool whose width differs from it
// keeps its own.
void COXToolTipCtrl::SetWrapWidth(int pixels) {
    for (COXToolTipInfo& info : m_tools) {
        if (info.maxWidth == m_nWrapWidth) {
            info.maxWidth = pixels;
        }
    }
    m_nWrapWidth = pixels;
}

bool COXToolTipCtrl::AttachTip(QWidget* control, StringId text) {
    return AttachTip(control, ToQt(LoadString(text)));
}

// The colours and geometry are taken from the palette and the control at the time of attaching.
bool COXToolTipCtrl::AttachTip(QWidget* control, const QString& text) {
    if (control == nullptr) {
        return false;
    }
    const QPalette colours = QToolTip::palette();
    m_tools.push_back({control, 0, text, control->geometry(), m_nWrapWidth,
                       colours.color(QPalette::ToolTipText), colours.color(QPalette::ToolTipBase)});
    // Mouse moves over the control and the window must reach us.
    control->setMouseTracking(true);
    if (m_pParent != nullptr) {
        m_pParent->setMouseTracking(true);
    }
    return true;
}

// A left press over the visible tip leaves it open; any other press hides it.
void COXToolTipCtrl::RelayMouse(QObject* /*receiver*/, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove:
        TrackTool(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        break;
    case QEvent::Enter:
    // These events carry no move position here, so the current cursor position is used.
    case QEvent::Leave:
        TrackTool(QCursor::pos());
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
        HideTip();
        break;
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton || !CursorOverTip()) {
            HideTip();
        }
        break;
    default:
        break;
    }
}

// Null when no tool is current or its stored widget pointer is null.
QWidget* COXToolTipCtrl::CurrentTool() const {
    return m_nCurrent >= 0 ? m_tools[static_cast<std::size_t>(m_nCurrent)].window.data() : nullptr;
}

QString COXToolTipCtrl::CurrentText() const {
    return m_nCurrent >= 0 ? m_tools[static_cast<std::size_t>(m_nCurrent)].text : QString();
}

// The tip starts kCursorGap below the cursor. It goes to the screen it overlaps most, or,
// overlapping none, the one nearest its centre.
QRect COXToolTipCtrl::PlaceTip(QSize size, QPoint cursor, const QRect& toolOnScreen,
                               const std::vector<QRect>& screens) {
    QRect tip(QPoint(cursor.x(), cursor.y() + kCursorGap), size);
    if (screens.empty()) {
        return tip;
    }
    const QRect* screen = nullptr;
    long long best = 0;
    for (const QRect& candidate : screens) {
        const QRect common = candidate.intersected(tip);
        const long long area =
            common.isEmpty() ? 0 : static_cast<long long>(common.width()) * common.height();
        if (area > best) {
            best = area;
            screen = &candidate;
        }
    }
    if (screen == nullptr) {
        long long nearest = std::numeric_limits<long long>::max();
        for (const QRect& candidate : screens) {
            const long long distance = DistanceSquared(candidate, tip.center());
            if (distance < nearest) {
                nearest = distance;
                screen = &candidate;
            }
        }
    }
    // Right is clamped before left, so a tip wider than the screen keeps its left edge on screen.
    // For a screen ending at 1919, cursor x 1900 and width 200, right 2099 moves to 1919 and left
    // becomes 1720.
    if (tip.right() > screen->right()) {
        tip.moveRight(screen->right());
    }
    if (tip.left() < screen->left()) {
        tip.moveLeft(screen->left());
    }
    // A tip running off the bottom is moved above the tool, its bottom one pixel over the tool's
    // top edge.
    if (tip.bottom() > screen->bottom()) {
        tip.moveBottom(toolOnScreen.top() - 1);
    }
    return tip;
}

QRect COXToolTipCtrl::CalculateBoundsRect(const COXToolTipInfo& info, QPoint cursor) const {
    const QRect text = CalculateInfoBoxRect(info);
    // Margins of 2 and 3 pixels on each axis make the box 5 pixels larger than the text.
    const QSize size(text.width() + kMarginNear + kMarginFar, text.height() + kMarginNear + kMarginFar);
    QRect tool;
    // Without a widget the tool rectangle stays empty.
    if (info.window != nullptr) {
        tool = QRect(info.window->mapToGlobal(QPoint(0, 0)), info.window->size());
    }
    std::vector<QRect> screens;
    // Available geometry leaves out the areas the desktop reserves, such as panels.
    for (const QScreen* screen : QGuiApplication::screens()) {
        screens.push_back(screen->availableGeometry());
    }
    return PlaceTip(size, cursor, tool, screens);
}

QRect COXToolTipCtrl::CalculateInfoBoxRect(const COXToolTipInfo& info) const {
    const QFontMetrics metrics(QToolTip::font());
    // A width of zero or less means no wrapping; a quarter of the int range leaves room to add
    // offsets without overflow.
    const int width = info.maxWidth > 0 ? info.maxWidth : std::numeric_limits<int>::max() / 4;
    const QRect bounds =
        metrics.boundingRect(QRect(0, 0, width, std::numeric_limits<int>::max() / 4),
                             Qt::AlignLeft | Qt::TextWordWrap | Qt::TextExpandTabs, info.text);
    return {0, 0, bounds.width(), bounds.height()};
}

// Only the tip itself and widgets in the parent's top-level window are tracked. The event always
// passes on to the base filter, so nothing is consumed.
bool COXToolTipCtrl::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && m_pParent != nullptr &&
        (widget == this || widget->window() == m_pParent->window())) {
        RelayMouse(watched, event);
    }
    return QWidget::eventFilter(watched, event);
}

void COXToolTipCtrl::paintEvent(QPaintEvent* /*event*/) {
    if (m_nCurrent < 0) {
        return;
    }
    const COXToolTipInfo& info = m_tools[static_cast<std::size_t>(m_nCurrent)];
    QPainter painter(this);
    painter.fillRect(rect(), info.backgroundColour);
    painter.setPen(info.textColour);
    // The border rect is shortened by one pixel so the one-pixel pen stays inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setFont(QToolTip::font());
    const QRect text = CalculateInfoBoxRect(info).translated(kMarginNear, kMarginNear);
    // The flags match CalculateInfoBoxRect, so the text fills exactly the box the window was sized
    // for.
    painter.drawText(text, Qt::AlignLeft | Qt::TextWordWrap | Qt::TextExpandTabs, info.text);
}

// The first attached tool containing the widget under the point wins, so with nested tools the
// order of attaching decides.
int COXToolTipCtrl::ToolAt(QPoint global) const {
    const QWidget* under = QApplication::widgetAt(global);
    if (under == nullptr) {
        return -1;
    }
    for (std::size_t i = 0; i < m_tools.size(); ++i) {
        if (m_tools[i].window != nullptr && Contains(m_tools[i].window, under)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void COXToolTipCtrl::TrackTool(QPoint global) {
    const int tool = ToolAt(global);
    // Moves within the same tool do nothing, so the show delay is not restarted.
    if (tool == m_nCurrent) {
        return;
    }
    HideTip();
    m_nCurrent = tool;
    if (tool >= 0) {
        m_showTimer.start();
    } else {
        m_showTimer.stop();
    }
}

void COXToolTipCtrl::ShowTip() {
    const QPoint cursor = QCursor::pos();
    // The cursor may have left without a tracked event during the delay, so the tool is looked up
    // again.
    if (m_nCurrent < 0 || ToolAt(cursor) != m_nCurrent) {
        return;
    }
    const COXToolTipInfo& info = m_tools[static_cast<std::size_t>(m_nCurrent)];
    // An empty text shows nothing, yet the tool stays current.
    if (info.text.isEmpty()) {
        return;
    }
    setFont(QToolTip::font());
    setGeometry(CalculateBoundsRect(info, cursor));
    show();
    raise();
    update();
    m_shownFor.start();
    m_checkTimer.start();
}

void COXToolTipCtrl::CheckTip() {
    const QPoint cursor = QCursor::pos();
    // The tool keeps the tip only until kShowForMs has passed since it showed; after that only the
    // cursor over the tip itself keeps it open.
    const bool overTool = ToolAt(cursor) == m_nCurrent && m_shownFor.elapsed() < kShowForMs;
    if (!overTool && !CursorOverTip()) {
        HideTip();
    }
}

// m_nCurrent is not reset here, so a tip hidden while the cursor stays on its tool does not return
// until the cursor leaves that tool and comes back.
void COXToolTipCtrl::HideTip() {
    // Also a tip that is still waiting to show: a key or click cancels it.
    m_showTimer.stop();
    m_checkTimer.stop();
    if (isVisible()) {
        hide();
    }
}

bool COXToolTipCtrl::CursorOverTip() const {
    // The tip is a top-level window, so its geometry is in screen coordinates like the cursor
    // position.
    return isVisible() && geometry().contains(QCursor::pos());
}

} // namespace svo
