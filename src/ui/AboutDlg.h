#pragma once

// The about box: the program's name and version, what it does, its web page,
// the credits, and buttons for the readme and the update check.

#include <string>

#include <QDialog>

class QPushButton;

namespace svo {

class CSortivoDlg;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    enum : int {
        IdOk = 1,
        IdReadme = 1025,
        IdVersion = 1030,
        IdCheckUpdates = 1036,
        IdWebSettings = 1037,
        IdWebPage = 1042
    };

    explicit CAboutDlg(CSortivoDlg* mainWindow);

    // "ver. 1.2.3" from the format the version label holds.
    [[nodiscard]] static QString VersionText(const QString& format);
    [[nodiscard]] static QString WebPageAddress();

private:
    // Edits copies of the main window's connection and schedule options.
    void OnWebSettings();

    CSortivoDlg* m_pMainWindow;
};

// The readme next to the program ("readme_Eng.txt"), opened with the
// desktop's viewer; "Readme file not found" when it is not there.
void OpenReadme(QWidget* owner, const std::string& programFolder);
[[nodiscard]] std::string ReadmePath(const std::string& programFolder);

} // namespace svo
