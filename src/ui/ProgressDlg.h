#pragma once

// The small modeless window that shows a running rearrangement. The run
// never returns to the event loop until it ends, so every operation first
// lets pending events be handled: the windows stay painted and a Cancel
// click can arrive. Cancel, Escape and the close box only raise a flag that
// the run polls with TakeCancelRequest; nothing closes until Close.

#include <QDialog>
#include <QPointer>

#include "engine/Progress.h"
#include "platform/StringTable.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace svo {

class CProgressDlg : public QDialog, public IProgress {
    Q_OBJECT
public:
    // Control ids.
    enum : int { IdOverallBar = 1016, IdStatus = 1017, IdPercent = 1018, IdFileBar = 1040, IdCancel = 2 };

    explicit CProgressDlg(StringId caption = StringId::IDS_PROGRESS);
    ~CProgressDlg() override;

    // Disables the owner's top-level window (when it is enabled) for as long
    // as the dialog is open and makes the dialog its modeless child. False
    // when there is nothing to open on; the owner is enabled again then.
    bool OpenModeless(QWidget* owner);
    // Ends the dialog: enables the owner again and hides the window.
    void Close();

    void SetBarRange(int lower, int upper) override;
    void SetBarStep(int step) override;
    void SetBarPosition(int position) override;
    void AdvanceBar() override;
    void SetCaption(const std::string& text) override;
    void SetStatusText(const std::string& text) override;
    void ShowFileBar(int lower, int upper) override;
    void SetFileBarPosition(int position) override;
    [[nodiscard]] bool TakeCancelRequest() override;

    // The percentage text for a position of the overall range: the share in
    // whole percent, truncated; past 100 the count starts again (150 shows
    // "50%") as the bar wraps. An empty range has nothing left to do: "100%".
    [[nodiscard]] static QString PercentText(int position, int lower, int upper);

public slots:
    void accept() override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    static void PumpMessages();
    void ShowPosition(int position);

    StringId m_nCaption;
    bool m_bCancelled = false;
    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nStep = 10;
    int m_nPosition = 0;
    QPointer<QWidget> m_pOwner;
    bool m_bOwnerDisabled = false;
    QLabel* m_pStatus;
    QLabel* m_pPercent;
    QProgressBar* m_pFileBar;
    QProgressBar* m_pOverallBar;
    QPushButton* m_pCancel;
};

} // namespace svo
