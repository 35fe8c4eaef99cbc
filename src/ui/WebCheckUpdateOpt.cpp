/*
 * Edits a copy of the web settings for the update check. SetValues stores the values both as the
 * working copy and as the original. The controls are filled only when the dialog is first shown,
 * or at once if it is already showing. Every click on a connection mode or on either checkbox
 * reads all controls back into the working copy and then recomputes which controls are enabled
 * from that copy. OK closes only when reading back succeeds; Cancel puts the original back, so
 * Values() then returns exactly what came in.
 */
#include "ui/WebCheckUpdateOpt.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "ui/DialogLayout.h"
#include "ui/MessageBox.h"
#include "ui/QtText.h"

namespace svo {

CCMNWebCheckUpdateOpt::CCMNWebCheckUpdateOpt(QWidget* parent)
    : QDialog(parent),
      m_pDirect(new QRadioButton(QStringLiteral("&Direct connection to the Internet"), this)),
      m_pSystemProxy(new QRadioButton(QStringLiteral("&Use the system proxy settings"), this)),
      m_pManualProxy(new QRadioButton(QStringLiteral("Use &manual proxy settings:"), this)),
      m_pProxyAddress(new QLineEdit(this)), m_pProxyPort(new QLineEdit(this)),
      m_pUseAuthentication(new QCheckBox(QStringLiteral("Use &authentication"), this)),
      m_pLogin(new QLineEdit(this)), m_pPassword(new QLineEdit(this)),
      m_pScheduleUpdates(new QCheckBox(QStringLiteral("Schedule updates check"), this)),
      m_pInterval(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("Internet Connection Properties"));
    // The dialog keeps a fixed size and offers only a title bar and a close button, with no
    // maximize or help buttons.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    m_pPassword->setEchoMode(QLineEdit::Password);
    // The group makes the three radio buttons exclusive. Each button's id is its connection-type
    // constant.
    auto* modes = new QButtonGroup(this);
    modes->addButton(m_pDirect, ConnectionDirect);
    modes->addButton(m_pSystemProxy, ConnectionSystemProxy);
    modes->addButton(m_pManualProxy, ConnectionManualProxy);
    auto* ok = new QPushButton(tr("OK"), this);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    ok->setDefault(true);

    CDialogLayout layout(this);
    layout.FixSize(186, 204);
    layout.Place(m_pDirect, IdDirect, 7, 7, 172, 10);
    layout.Place(m_pSystemProxy, IdSystemProxy, 7, 22, 172, 10);
    layout.Place(m_pManualProxy, IdManualProxy, 7, 37, 103, 10);
    // Passing the line edit ties the label to that control, so the label's mnemonic focuses the
    // edit next to it.
    layout.Label(QStringLiteral("Address"), 18, 55, 27, 8, m_pProxyAddress);
    layout.Place(m_pProxyAddress, IdProxyAddress, 46, 52, 72, 14);
    layout.Label(QStringLiteral("Port"), 122, 55, 14, 8, m_pProxyPort);
    layout.Place(m_pProxyPort, IdProxyPort, 139, 52, 40, 14);
    layout.Place(m_pUseAuthentication, IdUseAuthentication, 17, 73, 162, 10);
    layout.Label(QStringLiteral("&Login"), 17, 90, 18, 8, m_pLogin);
    layout.Place(m_pLogin, IdLogin, 51, 87, 128, 14);
    layout.Label(QStringLiteral("&Password"), 17, 107, 32, 8, m_pPassword);
    layout.Place(m_pPassword, IdPassword, 51, 106, 128, 14);
    layout.Place(m_pScheduleUpdates, IdScheduleUpdates, 7, 130, 89, 10);
    layout.Label(QStringLiteral("Check updates every "), 17, 143, 71, 8, m_pInterval);
    layout.Place(m_pInterval, IdInterval, 89, 141, 25, 14);
    layout.Label(QStringLiteral("days"), 119, 143, 16, 8);
    layout.EtchedLine(7, 168, 171, 1);
    layout.Place(ok, IdOk, 74, 183, 50, 14);
    layout.Place(cancel, IdCancel, 129, 183, 50, 14);

    connect(ok, &QPushButton::clicked, this, &CCMNWebCheckUpdateOpt::accept);
    connect(cancel, &QPushButton::clicked, this, &CCMNWebCheckUpdateOpt::reject);
    // Only clicks re-run the enable rules. Typing in a line edit leaves m_values unchanged until
    // the next click or OK.
    connect(modes, &QButtonGroup::buttonClicked, this, &CCMNWebCheckUpdateOpt::OnControlClicked);
    connect(m_pUseAuthentication, &QCheckBox::clicked, this, &CCMNWebCheckUpdateOpt::OnControlClicked);
    connect(m_pScheduleUpdates, &QCheckBox::clicked, this, &CCMNWebCheckUpdateOpt::OnControlClicked);
}

void CCMNWebCheckUpdateOpt::SetValues(const CWebSettings& values) {
    // m_original is kept untouched from here on, so reject can restore it no matter how many
    // clicks have rewritten m_values.
    m_values = m_original = values;
    // Before the first show the controls are still empty. OnInitDialog fills them then, so setting
    // values early only stores them.
    if (m_bInitialised) {
        UpdateData(false);
        ApplyEnableRules();
    }
}

void CCMNWebCheckUpdateOpt::setVisible(bool visible) {
    // The guard runs OnInitDialog only on the first show. Later shows keep whatever the controls
    // hold.
    if (visible && !m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void CCMNWebCheckUpdateOpt::OnInitDialog() {
    UpdateData(false);
    ApplyEnableRules();
}

bool CCMNWebCheckUpdateOpt::UpdateData(bool save) {
    if (!save) {
        // An unknown stored mode is what the update check makes of it: the
        // system's settings.
        QRadioButton* mode = m_values.m_nConnectionType == ConnectionDirect        ? m_pDirect
                             : m_values.m_nConnectionType == ConnectionManualProxy ? m_pManualProxy
                                                                                   : m_pSystemProxy;
        mode->setChecked(true);
        m_pProxyAddress->setText(ToQt(m_values.m_strProxyAddress));
        m_pProxyPort->setText(ToQt(m_values.m_strProxyPort));
        m_pUseAuthentication->setChecked(m_values.m_bUseAuthentication != 0);
        m_pLogin->setText(ToQt(m_values.m_strLogin));
        m_pPassword->setText(ToQt(m_values.m_strPassword));
        m_pScheduleUpdates->setChecked(m_values.m_bScheduleUpdates != 0);
        m_pInterval->setText(QString::number(m_values.m_nUpdateIntervalDays));
        return true;
    }
    // The radio buttons are checked in order; if none is checked, the result is
    // ConnectionSystemProxy, the same choice used for an unknown stored mode.
    m_values.m_nConnectionType = m_pDirect->isChecked()        ? ConnectionDirect
                                 : m_pManualProxy->isChecked() ? ConnectionManualProxy
                                                               : ConnectionSystemProxy;
    m_values.m_strProxyAddress = FromQt(m_pProxyAddress->text());
    m_values.m_strProxyPort = FromQt(m_pProxyPort->text());
    m_values.m_bUseAuthentication = m_pUseAuthentication->isChecked() ? 1 : 0;
    m_values.m_strLogin = FromQt(m_pLogin->text());
    m_values.m_strPassword = FromQt(m_pPassword->text());
    m_values.m_bScheduleUpdates = m_pScheduleUpdates->isChecked() ? 1 : 0;
    // Every other field has already been written to m_values at this point. So a bad interval
    // still updates those fields, and a click on any mode or checkbox while the interval is bad
    // also shows the warning.
    if (const auto problem =
            ReadUpdateInterval(FromQt(m_pInterval->text()), m_values.m_nUpdateIntervalDays)) {
        CMessageBox::Show(this, {*problem, Buttons::Ok, Icon::Warning});
        m_pInterval->setFocus();
        m_pInterval->selectAll();
        return false;
    }
    return true;
}

void CCMNWebCheckUpdateOpt::ApplyEnableRules() {
    // The rules read m_values, not the controls, so UpdateData(true) must run first. For example,
    // manual proxy with authentication off enables the address, port and checkbox but disables
    // login and password.
    const bool manual = m_values.m_nConnectionType == ConnectionManualProxy;
    m_pProxyAddress->setEnabled(manual);
    m_pProxyPort->setEnabled(manual);
    m_pUseAuthentication->setEnabled(manual);
    const bool login = manual && m_values.m_bUseAuthentication != 0;
    m_pLogin->setEnabled(login);
    m_pPassword->setEnabled(login);
    // The interval edit depends only on the schedule checkbox, whatever the connection mode.
    m_pInterval->setEnabled(m_values.m_bScheduleUpdates != 0);
}

void CCMNWebCheckUpdateOpt::OnControlClicked() {
    UpdateData(true);
    ApplyEnableRules();
}

void CCMNWebCheckUpdateOpt::accept() {
    // On a bad interval the dialog stays open with the focus on the interval edit.
    if (UpdateData(true)) {
        QDialog::accept();
    }
}

void CCMNWebCheckUpdateOpt::reject() {
    // Clicks may have rewritten m_values, so the original copy is restored before closing.
    m_values = m_original;
    QDialog::reject();
}

} // namespace svo
