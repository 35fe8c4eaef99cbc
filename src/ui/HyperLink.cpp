/*
 * A clickable link label that polls the cursor for hover and opens its address with the desktop's
 * URL handler. Mouse moves switch on the hover look and start a timer; CheckHover ends it once the
 * cursor has left. A left press and release inside the label, or Return, Enter or Space, lead to
 * Activate. Activate opens the address through OpenLink and marks the link visited, or shows
 * ErrorText in a warning box; with no address it emits ParentNotify instead. UpdateLook turns the
 * hover, visited and underline state into font and palette.
 */
#include "ui/HyperLink.h"

#include <utility>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QUrl>

#include "platform/StringTable.h"
#include "ui/DialogLayout.h"
#include "ui/MessageBox.h"
#include "ui/QtText.h"

namespace svo {

namespace {

// Hover ends by polling the cursor at this interval.
constexpr int kHoverCheckMs = 100;

// The texts for the codes a failed open can give.
constexpr std::pair<int, const char*> kOpenErrors[] = {
    {0, "The operating system is out\nof memory or resources."},
    {2, "The specified file was not found."},
    {3, "The specified path was not found."},
    {5, "The operating system denied\naccess to the specified file."},
    {8, "There was not enough memory to complete the operation."},
    {11, "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."},
    {26, "A sharing violation occurred. "},
    {27, "The filename association is\nincomplete or invalid."},
    {28, "The DDE transaction could not\nbe completed because the request timed out."},
    {29, "The DDE transaction failed."},
    {30, "The DDE transaction could not\nbe completed because other DDE transactions\nwere "
         "being processed."},
    {31, "There is no application associated\nwith the given filename extension."},
    {32, "The specified dynamic-link library was not found."},
};

} // namespace

CHyperLink::CHyperLink(const QString& text, QWidget* parent) : QLabel(text, parent), m_strAddress(text) {
    // The address is shown literally, never read as rich text.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setAutoFillBackground(true);
    // Without tracking, mouseMoveEvent would arrive only while a button is held.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    // Reachable from the keyboard too: Tab to it, Enter or Space opens it.
    setFocusPolicy(Qt::TabFocus);
    // Both fonts are taken once from the font now set; UpdateLook then switches between them.
    m_normalFont = font();
    m_underlinedFont = m_normalFont;
    m_underlinedFont.setUnderline(true);
    m_hoverTimer.setInterval(kHoverCheckMs);
    connect(&m_hoverTimer, &QTimer::timeout, this, &CHyperLink::CheckHover);
    setToolTip(m_strAddress);
    setAccessibleName(text);
    UpdateLook();
    // Sized with the underlined font, so switching the underline on or off never changes the size.
    FitToText();
}

void CHyperLink::SetLinkTarget(const QString& address) {
    m_strAddress = address;
    // The shown text stays as it is; only the tooltip and the accessible description follow the
    // new address.
    FitToText();
    setToolTip(m_strAddress);
    setAccessibleDescription(m_strAddress);
}

void CHyperLink::SetUnderline(Underline mode) {
    m_nUnderline = mode;
    UpdateLook();
}

void CHyperLink::SetVisited(bool visited) {
    m_bVisited = visited;
    UpdateLook();
}

void CHyperLink::SetColours(const QColor& link, const QColor& visited, const QColor& hover) {
    m_crLink = link;
    m_crVisited = visited;
    m_crHover = hover;
    UpdateLook();
}

QColor CHyperLink::TextColour() const {
    // Hover wins over visited.
    if (m_bHovering) {
        return m_crHover;
    }
    return m_bVisited ? m_crVisited : m_crLink;
}

void CHyperLink::FitToText() {
    // Width is the text's advance plus the contents margins plus twice margin(); a 100 px text
    // with no margins gives width 100.
    const QFontMetrics metrics(m_underlinedFont);
    const QMargins margins = contentsMargins();
    const QSize size(metrics.horizontalAdvance(text()) + margins.left() + margins.right() + 2 * margin(),
                     metrics.height() + margins.top() + margins.bottom() + 2 * margin());
    QRect rect = geometry();
    const QPoint centre = rect.center();
    const int right = rect.right();
    rect.setSize(size);
    // setSize keeps the top-left corner, so only the centred and right-aligned cases move the
    // rect. A centre x of 150 and a width of 100 give left 100.
    if (alignment() & Qt::AlignHCenter) {
        rect.moveLeft(centre.x() - size.width() / 2);
    } else if (alignment() & Qt::AlignRight) {
        rect.moveRight(right);
    }
    if (alignment() & Qt::AlignVCenter) {
        rect.moveTop(centre.y() - size.height() / 2);
    }
    setGeometry(rect);
}

int CHyperLink::OpenLink(const QString& address) {
    // AssumeLocalFile makes ambiguous input count as a local path.
    const QUrl url = QUrl::fromUserInput(address, QString(), QUrl::AssumeLocalFile);
    if (!url.isValid()) {
        return kOpenFileNotFound;
    }
    if (url.isLocalFile()) {
        const QFileInfo file(url.toLocalFile());
        if (!file.exists()) {
            // A missing file in an existing folder gives kOpenFileNotFound; when the folder is
            // missing too, the result is kOpenPathNotFound.
            return file.dir().exists() ? kOpenFileNotFound : kOpenPathNotFound;
        }
    }
    // Success gives 33, one above kOpenSucceeded, which passes Activate's "greater than" test.
    return QDesktopServices::openUrl(url) ? kOpenSucceeded + 1 : kOpenNoAssociation;
}

QString CHyperLink::ErrorText(int code) {
    for (const auto& [number, text] : kOpenErrors) {
        if (number == code) {
            return QString::fromLatin1(text);
        }
    }
    // For a code outside the table, such as 99, the result is "Unknown Error (99) occurred.".
    return QStringLiteral("Unknown Error (%1) occurred.").arg(code);
}

void CHyperLink::mouseMoveEvent(QMouseEvent* event) {
    // Only the first move starts hover and the timer; later moves change nothing until CheckHover
    // ends it.
    if (!m_bHovering) {
        m_bHovering = true;
        UpdateLook();
        m_hoverTimer.start();
    }
    QLabel::mouseMoveEvent(event);
}

void CHyperLink::mousePressEvent(QMouseEvent* event) {
    m_bPressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event) {
    const bool click =
        m_bPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_bPressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click) {
        Activate();
    }
}

void CHyperLink::keyPressEvent(QKeyEvent* event) {
    // These keys are taken and not passed to QLabel.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Activate();
        return;
    }
    QLabel::keyPressEvent(event);
}

void CHyperLink::Activate() {
    // Hover is cleared before opening, since the timer stops here and would not clear it later.
    m_bHovering = false;
    m_hoverTimer.stop();
    UpdateLook();
    if (m_strAddress.isEmpty()) {
        // The id is captured now; the queued call emits it after this event has been handled.
        const int id = ControlId(this);
        QMetaObject::invokeMethod(
            this, [this, id] { emit ParentNotify(id); }, Qt::QueuedConnection);
        return;
    }
    const int result = OpenLink(m_strAddress);
    if (result > kOpenSucceeded) {
        SetVisited(true);
        return;
    }
    QApplication::beep();
    const std::string message =
        std::string(LoadString(StringId::IDS_HYPERLINK_FAILED)) + FromQt(ErrorText(result));
    CMessageBox::Show(window(), {message, Buttons::Ok, Icon::Warning});
}

void CHyperLink::CheckHover() {
    // Still inside: the timer keeps running and checks again.
    if (rect().contains(mapFromGlobal(QCursor::pos()))) {
        return;
    }
    m_bHovering = false;
    m_hoverTimer.stop();
    UpdateLook();
}

void CHyperLink::UpdateLook() {
    // WhileHovering underlines only during hover, Always all the time, Never not at all.
    const bool underline =
        m_nUnderline == Underline::Always || (m_nUnderline == Underline::WhileHovering && m_bHovering);
    setFont(underline ? m_underlinedFont : m_normalFont);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, TextColour());
    setPalette(colours);
    update();
}

} // namespace svo
