/*
 * Builds the about dialog from fixed texts and the version constants, placing each control in
 * dialog units through CDialogLayout and giving the interactive ones their numeric ids. Each
 * button hands its work to a free function or to the main window. The readme button opens a
 * language-specific text file from the program folder. The update button runs CheckForUpdate with
 * the main window's options, and the web settings button edits those same options in a separate
 * dialog. The main window is both the parent and the stored pointer, so every handler can reach
 * its options while the dialog is open.
 */
#include "ui/AboutDlg.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include "Version.h"
#include "platform/StringTable.h"
#include "ui/DialogLayout.h"
#include "ui/HyperLink.h"
#include "ui/Images.h"
#include "ui/MessageBox.h"
#include "ui/QtText.h"
#include "ui/SortivoDlg.h"
#include "ui/WebCheckUpdateOpt.h"
#include "update/WebSettings.h"
#include "update/qt/WebCheckUpdate.h"

namespace svo {

namespace {

// Side in pixels of the square pixmap taken from the application icon.
constexpr int kIconSize = 32;

} // namespace

// Joins the folder, a '/' only when the folder does not already end in one, and a file name built
// from the string table's language code, so a folder written with or without its trailing slash
// gives the same path.
std::string ReadmePath(const std::string& programFolder) {
    std::string path = programFolder;
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path + "readme_" + std::string(LoadString(StringId::IDS_LANGUAGE_CODE)) + ".txt";
}

void OpenReadme(QWidget* owner, const std::string& programFolder) {
    const QString path = ToQt(ReadmePath(programFolder));
    // A missing file is reported with an error box and nothing is handed to the desktop.
    if (!QFileInfo(path).isFile()) {
        CMessageBox::Show(
            owner, {std::string(LoadString(StringId::IDS_README_NOT_FOUND)), Buttons::Ok, Icon::Error});
        return;
    }
    // openUrl can still fail for an existing file; the warning then appends the full path to the
    // string table's failure text.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        const std::string message = std::string(LoadString(StringId::IDS_HYPERLINK_FAILED)) + FromQt(path);
        CMessageBox::Show(owner, {message, Buttons::Ok, Icon::Warning});
    }
}

// The options are converted to a settings value for the dialog and written back only on OK, so
// Cancel leaves them untouched.
void CAboutDlg::OnWebSettings() {
    COptions& options = m_pMainWindow->Options();
    CCMNWebCheckUpdateOpt dialog(this);
    dialog.SetValues(CWebSettings::FromOptions(options));
    if (dialog.exec() == QDialog::Accepted) {
        // They reach the file when the main window closes.
        dialog.Values().ToOptions(options);
    }
}

QString CAboutDlg::VersionText(const QString& format) {
    // The label's own text is the format, in the C style of its template.
    // The package's version has three parts, so the label shows those.
    QString text = format;
    // Each "%d" in turn takes the next version part, and the loop stops when none is left. For
    // example, "ver. %d.%d.%d" with parts 4, 0, 7 and 2 gives "ver. 4.0.7", and the fourth part is
    // never used.
    for (const int part : {kVersionMajor, kVersionMinor, kVersionBuild, kVersionRevision}) {
        const auto at = text.indexOf(QLatin1String("%d"));
        if (at < 0) {
            break;
        }
        text.replace(at, 2, QString::number(part));
    }
    return text;
}

// The fixed address that the hyperlink under the description shows.
QString CAboutDlg::WebPageAddress() {
    return QStringLiteral("http://www.sortivo.example/");
}

// m_pMainWindow is both the Qt parent and the source of the options every handler reads, so it
// lives at least as long as this dialog.
CAboutDlg::CAboutDlg(CSortivoDlg* mainWindow) : QDialog(mainWindow), m_pMainWindow(mainWindow) {
    setWindowTitle(QStringLiteral("About Sortivo..."));
    // Fixed size with only a title and a close button, since the layout below sets an exact size
    // in dialog units.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto* icon = new QLabel(this);
    icon->setPixmap(ApplicationIcon().pixmap(kIconSize, kIconSize));
    icon->setAccessibleName(tr("Sortivo icon"));
    auto* version = new QLabel(QStringLiteral("ver. %d.%d.%d"), this);
    version->setText(VersionText(version->text()));
    auto* description = new QLabel(
        QStringLiteral(
            "Copies or moves files from the selected folder to other folders by user-defined categories"),
        this);
    description->setWordWrap(true);
    auto* webPage = new CHyperLink(WebPageAddress(), this);
    auto* credits = new QLabel(
        QStringLiteral("Written by the Sortivo developers. Thanks to everyone who reported a problem or "
                       "suggested a category."),
        this);
    credits->setWordWrap(true);
    auto* readme = new QPushButton(QStringLiteral("&Readme"), this);
    auto* checkUpdates = new QPushButton(QStringLiteral("&Check updates"), this);
    auto* webSettings = new QPushButton(QStringLiteral("&Web settings..."), this);
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);

    // Coordinates below are dialog units converted with this dialog's font. The four buttons are
    // placed last, so among them Tab goes readme, check updates, web settings, OK.
    CDialogLayout layout(this);
    layout.FixSize(262, 151);
    layout.Place(icon, 0, 11, 17, 20, 20);
    layout.Label(QStringLiteral("Sortivo "), 39, 7, 125, 8);
    layout.Place(version, IdVersion, 39, 17, 149, 8);
    layout.Place(description, 0, 39, 33, 146, 27);
    layout.Place(webPage, IdWebPage, 41, 83, 61, 8);
    layout.EtchedLine(39, 95, 216, 1);
    layout.Label(QStringLiteral("Credits:"), 39, 98, 40, 8);
    layout.Place(credits, 0, 39, 109, 216, 16);
    layout.Place(readme, IdReadme, 193, 7, 62, 16);
    layout.Place(checkUpdates, IdCheckUpdates, 193, 28, 62, 14);
    layout.Place(webSettings, IdWebSettings, 193, 43, 62, 14);
    layout.Place(ok, IdOk, 193, 128, 62, 16);

    connect(ok, &QPushButton::clicked, this, &CAboutDlg::accept);
    // The update check's result is discarded; any messages it shows go through a prompter that is
    // given this dialog.
    connect(checkUpdates, &QPushButton::clicked, this, [this] {
        CMessageBoxPrompter prompter(this);
        (void)CheckForUpdate(m_pMainWindow->Options(), prompter);
    });
    connect(webSettings, &QPushButton::clicked, this, &CAboutDlg::OnWebSettings);
    connect(readme, &QPushButton::clicked, this,
            [this] { OpenReadme(this, m_pMainWindow->Options().m_strProgramFolder); });
}

} // namespace svo
