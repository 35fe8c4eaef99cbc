/*
 * Builds a read-only dialog that shows what undoing a run would do. The header label names the
 * run, and the list holds one line for each step of the dry undo, in the order given. Steps that
 * would stay in place get a warning icon. Undo closes the dialog with accept and Close closes it
 * with reject, so the caller decides from the result code whether to undo.
 */
#include "ui/UndoDlg.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "engine/PrintablePath.h"
#include "ui/DialogLayout.h"
#include "ui/QtText.h"

namespace svo {

CUndoDlg::CUndoDlg(const JournalRun& run, const UndoReport& dryRun, QWidget* parent)
    : QDialog(parent), m_pRun(new QLabel(this)), m_pSteps(new QListWidget(this)),
      m_pUndo(new QPushButton(tr("&Undo"), this)), m_pClose(new QPushButton(tr("Close"), this)) {
    setWindowTitle(tr("Undo last run: what would be taken back"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);

    // run.started is in seconds since the epoch and is shown in local time, for example
    // "2024-03-05 14:07:09".
    const QString started =
        QDateTime::fromSecsSinceEpoch(run.started).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    m_pRun->setText(tr("Run %1, started %2, in %3")
                        .arg(QString::number(run.id), started, ToQt(PrintablePath(run.folder))));
    // Plain text makes a folder name that contains '<' or '&' show literally instead of being read
    // as markup.
    m_pRun->setTextFormat(Qt::PlainText);
    m_pRun->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Screen readers announce the whole header, including the folder, rather than only the label's
    // role.
    m_pRun->setAccessibleName(m_pRun->text());
    SetControlId(m_pRun, IdRun);

    auto* stepsLabel = new QLabel(tr("&Steps, in the order undo takes them:"), this);
    stepsLabel->setBuddy(m_pSteps);
    m_pSteps->setAccessibleName(tr("Steps of the undo"));
    m_pSteps->setAlternatingRowColors(true);
    m_pSteps->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The file name at the end of a path matters most.
    m_pSteps->setTextElideMode(Qt::ElideMiddle);
    const QIcon warning = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    // Rows without the warning keep its room, so the texts line up.
    const int iconSide = fontMetrics().height();
    m_pSteps->setIconSize(QSize(iconSide, iconSide));
    // A fully transparent pixmap of the same size takes the icon's room on ordinary rows, so every
    // row's text starts at the same x.
    QPixmap blank(iconSide, iconSide);
    blank.fill(Qt::transparent);
    const QIcon none(blank);
    for (const UndoStep& step : dryRun.steps) {
        auto* item = new QListWidgetItem(ToQt(DescribeUndoStep(step, true)), m_pSteps);
        // Long paths are elided in the middle, so the tooltip carries the full text of the line.
        item->setToolTip(item->text());
        // Steps whose outcome is Left or NotUndoable are the ones the undo would not take back,
        // and only they are marked.
        const bool left = step.outcome == UndoOutcome::Left || step.outcome == UndoOutcome::NotUndoable;
        item->setIcon(left ? warning : none);
    }
    SetControlId(m_pSteps, IdSteps);

    m_pUndo->setAccessibleName(tr("Undo"));
    m_pUndo->setToolTip(tr("Close this window and take the run back"));
    m_pClose->setAccessibleName(tr("Close"));
    // Close is the default button, so Enter dismisses the dialog and never starts the undo by
    // accident.
    m_pClose->setDefault(true);
    SetControlId(m_pUndo, IdUndo);
    SetControlId(m_pClose, IdClose);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_pUndo);
    buttons->addWidget(m_pClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pRun);
    layout->addWidget(stepsLabel);
    layout->addWidget(m_pSteps, 1);
    layout->addLayout(buttons);

    setTabOrder(m_pSteps, m_pUndo);
    setTabOrder(m_pUndo, m_pClose);

    // The size aims at 120 average characters by 24 lines, capped at 90% of the screen's available
    // area. For example, with 8 px characters and 16 px lines the aim is 960x384; on a 1000x700
    // area the cap is 900x630, giving 900x384.
    QSize size(fontMetrics().averageCharWidth() * 120, fontMetrics().height() * 24);
    // The parent's screen is used when there is a parent, otherwise the primary screen; without
    // any screen the size stays unbounded.
    if (const QScreen* screen = parent != nullptr ? parent->screen() : QApplication::primaryScreen()) {
        size = size.boundedTo(screen->availableSize() * 9 / 10);
    }
    resize(size);

    connect(m_pUndo, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_pClose, &QPushButton::clicked, this, &QDialog::reject);
    m_pSteps->setFocus();
}

} // namespace svo
