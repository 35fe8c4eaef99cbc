#pragma once

// "Internet Connection Properties": how the update check reaches the
// Internet and how often it is scheduled. Values in, values out: the caller
// hands in the eight values and takes them back after OK; after Cancel they
// are as they came in.

#include <QDialog>

#include "update/WebSettings.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace svo {

class CCMNWebCheckUpdateOpt : public QDialog {
    Q_OBJECT
public:
    // Control ids.
    enum : int {
        IdOk = 1,
        IdCancel = 2,
        IdProxyPort = 1012,
        IdLogin = 1013,
        IdPassword = 1014,
        IdDirect = 1031,
        IdSystemProxy = 1032,
        IdManualProxy = 1033,
        IdUseAuthentication = 1034,
        IdProxyAddress = 1035,
        IdScheduleUpdates = 1037,
        IdInterval = 1038,
    };

    explicit CCMNWebCheckUpdateOpt(QWidget* parent = nullptr);

    // Before the dialog opens.
    void SetValues(const CWebSettings& values);
    // After OK: the edited values.
    [[nodiscard]] const CWebSettings& Values() const { return m_values; }

    void setVisible(bool visible) override;

public slots:
    void accept() override;
    void reject() override;

private:
    void OnInitDialog();
    // Copies the values to the controls (save false) or back (save true).
    // Reading stops at a bad interval: its message shows, the focus goes to
    // it, its value stays, and the result is false.
    bool UpdateData(bool save);
    void ApplyEnableRules();
    void OnControlClicked();

    CWebSettings m_values;
    CWebSettings m_original;
    bool m_bInitialised = false;

    QRadioButton* m_pDirect;
    QRadioButton* m_pSystemProxy;
    QRadioButton* m_pManualProxy;
    QLineEdit* m_pProxyAddress;
    QLineEdit* m_pProxyPort;
    QCheckBox* m_pUseAuthentication;
    QLineEdit* m_pLogin;
    QLineEdit* m_pPassword;
    QCheckBox* m_pScheduleUpdates;
    QLineEdit* m_pInterval;
};

} // namespace svo
