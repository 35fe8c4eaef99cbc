#include "ui/ProgressDlg.h"

#include <algorithm>
#include <utility>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "ui/DialogLayout.h"
#include "ui/QtText.h"

namespace svo {

namespace {

// Range values travel to the bar as two 16-bit halves.
constexpr int kRangeMax = 65535;

QProgressBar* MakeBar(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    bar->setRange(0, 100);
    bar->setValue(0);
    return bar;
}

// A path rarely has spaces to wrap at: the first line takes as many
// characters as fit, the second the rest, shortened in the middle so the
// file name at its end stays readable.
QString TwoLines(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width || text.contains(QLatin1Char('\n'))) {
        return text;
    }
    // The longest start that fits, at least one character.
    qsizetype fits = 1;
    qsizetype tooLong = text.size();
    while (tooLong - fits > 1) {
        const qsizetype middle = (fits + tooLong) / 2;
        (metrics.horizontalAdvance(text.left(middle)) <= width ? fits : tooLong) = middle;
    }
    const qsizetype cut = fits;
    return text.left(cut) + QLatin1Char('\n') + metrics.elidedText(text.mid(cut), Qt::ElideMiddle, width);
}

} // namespace

CProgressDlg::CProgressDlg(StringId caption)
    : m_nCaption(caption), m_pStatus(new QLabel(this)), m_pPercent(new QLabel(QStringLiteral(" "), this)),
      m_pFileBar(MakeBar(this)), m_pOverallBar(MakeBar(this)),
      m_pCancel(new QPushButton(tr("Cancel"), this)) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);

    m_pStatus->setTextFormat(Qt::PlainText);
    m_pStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The labels carry what they show as their accessible names, so that a
    // screen reader is told of each change (a new name is announced); the
    // descriptions say what they are.
    m_pStatus->setAccessibleName(tr("Status"));
    m_pStatus->setAccessibleDescription(tr("The file being looked at"));
    m_pPercent->setTextFormat(Qt::PlainText);
    m_pPercent->setAlignment(Qt::AlignCenter);
    m_pPercent->setAccessibleName(tr("Percentage"));
    m_pPercent->setAccessibleDescription(tr("Overall progress"));
    m_pFileBar->setAccessibleName(tr("Current file"));
    m_pOverallBar->setAccessibleName(tr("Overall progress"));
    m_pFileBar->hide();
    // Enter must not cancel the run; only a deliberate click or Escape does.
    m_pCancel->setAutoDefault(false);
    m_pCancel->setDefault(false);
    connect(m_pCancel, &QPushButton::clicked, this, [this] { m_bCancelled = true; });

    CDialogLayout layout(this);
    layout.FixSize(186, 95);
    layout.Place(m_pStatus, IdStatus, 7, 7, 172, 23);
    layout.Place(m_pFileBar, IdFileBar, 7, 31, 172, 9);
    layout.Place(m_pPercent, IdPercent, 7, 44, 172, 10);
    layout.Place(m_pOverallBar, IdOverallBar, 7, 56, 172, 14);
    layout.Place(m_pCancel, IdCancel, 66, 74, 50, 14);
}

CProgressDlg::~CProgressDlg() {
    Close();
}

bool CProgressDlg::OpenModeless(QWidget* owner) {
    setWindowTitle(ToQt(LoadString(m_nCaption)));
    if (owner != nullptr) {
        m_pOwner = owner->window();
        if (m_pOwner->isEnabled()) {
            m_pOwner->setEnabled(false);
            m_bOwnerDisabled = true;
        }
        setParent(m_pOwner, windowFlags());
        // The progress window is the one that must take input while its
        // owner cannot.
        setEnabled(true);
    }
    return true;
}

void CProgressDlg::Close() {
    if (m_bOwnerDisabled && m_pOwner != nullptr) {
        m_pOwner->setEnabled(true);
    }
    m_bOwnerDisabled = false;
    hide();
    // The run driver owns the dialog, not the owner window.
    if (parentWidget() != nullptr) {
        setParent(nullptr, windowFlags());
    }
}

void CProgressDlg::SetBarRange(int lower, int upper) {
    PumpMessages();
    m_nLower = std::clamp(lower, 0, kRangeMax);
    m_nUpper = std::clamp(upper, 0, kRangeMax);
    if (m_nUpper > m_nLower) {
        m_pOverallBar->setRange(m_nLower, m_nUpper);
    } else {
        // An empty range would turn the bar into a busy indicator.
        m_pOverallBar->setRange(0, 1);
    }
}

void CProgressDlg::SetBarStep(int step) {
    PumpMessages();
    m_nStep = step;
}

void CProgressDlg::SetBarPosition(int position) {
    PumpMessages();
    ShowPosition(position);
}

void CProgressDlg::AdvanceBar() {
    PumpMessages();
    ShowPosition(m_nPosition + m_nStep);
}

void CProgressDlg::SetCaption(const std::string& text) {
    PumpMessages();
    setWindowTitle(ToQt(text));
}

void CProgressDlg::SetStatusText(const std::string& text) {
    PumpMessages();
    const QString status = ToQt(text);
    m_pStatus->setText(TwoLines(status, m_pStatus->fontMetrics(), m_pStatus->contentsRect().width()));
    // Whole, without the line break that only the eye needs.
    if (!status.trimmed().isEmpty()) {
        m_pStatus->setAccessibleName(status);
    }
}

void CProgressDlg::ShowFileBar(int lower, int upper) {
    if (upper != 0) {
        m_pFileBar->show();
        PumpMessages();
        m_pFileBar->setRange(std::min(lower, upper), upper);
    } else {
        m_pFileBar->hide();
        PumpMessages();
    }
}

void CProgressDlg::SetFileBarPosition(int position) {
    if (m_pFileBar->isHidden()) {
        return;
    }
    PumpMessages();
    m_pFileBar->setValue(std::clamp(position, m_pFileBar->minimum(), m_pFileBar->maximum()));
}

bool CProgressDlg::TakeCancelRequest() {
    PumpMessages();
    return std::exchange(m_bCancelled, false);
}

QString CProgressDlg::PercentText(int position, int lower, int upper) {
    if (upper <= lower) {
        return QStringLiteral("100%");
    }
    if (position <= lower) {
        return QStringLiteral("0%");
    }
    const long long value = (static_cast<long long>(position) - lower) * 100 / (upper - lower);
    return QStringLiteral("%1%").arg(value == 100 ? 100 : value % 100);
}

void CProgressDlg::accept() {
    // Enter does nothing.
}

void CProgressDlg::reject() {
    m_bCancelled = true;
}

void CProgressDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    m_bCancelled = true;
}

void CProgressDlg::PumpMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void CProgressDlg::ShowPosition(int position) {
    m_nPosition = position;
    const QString text = PercentText(position, m_nLower, m_nUpper);
    if (text != m_pPercent->text()) {
        m_pPercent->setText(text);
        m_pPercent->setAccessibleName(text);
    }
    if (m_nUpper <= m_nLower) {
        m_pOverallBar->setValue(1);
    } else if (position <= m_nLower) {
        m_pOverallBar->setValue(m_nLower);
    } else if (position <= m_nUpper) {
        m_pOverallBar->setValue(position);
    } else {
        // Past its end the bar starts over, as the percentage does.
        m_pOverallBar->setValue(m_nLower + (position - m_nLower) % (m_nUpper - m_nLower));
    }
}

} // namespace svo
